#include "tarnwick_core_tarn_client_cli/dispatch.h"

#include "tarnwick_core_tarn_client/refusal.h"
#include "tarnwick_core_tarn_client_cli/classify.h"

namespace tarnwick_core_tarn_client_cli {

namespace client = tarnwick_core_tarn_client;
namespace aggregate = tarnwick_core_tarn_client::aggregate;

namespace {

client::CommandInvocation call_invocation(std::vector<std::string> argv, const Environment& env,
                                          const std::string& today,
                                          const CommandSeams& seams) {
  return client::CommandInvocation{
      .argv = std::move(argv),
      .env = env,
      .stdin_source = seams.stdin_source,
      .today = today,
      .transport = seams.transport,
      .clock = seams.clock,
      .fallback_clock = seams.fallback_clock,
      .files = seams.files,
      .build_identity = seams.build_identity,
      .client_item_id = seams.client_item_id,
      .live_stdout = seams.live_stdout,
  };
}

// The chat, import and notify roads: one single-word record of one surface.
client::CommandOutput dispatch_top_level(std::string_view word, std::string_view surface,
                                         std::span<const std::string> words, const Environment& env,
                                         const std::string& today,
                                         const CommandSeams& seams) {
  const std::string lookup[] = {std::string(word)};
  auto match = aggregate::handler_for(lookup);
  if (!match || match->record->surface != surface) return client::unsupported_native_command();
  client::CommandInvocation invocation =
      call_invocation({words.begin(), words.end()}, env, today, seams);
  if (surface == "tarn-chat") invocation.chat_events = seams.chat_events;
  if (surface == "tarn-notify") invocation.notifications = seams.notifications;
  return match->handler(invocation);
}

}  // namespace

client::CommandOutput dispatch_tarn_call_with_seams(std::span<const std::string> words, const Environment& env,
                                                    const std::string& today,
                                                    const CommandSeams& seams) {
  auto command = resolve_call_command(words);
  if (!command) return client::unsupported_native_command();
  auto argv = words.subspan(command->matched_words);
  const client::CommandInvocation invocation =
      call_invocation({argv.begin(), argv.end()}, env, today, seams);
  return command->handler(invocation);
}

client::CommandOutput dispatch_tarn_chat_with_seams(std::span<const std::string> words, const Environment& env,
                                                    const std::string& today,
                                                    const CommandSeams& seams) {
  return dispatch_top_level("chat", "tarn-chat", words, env, today, seams);
}

client::CommandOutput dispatch_tarn_import_with_seams(std::span<const std::string> words, const Environment& env,
                                                      const std::string& today,
                                                      const CommandSeams& seams) {
  return dispatch_top_level("import", "tarn-import", words, env, today, seams);
}

client::CommandOutput dispatch_tarn_notify_with_seams(std::span<const std::string> words, const Environment& env,
                                                      const std::string& today,
                                                      const CommandSeams& seams) {
  return dispatch_top_level("notify", "tarn-notify", words, env, today, seams);
}

client::CommandInvocation link_invocation(std::vector<std::string> argv, const Environment& env,
                                          const std::string& today,
                                          const LinkSeams& seams) {
  return client::CommandInvocation{
      .argv = std::move(argv),
      .env = env,
      .stdin_source = seams.stdin_source,
      .today = today,
      .transport = seams.transport,
      .clock = seams.clock,
      .files = seams.files,
      .link_pairing = seams.link_pairing,
      .link_serve = seams.link_serve,
      .journal_root = seams.journal_root,
  };
}

LinkDispatch dispatch_tarn_link_with_seams(std::span<const std::string> words, const Environment& env,
                                           const std::string& today,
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
  const client::CommandInvocation invocation =
      link_invocation({remaining.begin(), remaining.end()}, env, today, seams);
  return {match->handler(invocation)};
}

}  // namespace tarnwick_core_tarn_client_cli
