// The command table: one constant record per native `tarn` command, in a fixed order. The
// records are generated at build time from command_table/commands.json; nothing here changes at
// run time.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The top-level word that reaches a command: `tarn call` (whose words follow `call`), `tarn chat`,
// `tarn import`, `tarn link`, `tarn notify`.
enum class Surface : std::uint8_t { Call, Chat, Import, Link, Notify };

// An ordinary command of a group, a top-level command, or the notice of a command that moved.
enum class RecordKind : std::uint8_t { Command, TopLevel, Callback };

// How a command is carried out: requests to the journal server (the only ones with a method and a
// path), an answer without the server, the notice of a moved command, or one of the top-level
// commands' own ways.
enum class RecordTransport : std::uint8_t {
  Http,
  Local,
  MovedStub,
  TopLevelChat,
  TopLevelImport,
  TopLevelLink,
  TopLevelNotify,
};

// A command that answers once, and the one that stays resident (`link serve`).
using BufferedHandler = CommandOutput (*)(const CommandInvocation& invocation);
using ResidentHandler = resident::ResidentOutcome (*)(const CommandInvocation& invocation);

struct CommandRecord {
  Surface surface = Surface::Call;
  std::span<const std::string_view> words;    // 1 to 3 command words
  RecordKind kind = RecordKind::Command;
  std::string_view help;                      // one line, or paragraphs separated by an empty line
  std::string_view authority_file;
  RecordTransport transport = RecordTransport::Http;
  std::string_view operation_id;
  std::string_view handler_name;
  std::optional<ZudevoMethod> method;             // Http records only
  std::optional<std::string_view> path_template;  // Http records only; placeholders as "{day}"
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
