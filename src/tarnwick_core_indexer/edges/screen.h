// Screen edges: senders of one messaging conversation and guests of one calendar event seen
// on screen during a segment.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"
#include "tarnwick_core_indexer/edges/record_access.h"

namespace tarnwick_core_indexer::edges::screen {

// The "messaged-with" rows followed by the "scheduled-with" rows of one screen file, fed its
// records one at a time in line order. What it keeps between records is what those rows need:
// per conversation, a digest of each distinct message and the count of messages per sender;
// per distinct calendar event, the guests of its latest sighting. The senders of one
// conversation and the guests of one event are each one list of pairs, bounded like every
// other (`pair_bound` a list, the rest left out with a warning in `context`).
class ScreenEdges {
 public:
  // Fails when the segment's start cannot be computed from the file's path.
  [[nodiscard]] static std::expected<ScreenEdges, EdgeError> start(EdgeFileContext& context,
                                                                   candidates::EdgeResolver& resolver,
                                                                   const PairBound& pair_bound = {});
  ScreenEdges(ScreenEdges&&) noexcept;
  ScreenEdges& operator=(ScreenEdges&&) noexcept;
  ~ScreenEdges();

  [[nodiscard]] std::expected<void, EdgeError> add(const Json& record);
  // Resolves the names seen and hands every row to `rows`.
  [[nodiscard]] std::expected<void, EdgeError> finish(RowSink& rows);

 private:
  struct State;
  explicit ScreenEdges(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The day a calendar event's "start" names (YYYY-MM-DD… or YYYYMMDD), when it is a valid day.
std::optional<std::string> calendar_start_day(const Json* start);

}  // namespace tarnwick_core_indexer::edges::screen
