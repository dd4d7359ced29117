/*
 * Sorts a command line by its first word into one of the EvaluatedArgs variants, and finds the
 * command-table record behind a `call`. A word counts as native only if the table holds a record
 * for it on the matching surface; otherwise the line becomes NotNative with its words kept.
 * Nothing is run here.
 */
#include "tarnwick_core_tarn_client_cli/classify.h"

#include <algorithm>

#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_tarn_client_cli {

namespace command_table = tarnwick_core_tarn_client::command_table;
using command_table::RecordTransport;
using command_table::Surface;

namespace {

// True when the single word names a record of `surface`.
bool table_has(std::string_view word, Surface surface) {
  const std::string words[] = {std::string(word)};
  auto match = command_table::handler_for(words);
  return match && match->record->surface == surface;
}

// The span must not be empty, since begin() + 1 would then pass its end; evaluate_args has
// returned for an empty line before it gets here.
std::vector<std::string> rest(std::span<const std::string> words) { return {words.begin() + 1, words.end()}; }

EvaluatedArgs classify_call(std::span<const std::string> after_call) {
  std::vector<std::string> words(after_call.begin(), after_call.end());
  const bool all_utf8 = std::ranges::all_of(
      after_call, [](const std::string& word) { return tarnwick_core_support::utf8::is_valid(word); });
  // Checked before the table is consulted, so one word that is not UTF-8, even a trailing
  // argument, makes the whole call NotNative. The other commands have no such check.
  if (!all_utf8) return NotNative{std::move(words)};
  auto command = resolve_call_command(after_call);
  if (!command) return NotNative{std::move(words)};
  switch (command->record->transport) {
    case RecordTransport::Http:
    case RecordTransport::Local:
      // Drops the arguments: with five words and matched_words 2, the first two stay. The match is
      // never longer than the input, so this only shrinks.
      words.resize(command->matched_words);
      return Call{std::move(words)};
    case RecordTransport::MovedStub: return Moved{after_call.front()};
    case RecordTransport::TopLevelChat:
    case RecordTransport::TopLevelImport:
    case RecordTransport::TopLevelLink:
    case RecordTransport::TopLevelNotify: break;
  }
  return NotNative{std::move(words)};
}

}  // namespace

EvaluatedArgs evaluate_args(std::span<const std::string> words) {
  if (words.empty()) return NotNative{};
  const std::string& first = words.front();
  if (first == "import") {
    if (table_has("import", Surface::Import)) return Import{rest(words)};
    return NotNative{{words.begin(), words.end()}};
  }
  if (first == "notify") {
    if (table_has("notify", Surface::Notify)) return Notify{rest(words)};
    return NotNative{{words.begin(), words.end()}};
  }
  if (first == "call") return classify_call(words.subspan(1));
  if (first == "chat" && table_has("chat", Surface::Chat)) return Chat{rest(words)};
  return NotNative{{words.begin(), words.end()}};
}

std::optional<CallCommand> resolve_call_command(std::span<const std::string> words) {
  if (words.empty()) return std::nullopt;
  const std::size_t longest = std::max<std::size_t>(command_table::max_word_count(), 2);
  // Longest prefix first: with a limit of 3 and five words, n runs 3, 2, 1. Both operands of min
  // are at least 1, and the loop ends at 0 before the unsigned n could wrap.
  for (std::size_t n = std::min(longest, words.size()); n >= 1; --n) {
    auto match = command_table::handler_for(words.first(n));
    if (match && match->record->surface == Surface::Call) return CallCommand{match->record, match->handler, n};
  }
  return std::nullopt;
}

}  // namespace tarnwick_core_tarn_client_cli
