// The command table: one constant record per native `tarn` command, in a fixed order. The
// records are generated at build time from command_table/commands.json; nothing here changes at
// run time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/resident_command.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::command_table {

// The seams a record's handler receives besides the common ones (transport, clocks, files, build
// identity, client item ids); derived from the record's transport when the table is generated.
struct SeamNeeds {
  bool chat_events = false;
  bool notifications = false;
  bool link_pairing = false;
  bool link_serve = false;
  bool journal_root = false;
};

// A command that answers once, and the one that stays resident (`link serve`).
using BufferedHandler = CommandOutput (*)(const CommandInvocation& invocation);
using ResidentHandler = resident::ResidentOutcome (*)(const CommandInvocation& invocation);

struct CommandRecord {
  std::string_view surface;                   // "tarn-call", "tarn-chat", "tarn-import", "tarn-link", "tarn-notify"
  std::span<const std::string_view> words;    // 1 to 3 command words
  std::string_view kind;                      // "command", "top-level" or "callback"
  std::string_view help;                      // one line, or paragraphs separated by an empty line
  std::string_view authority_file;
  std::string_view transport;                 // "http", "local", "moved-stub", "top-level-…"
  std::string_view operation_id;
  std::string_view handler_name;
  std::optional<ZudevoMethod> method;             // "http" records only
  std::optional<std::string_view> path_template;  // "http" records only; placeholders as "{day}"
  std::optional<std::string_view> route_id;
  bool resident = false;
  const kit::CommandOptions* options = nullptr;  // the parameters: the parser and help read these
  SeamNeeds seams{};
  std::variant<BufferedHandler, ResidentHandler> handler{};  // resident exactly when `resident`
};

// Every record, in table order.
std::span<const CommandRecord> records();

// The largest word count of any record, across all surfaces.
std::size_t max_word_count();

}  // namespace tarnwick_core_tarn_client::command_table
