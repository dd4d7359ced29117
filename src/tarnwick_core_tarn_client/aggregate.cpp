/*
 * Looks up a command by its exact words and pairs it with a handler kept in a separate table. The
 * link between the two is position alone, counted among records with the same resident flag, so
 * the inventory and the handler tables must keep the same order.
 */
#include "tarnwick_core_tarn_client/aggregate.h"

#include <algorithm>
#include <cstddef>

#include "tarnwick_core_tarn_client/fatal.h"

namespace tarnwick_core_tarn_client::aggregate {
namespace {

bool words_equal(const InventoryRecord& record, std::span<const std::string> words) {
  // The counts must match first, since std::equal reads as many record words as were given.
  return record.words.size() == words.size() &&
         std::equal(words.begin(), words.end(), record.words.begin(),
                    [](const std::string& given, std::string_view own) { return given == own; });
}

// Walks the records whose resident flag is `resident`, pairing the k-th with handlers[k].
template <class Handler, class Match>
std::optional<Match> find(std::span<const std::string> words, bool resident, std::span<const Handler> handlers,
                          std::string_view mismatch_text) {
  if (words.empty()) return std::nullopt;
  std::size_t visited = 0;
  for (const InventoryRecord& record : generated::inventory::records()) {
    if (record.resident != resident) continue;
    // A table that is too short is fatal, but only when the walk gets that far; an earlier match
    // returns first.
    if (visited >= handlers.size()) fatal(mismatch_text);
    // The slot advances for non-matching records too: the third record of the wanted kind takes
    // handlers[2].
    const Handler handler = handlers[visited++];
    if (words_equal(record, words)) return Match{&record, handler};
  }
  return std::nullopt;
}

}  // namespace

std::optional<BufferedMatch> handler_for(std::span<const std::string> words) {
  return find<BufferedHandler, BufferedMatch>(words, false, buffered_handlers(),
                                              "generated buffered handler table must match inventory");
}

std::optional<ResidentMatch> resident_handler_for(std::span<const std::string> words) {
  return find<ResidentHandler, ResidentMatch>(words, true, resident_handlers(),
                                              "generated resident handler table must match inventory");
}

}  // namespace tarnwick_core_tarn_client::aggregate
