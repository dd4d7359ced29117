#include "tarnwick_core_tarn_client_cli/dispatch.h"

#include <algorithm>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/refusal.h"
#include "tarnwick_core_tarn_client_cli/classify.h"

namespace tarnwick_core_tarn_client_cli {

namespace client = tarnwick_core_tarn_client;
namespace aggregate = tarnwick_core_tarn_client::aggregate;

namespace {

// Every seam the front end offered for one command line. A record's invocation takes the common
// ones and those its table column names.
struct OfferedSeams {
  client::HttpTransport& transport;
  const client::Clock* clock = nullptr;
  const client::Clock* fallback_clock = nullptr;
  client::ChatEventSource* chat_events = nullptr;
  const client::FileProvider* files = nullptr;
  const client::BuildIdentityProvider* build_identity = nullptr;
  client::ClientItemIdProvider* client_item_id = nullptr;
  client::NotificationSink* notifications = nullptr;
  client::LinkJoinPairingSeam* link_pairing = nullptr;
  client::LinkServeRunner* link_serve = nullptr;
  std::optional<std::filesystem::path> journal_root{};
};

OfferedSeams offered(const CommandSeams& seams) {
  return OfferedSeams{
      .transport = seams.transport,
      .clock = seams.clock,
      .fallback_clock = seams.fallback_clock,
      .chat_events = seams.chat_events,
      .files = seams.files,
      .build_identity = seams.build_identity,
      .client_item_id = seams.client_item_id,
      .notifications = seams.notifications,
  };
}

OfferedSeams offered(const LinkSeams& seams) {
  return OfferedSeams{
      .transport = seams.transport,
      .clock = seams.clock,
      .files = seams.files,
      .link_pairing = seams.link_pairing,
      .link_serve = seams.link_serve,
      .journal_root = seams.journal_root,
  };
}

// The one invocation builder of every road.
client::CommandInvocation invocation_for(const client::generated::inventory::InventoryRecord& record,
                                         std::vector<std::string> argv, const Environment& env,
                                         const std::string& stdin_text, const std::string& today,
                                         const OfferedSeams& seams) {
  const auto& needs = record.seams;
  return client::CommandInvocation{
      .argv = std::move(argv),
      .env = env,
      .stdin_text = stdin_text,
      .today = today,
      .transport = seams.transport,
      .clock = seams.clock,
      .fallback_clock = seams.fallback_clock,
      .chat_events = needs.chat_events ? seams.chat_events : nullptr,
      .files = seams.files,
      .build_identity = seams.build_identity,
      .client_item_id = seams.client_item_id,
      .notifications = needs.notifications ? seams.notifications : nullptr,
      .link_pairing = needs.link_pairing ? seams.link_pairing : nullptr,
      .link_serve = needs.link_serve ? seams.link_serve : nullptr,
      .journal_root = needs.journal_root ? seams.journal_root : std::nullopt,
  };
}

// The chat, import and notify roads: one single-word record of one surface.
client::CommandOutput dispatch_top_level(std::string_view word, std::string_view surface,
                                         std::span<const std::string> words, const Environment& env,
                                         const std::string& stdin_text, const std::string& today,
                                         const CommandSeams& seams) {
  const std::string lookup[] = {std::string(word)};
  auto match = aggregate::handler_for(lookup);
  if (!match || match->record->surface != surface) return client::unsupported_native_command();
  return match->handler(
      invocation_for(*match->record, {words.begin(), words.end()}, env, stdin_text, today, offered(seams)));
}

}  // namespace

client::CommandOutput dispatch_tarn_call_with_seams(std::span<const std::string> words, const Environment& env,
                                                    const std::string& stdin_text, const std::string& today,
                                                    const CommandSeams& seams) {
  auto command = resolve_call_command(words);
  if (!command) return client::unsupported_native_command();
  auto argv = words.subspan(command->matched_words);
  return command->handler(
      invocation_for(*command->record, {argv.begin(), argv.end()}, env, stdin_text, today, offered(seams)));
}

client::CommandOutput dispatch_tarn_chat_with_seams(std::span<const std::string> words, const Environment& env,
                                                    const std::string& stdin_text, const std::string& today,
                                                    const CommandSeams& seams) {
  return dispatch_top_level("chat", "tarn-chat", words, env, stdin_text, today, seams);
}

client::CommandOutput dispatch_tarn_import_with_seams(std::span<const std::string> words, const Environment& env,
                                                      const std::string& stdin_text, const std::string& today,
                                                      const CommandSeams& seams) {
  return dispatch_top_level("import", "tarn-import", words, env, stdin_text, today, seams);
}

client::CommandOutput dispatch_tarn_notify_with_seams(std::span<const std::string> words, const Environment& env,
                                                      const std::string& stdin_text, const std::string& today,
                                                      const CommandSeams& seams) {
  return dispatch_top_level("notify", "tarn-notify", words, env, stdin_text, today, seams);
}

client::CommandInvocation link_invocation(std::vector<std::string> argv, const Environment& env,
                                          const std::string& stdin_text, const std::string& today,
                                          const LinkSeams& seams) {
  // Resident mode runs the table's resident record.
  const auto& records = client::generated::inventory::records();
  auto resident = std::ranges::find_if(records, [](const auto& record) { return record.resident; });
  if (resident == records.end()) tarnwick_core_support::fatal("the command table holds no resident record");
  return invocation_for(*resident, std::move(argv), env, stdin_text, today, offered(seams));
}

LinkDispatch dispatch_tarn_link_with_seams(std::span<const std::string> words, const Environment& env,
                                           const std::string& stdin_text, const std::string& today,
                                           const LinkSeams& seams) {
  if (words.empty()) return {client::unsupported_native_command()};
  // `link serve …` and `serve …` both name the sub-command serve; a lone `link` names `link`.
  const bool led_by_link = words.size() >= 2 && words[0] == "link";
  const std::string& sub_command = led_by_link ? words[1] : words[0];
  const auto remaining = words.subspan(led_by_link ? 2 : 1);
  const std::string lookup[] = {"link", sub_command};

  if (auto resident = aggregate::resident_handler_for(lookup); resident && resident->record->surface == "tarn-link") {
    return {ResidentDispatch{resident->handler, {remaining.begin(), remaining.end()}}};
  }
  auto match = aggregate::handler_for(lookup);
  if (!match || match->record->surface != "tarn-link") return {client::unsupported_native_command()};
  return {match->handler(
      invocation_for(*match->record, {remaining.begin(), remaining.end()}, env, stdin_text, today, offered(seams)))};
}

}  // namespace tarnwick_core_tarn_client_cli
