/*
 * Carries one chat message from parsed arguments to the finished command output. The event source
 * is opened first, then the message is posted, and the turn id from the reply goes to a TurnWait,
 * which blocks until the turn has an outcome. One ProgressLog is shared by reference with the
 * wait, so the queued notice, the lines gathered while waiting and the closing error text stand in
 * order in one stderr text. A turn that ends with a non-blank answer fills stdout and exits with
 * 0; other ends of the wait leave stdout empty and exit with 1.
 */
#include "tarnwick_core_tarn_client/handlers/chat/chat_command.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/handlers/chat/chat_arguments.h"
#include "tarnwick_core_tarn_client/handlers/chat/chat_failure.h"
#include "tarnwick_core_tarn_client/handlers/chat/chat_progress.h"
#include "tarnwick_core_tarn_client/handlers/chat/chat_text.h"
#include "tarnwick_core_tarn_client/handlers/chat/chat_turn.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::chat {
namespace {

// The chat turn: the message sent to the journal's assistant.
const kit::Route kChat{.method = ZudevoMethod::Post, .path = "/api/chat"};
constexpr std::string_view kRuntimeUnavailable = "tarn: native chat runtime is unavailable.";
constexpr std::string_view kUnreadableChatReply = "tarn: I couldn't read the chat response.";
constexpr std::string_view kQueued = "Tarn is busy right now — your message is queued.";
constexpr std::string_view kEmptyAnswer = "tarn: Tarn returned an empty answer.";
constexpr std::string_view kLostContact = "tarn: Lost contact with Tarn before it finished — check 'journal doctor'.";

// The accepted message: this turn's id, and whether it waits behind another turn.
struct SentMessage {
  // Trimmed and never empty, because send_message refuses a reply without an id: the wait knows
  // its own events only by comparing this text.
  std::string turn_id;
  bool queued = false;
};

// An empty facet is left out like a missing one, so the key is sent only with text behind it.
JsonValue chat_body(const std::string& message, const std::optional<std::string>& facet) {
  JsonValue body = JsonValue::object();
  body["message"] = message;
  if (facet && !facet->empty()) body["facet"] = *facet;
  return body;
}

// Gives either an accepted turn or the complete output for the failure, which the caller returns
// unchanged.
[[nodiscard]] std::expected<SentMessage, CommandOutput> send_message(HttpTransport& transport, JsonValue body) {
  auto reply = kit::request_json(transport, kChat, {}, std::move(body), TimeoutClass::Chat);
  if (!reply) {
    if (reply.error().is<ZudevoError::Transport>()) return std::unexpected(kit::error_output(kit::kNotRunningText));
    if (reply.error().is<ZudevoError::ReadResponse>()) return std::unexpected(kit::error_output(kUnreadableChatReply));
    return std::unexpected(kit::error_output(chat_error_text(reply.error())));
  }
  if (!reply->is_object()) return std::unexpected(kit::error_output(kUnreadableChatReply));
  // A numeric id becomes its JSON text (17 gives "17"), and a missing or null one becomes "",
  // which the next check refuses.
  std::string turn_id = trimmed(event_text(kit::member(*reply, "use_id")));
  if (turn_id.empty()) return std::unexpected(kit::error_output(kUnreadableChatReply));
  return SentMessage{std::move(turn_id), kit::truthy(kit::member(*reply, "queued"))};
}

// The gathered progress ends each of its lines with a newline, so `text` starts on a line of its
// own.
CommandOutput failed_with(const ProgressLog& progress, std::string_view text) {
  return CommandOutput{.stdout_text = "", .stderr_text = fmt::format("{}{}\n", progress.text(), text), .exit_code = 1};
}

CommandOutput turn_output(const ChatOutcome& outcome, const ProgressLog& progress) {
  if (const auto* answer = std::get_if<ChatOutcome::Answer>(&outcome.value)) {
    // Trimming serves the test only: an answer of nothing but white space is a failure, while a
    // real answer is printed with its own spacing.
    if (trimmed(answer->text).empty()) return failed_with(progress, kEmptyAnswer);
    return CommandOutput{.stdout_text = fmt::format("{}\n", answer->text), .stderr_text = progress.text(), .exit_code = 0};
  }
  if (const auto* failure = std::get_if<ChatOutcome::Failure>(&outcome.value)) {
    return failed_with(progress, fmt::format("tarn: {}", failure_reason(failure->code, failure->provider)));
  }
  if (std::holds_alternative<ChatOutcome::LostContact>(outcome.value)) return failed_with(progress, kLostContact);
  // An interruption drops the progress gathered so far.
  return CommandOutput{.stdout_text = "", .stderr_text = "\nInterrupted.\n", .exit_code = 1};
}

}  // namespace

// A message "busy" with the detail " try later " gives "tarn: busy\ntarn: try later"; a detail
// that trims to nothing leaves just the first line.
std::string chat_error_text(const ZudevoError& error) {
  std::string first;
  std::string more;
  if (const auto* timeout = error.get_if<ZudevoError::Timeout>()) {
    first = kit::kTimeoutText;
    more = trimmed(timeout->text);
  } else if (const auto* message = error.get_if<ZudevoError::Message>()) {
    first = message->message;
    if (message->detail) more = trimmed(*message->detail);
  } else if (error.is<ZudevoError::UnreadableError>()) {
    first = kit::kUnreadableErrorText;
  } else {
    // Unreachable server and unreadable replies have their own texts before this one.
    first = kit::request_error_text(error, kit::Unreachable::NotRunning);
  }
  if (more.empty()) return fmt::format("tarn: {}", first);
  return fmt::format("tarn: {}\ntarn: {}", first, more);
}

CommandOutput chat(const CommandInvocation& invocation) {
  auto arguments = parse_chat_arguments(invocation);
  if (!arguments) return parse_error_output(arguments.error());
  const std::string message = chat_message(*arguments);
  // Decided before the runtime check below, so help needs neither a clock nor an event source.
  if (message.empty() || arguments->help) return usage_output();
  // The chat's own clock, never the fallback: time here drives the wait, not a report.
  if (invocation.clock == nullptr || invocation.chat_events == nullptr) return kit::error_output(kRuntimeUnavailable);
  const Clock& clock = *invocation.clock;
  ChatEventSource& events = *invocation.chat_events;

  // Opened before sending, so that no event of this turn is missed; without it the session
  // is asked instead.
  const bool live_unavailable = !events.open(invocation.transport).has_value();

  auto sent = send_message(invocation.transport, chat_body(message, arguments->facet));
  if (!sent) return std::move(sent.error());
  ProgressLog progress;
  // Uses append, so this notice takes no part in the log's check for repeated lines.
  if (sent->queued) progress.append(kQueued);

  // The clock is read here, after the reply, so time spent sending does not count towards the idle
  // limit. The wait keeps a reference to `progress`, which must outlive it.
  TurnWait wait(TurnSeams{invocation.transport, clock, events}, std::move(sent->turn_id), arguments->verbose,
                live_unavailable, clock.monotonic(), progress);
  const ChatOutcome outcome = wait.run();
  return turn_output(outcome, progress);
}

}  // namespace tarnwick_core_tarn_client::handlers::chat
