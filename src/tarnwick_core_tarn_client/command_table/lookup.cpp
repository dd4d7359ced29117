/*
 * Looks up a command by its exact words in a table whose records hold their own handlers, so no
 * order between tables matters. The handler's type decides which of the two lookups can find a
 * record.
 */
#include "tarnwick_core_tarn_client/command_table/lookup.h"

#include <algorithm>

namespace tarnwick_core_tarn_client::command_table {
namespace {

bool words_equal(const CommandRecord& record, std::span<const std::string> words) {
  return record.words.size() == words.size() &&
         std::equal(words.begin(), words.end(), record.words.begin(),
                    [](const std::string& given, std::string_view own) { return given == own; });
}

// The first record of the handler kind `Handler` whose words are `words`.
template <class Handler, class Match>
std::optional<Match> find(std::span<const std::string> words) {
  if (words.empty()) return std::nullopt;
  for (const CommandRecord& record : records()) {
    // get_if gives null when the record holds another kind, which skips it even if its words
    // match.
    const Handler* handler = std::get_if<Handler>(&record.handler);
    if (handler != nullptr && words_equal(record, words)) return Match{&record, *handler};
  }
  return std::nullopt;
}

}  // namespace

std::optional<BufferedMatch> handler_for(std::span<const std::string> words) {
  return find<BufferedHandler, BufferedMatch>(words);
}

std::optional<ResidentMatch> resident_handler_for(std::span<const std::string> words) {
  return find<ResidentHandler, ResidentMatch>(words);
}

}  // namespace tarnwick_core_tarn_client::command_table
