// What kind of native command a `tarn` command line forms, and which command-table record
// the words after `call` name (the longest word prefix of at most three words).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tarnwick_core_tarn_client/command_table/lookup.h"

namespace tarnwick_core_tarn_client_cli {

// The variants carry words for diagnostics only; the front end acts on the variant.
struct Call {  // call + words naming a `tarn call` record carried out over HTTP or locally: the matched words
  std::vector<std::string> words;
  bool operator==(const Call&) const = default;
};
struct Chat {  // the words after `chat`
  std::vector<std::string> words;
  bool operator==(const Chat&) const = default;
};
struct Import {  // the words after `import`
  std::vector<std::string> words;
  bool operator==(const Import&) const = default;
};
struct Notify {  // the words after `notify`
  std::vector<std::string> words;
  bool operator==(const Notify&) const = default;
};
struct Moved {  // call + words naming a moved notice: the first word after `call`
  std::string name;
  bool operator==(const Moved&) const = default;
};
struct NotNative {  // the words after `call` when the first word was `call`, else all words
  std::vector<std::string> words;
  bool operator==(const NotNative&) const = default;
};

using EvaluatedArgs = std::variant<Call, Chat, Import, Notify, Moved, NotNative>;

// `words` are the command line's words as the operating system gave them (possibly not
// UTF-8), the first word included.
EvaluatedArgs evaluate_args(std::span<const std::string> words);

struct CallCommand {
  const tarnwick_core_tarn_client::command_table::CommandRecord* record;
  tarnwick_core_tarn_client::command_table::BufferedHandler handler;
  std::size_t matched_words;
};

// The `tarn call` record named by the longest prefix of `words` (the words after `call`);
// records of other surfaces with the same words are skipped in favour of shorter prefixes.
std::optional<CallCommand> resolve_call_command(std::span<const std::string> words);

}  // namespace tarnwick_core_tarn_client_cli
