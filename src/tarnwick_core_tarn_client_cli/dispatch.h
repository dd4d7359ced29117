// The five roads from a classified command line to a handler: find the record, pack the words,
// the environment, today's date and the seams (standard input among them) into a CommandInvocation, run
// the handler and give back its outcome unchanged. `tarn link serve` is not run here: its
// handler goes back to the front end, which runs it in resident mode.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tarnwick_core_tarn_client/command_table/lookup.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client_cli {

using Environment = std::map<std::string, std::string>;

// The seams of `tarn call`, `chat`, `import` and `notify`; which members the front end fills
// depends on the command.
struct CommandSeams {
  tarnwick_core_tarn_client::HttpTransport& transport;
  const tarnwick_core_tarn_client::Clock* clock = nullptr;
  const tarnwick_core_tarn_client::Clock* fallback_clock = nullptr;
  tarnwick_core_tarn_client::ChatEventSource* chat_events = nullptr;
  const tarnwick_core_tarn_client::FileProvider* files = nullptr;
  const tarnwick_core_tarn_client::BuildIdentityProvider* build_identity = nullptr;
  tarnwick_core_tarn_client::ClientItemIdProvider* client_item_id = nullptr;
  tarnwick_core_tarn_client::NotificationSink* notifications = nullptr;
  tarnwick_core_tarn_client::StdinProvider* stdin_source = nullptr;
  tarnwick_core_tarn_client::StdoutSink* live_stdout = nullptr;
};

struct LinkSeams {
  tarnwick_core_tarn_client::HttpTransport& transport;
  const tarnwick_core_tarn_client::Clock* clock = nullptr;
  const tarnwick_core_tarn_client::FileProvider* files = nullptr;
  tarnwick_core_tarn_client::LinkJoinPairingSeam* link_pairing = nullptr;
  tarnwick_core_tarn_client::LinkServeRunner* link_serve = nullptr;
  std::optional<std::filesystem::path> journal_root;
  tarnwick_core_tarn_client::StdinProvider* stdin_source = nullptr;
};

// The resident handler and the words after the sub-command, for resident mode to run.
struct ResidentDispatch {
  tarnwick_core_tarn_client::command_table::ResidentHandler handler;
  std::vector<std::string> argv;
};

struct LinkDispatch {
  std::variant<tarnwick_core_tarn_client::CommandOutput, ResidentDispatch> value;
};

// `words` are the words after `call`.
tarnwick_core_tarn_client::CommandOutput dispatch_tarn_call_with_seams(std::span<const std::string> words,
                                                                       const Environment& env,
                                                                       const std::string& today,
                                                                       const CommandSeams& seams);

// `words` are the words after the top-level word.
tarnwick_core_tarn_client::CommandOutput dispatch_tarn_chat_with_seams(std::span<const std::string> words,
                                                                       const Environment& env,
                                                                       const std::string& today,
                                                                       const CommandSeams& seams);
tarnwick_core_tarn_client::CommandOutput dispatch_tarn_import_with_seams(std::span<const std::string> words,
                                                                         const Environment& env,
                                                                         const std::string& today,
                                                                         const CommandSeams& seams);
tarnwick_core_tarn_client::CommandOutput dispatch_tarn_notify_with_seams(std::span<const std::string> words,
                                                                         const Environment& env,
                                                                         const std::string& today,
                                                                         const CommandSeams& seams);

// `words` are the whole command line from `link` on.
LinkDispatch dispatch_tarn_link_with_seams(std::span<const std::string> words, const Environment& env,
                                           const std::string& today, const LinkSeams& seams);

// The invocation resident mode builds for the resident command: as a buffered link command's.
tarnwick_core_tarn_client::CommandInvocation link_invocation(std::vector<std::string> argv, const Environment& env,
                                                             const std::string& today, const LinkSeams& seams);

}  // namespace tarnwick_core_tarn_client_cli
