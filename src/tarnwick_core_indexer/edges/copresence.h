// Co-presence edges: entities present in at least one common segment of a facet.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"
#include "tarnwick_core_indexer/edges/record_access.h"

namespace tarnwick_core_indexer::edges::copresence {

// The most "co-present" rows one file gives. A file's rows grow with the square of its
// presences: a day's entity list of a few hundred names gives tens of thousands, while one of
// 20,000 names all present in one segment would give 200 million (tens of gigabytes of
// index). The rows past this bound, or past the bytes of row text one list may store, are
// left out with one warning naming the file.
inline constexpr std::size_t kMaxRowsPerFile = 250'000;

// The "co-present" rows of one entity-presence file ("name", "segments" records), fed its
// records one at a time in line order. It keeps each resolved presence's id, name and
// segments, and the presences of each segment.
class CopresenceEdges {
 public:
  CopresenceEdges(EdgeFileContext& context, candidates::EdgeResolver& resolver,
                  const PairBound& bound = PairBound(kMaxRowsPerFile))
      : context_(context), resolver_(resolver), bound_(bound) {}

  [[nodiscard]] std::expected<void, EdgeError> add(const Json& record);
  // Hands every row to `rows`, pair by pair in file order: (0, 1), (0, 2), … (1, 2), ….
  [[nodiscard]] std::expected<void, EdgeError> finish(RowSink& rows);

 private:
  struct Presence {
    std::string id;
    std::string name;
    std::vector<std::string> segments;  // ascending, distinct
  };

  EdgeFileContext& context_;
  candidates::EdgeResolver& resolver_;
  PairBound bound_;
  std::vector<Presence> presences_;
  std::map<std::string, std::vector<std::size_t>> by_segment_;  // segment → presences, ascending
};

}  // namespace tarnwick_core_indexer::edges::copresence
