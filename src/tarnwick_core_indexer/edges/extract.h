// Extraction of one edge-source file: classify, read, dispatch to its extractor, normalise,
// and hand the rows on in batches as they are made, so that no file's rows are held at once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"

namespace tarnwick_core_indexer::edges {

// Where a file's normalised rows go, a batch at a time, in extractor order. Its failure text
// ends the extraction and is the file's error message.
class EdgeWriter {
 public:
  virtual ~EdgeWriter() = default;
  [[nodiscard]] virtual std::expected<void, std::string> write(std::span<const NormalizedEdge> edges) = 0;
};

// Rows handed to the writer at once, at most; a batch whose texts reach kEdgeBatchBytes goes
// sooner, so rows with long names or labels weigh no more than short ones.
inline constexpr std::size_t kEdgeBatchRows = 512;
inline constexpr std::size_t kEdgeBatchBytes = 1024 * 1024;

struct FileEdges {
  std::uint64_t edges = 0;  // rows written
  std::vector<std::string> warnings;
  // Set only for a file under a segment directory whose name does not parse; the file was
  // then not read and nothing was written.
  std::optional<std::string> invalid_segment;
};

// Extracts the edges of the file at `path`, whose journal-relative path is `rel`, into
// `writer`. All or nothing is the caller's: on an error, rows of the file may already have
// been written, and the caller undoes them. A path of no edge source gives no edges. The
// file's rows stop, with a warning naming it, before the bytes they store (stored_bytes) pass
// `max_bytes`: by default row_bound::file_edge_bytes of the file's size.
[[nodiscard]] std::expected<FileEdges, EdgeError> extract_file_edges(const std::filesystem::path& journal, std::string_view rel,
                                                                     const std::filesystem::path& path,
                                                                     candidates::EdgeResolver& resolver, EdgeWriter& writer,
                                                                     std::optional<std::uint64_t> max_bytes = std::nullopt);

}  // namespace tarnwick_core_indexer::edges
