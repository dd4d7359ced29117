// The texts a command shows for a failed journal request.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::kit {

inline constexpr std::string_view kNotRunningText = "tarn: tarnwick isn't running. Start it with 'journal up' and retry.";
inline constexpr std::string_view kNoHttpText = "I couldn't reach the journal over HTTP.";
inline constexpr std::string_view kTimeoutText = "The journal didn't answer in time.";
inline constexpr std::string_view kUnreadableReplyText = "I couldn't read the journal response.";
inline constexpr std::string_view kUnreadableErrorText = "The journal returned an unreadable error.";
inline constexpr std::string_view kMalformedAnswerText = "The journal's answer could not be read (malformed HTTP).";
inline constexpr std::string_view kAnswerOutOfMemoryText = "There was not enough memory to read the journal's answer.";

// "The journal's answer was too large (more than 64 MiB)." with the bound tarn reads.
std::string answer_too_large_text();

// What a module says when the server cannot be reached.
enum class Unreachable {
  NotRunning,  // "tarn: tarnwick isn't running. …"
  NoHttp,      // "I couldn't reach the journal over HTTP."
};

// A module's own text for a server error (chosen by reason code, status or detail), or
// nothing to fall back to the standard text.
using MessageTexts = std::function<std::optional<std::string>(const ZudevoError::Message& message)>;

// Transport → the module's unreachable text; Timeout, AnswerTooLarge, MalformedAnswer, OutOfMemory,
// ReadResponse and UnreadableError → the standard texts; Message → the module's text when it has
// one, else the server's message.
std::string request_error_text(const ZudevoError& error, Unreachable unreachable,
                               const MessageTexts& message_texts = {});
// error_output of request_error_text.
CommandOutput map_zudevo_error(const ZudevoError& error, Unreachable unreachable,
                               const MessageTexts& message_texts = {});

// The plain form of the modules whose unreachable server is "not running" and that have no texts
// of their own: map_zudevo_error(error, Unreachable::NotRunning).
CommandOutput not_running_error_output(const ZudevoError& error);

// The detail form: as above with the not-running text, except that Message shows its detail
// when the server sent one, and Timeout shows the transport's own sentence (method, path and
// limits).
std::string detail_error_text(const ZudevoError& error, const MessageTexts& message_texts = {});
CommandOutput detail_error_output(const ZudevoError& error, const MessageTexts& message_texts = {});

}  // namespace tarnwick_core_tarn_client::kit
