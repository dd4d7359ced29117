/*
 * Turns a failed journal request into the sentence a user sees. request_error_text visits the
 * error's variant and gives each alternative a text; detail_error_text answers Timeout and Message
 * itself and passes the rest on to it. The functions returning CommandOutput only wrap these
 * strings, so wording is decided in the text functions.
 */
#include "tarnwick_core_tarn_client/kit/errors.h"

#include <fmt/format.h>

#include "tarnwick_core_support/overloaded.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

using tarnwick_core_support::Overloaded;

std::string_view unreachable_text(Unreachable unreachable) {
  // With no default case, the compiler can warn when an enumerator is added without a text.
  switch (unreachable) {
    case Unreachable::NotRunning: return kNotRunningText;
    case Unreachable::NoHttp: return kNoHttpText;
  }
  return kNotRunningText;
}

}  // namespace

std::string answer_too_large_text() {
  // Shifting by 20 divides by 1048576, so a bound of 67108864 bytes reads as 64.
  return fmt::format("The journal's answer was too large (more than {} MiB).", kMaxAnswerBytes >> 20);
}

std::string request_error_text(const ZudevoError& error, Unreachable unreachable, const MessageTexts& message_texts) {
  // There is no catch-all lambda, so a new alternative needs its own text here.
  return std::visit(
      Overloaded{
          [&](const ZudevoError::Transport&) { return std::string(unreachable_text(unreachable)); },
          [](const ZudevoError::Timeout&) { return std::string(kTimeoutText); },
          [](const ZudevoError::AnswerTooLarge&) { return answer_too_large_text(); },
          [](const ZudevoError::MalformedAnswer&) { return std::string(kMalformedAnswerText); },
          [](const ZudevoError::OutOfMemory&) { return std::string(kAnswerOutOfMemoryText); },
          [](const ZudevoError::ReadResponse&) { return std::string(kUnreadableReplyText); },
          [](const ZudevoError::UnreadableError&) { return std::string(kUnreadableErrorText); },
          [&](const ZudevoError::Message& message) {
            // message_texts is empty by default, and calling an empty std::function throws.
            if (message_texts) {
              if (auto own = message_texts(message)) return *own;
            }
            return message.message;
          },
      },
      error.value);
}

CommandOutput map_zudevo_error(const ZudevoError& error, Unreachable unreachable, const MessageTexts& message_texts) {
  return error_output(request_error_text(error, unreachable, message_texts));
}

std::string detail_error_text(const ZudevoError& error, const MessageTexts& message_texts) {
  // Taken first because request_error_text would show the fixed timeout sentence instead.
  if (const auto* timeout = error.get_if<ZudevoError::Timeout>()) return timeout->text;
  if (const auto* message = error.get_if<ZudevoError::Message>()) {
    if (message_texts) {
      if (auto own = message_texts(*message)) return *own;
    }
    // The module's own text wins over the detail, and the detail over the message.
    return message->detail ? *message->detail : message->message;
  }
  // Message has already returned, so message_texts has no part in what is left.
  return request_error_text(error, Unreachable::NotRunning);
}

CommandOutput not_running_error_output(const ZudevoError& error) {
  return map_zudevo_error(error, Unreachable::NotRunning);
}

CommandOutput detail_error_output(const ZudevoError& error, const MessageTexts& message_texts) {
  return error_output(detail_error_text(error, message_texts));
}

}  // namespace tarnwick_core_tarn_client::kit
