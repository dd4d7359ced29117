/*
 * Pins the text a user sees for each kind of failed request, in a plain form and in a detail form.
 * One table holds the expected sentences, and a loop runs each error through both forms, with the
 * plain one tried under both Unreachable settings. A second test passes in a callback with a
 * module's own texts and checks that it is asked before the standard sentences are used.
 */
#include <gtest/gtest.h>

#include <string>

#include "tarnwick_core_tarn_client/kit/errors.h"

namespace {

using namespace tarnwick_core_tarn_client::kit;
using tarnwick_core_tarn_client::CommandOutput;
using tarnwick_core_tarn_client::ZudevoError;

// The detail form prints this sentence as it stands, while the plain form replaces it with a
// general one.
const std::string kTimeoutSentence =
    "GET /app/x exceeded local zudevo timeout (connect=2s, read=20s, total=30s)";

// Text, body and status are fixed, so two errors built here differ only in reason code and detail.
ZudevoError message(std::optional<std::string> reason, std::optional<std::string> detail) {
  return ZudevoError{ZudevoError::Message{"server says no", std::move(reason), std::move(detail), {}, 400}};
}

// Expected texts without their final newline, which the test adds. plain_a goes with
// Unreachable::NotRunning, plain_b with Unreachable::NoHttp, and detail with detail_error_output.
struct ErrorCase {
  ZudevoError error;
  std::string plain_a, plain_b, detail;
};

// The two plain texts differ for Transport alone. The detail text departs from plain_a in two
// rows: the timeout, which shows its own sentence, and the message that carries a detail. A
// message without a detail falls back to the server's message.
const ErrorCase kCases[] = {
    {ZudevoError{ZudevoError::Transport{"connection refused"}},
     "tarn: tarnwick isn't running. Start it with 'journal up' and retry.", "I couldn't reach the journal over HTTP.",
     "tarn: tarnwick isn't running. Start it with 'journal up' and retry."},
    {ZudevoError{ZudevoError::Timeout{kTimeoutSentence}}, "The journal didn't answer in time.",
     "The journal didn't answer in time.", kTimeoutSentence},
    {ZudevoError{ZudevoError::ReadResponse{200}}, "I couldn't read the journal response.",
     "I couldn't read the journal response.", "I couldn't read the journal response."},
    {ZudevoError{ZudevoError::ReadResponse{std::nullopt}}, "I couldn't read the journal response.",
     "I couldn't read the journal response.", "I couldn't read the journal response."},
    {ZudevoError{ZudevoError::AnswerTooLarge{}}, "The journal's answer was too large (more than 64 MiB).",
     "The journal's answer was too large (more than 64 MiB).", "The journal's answer was too large (more than 64 MiB)."},
    {ZudevoError{ZudevoError::MalformedAnswer{"bad chunk"}}, "The journal's answer could not be read (malformed HTTP).",
     "The journal's answer could not be read (malformed HTTP).",
     "The journal's answer could not be read (malformed HTTP)."},
    {ZudevoError{ZudevoError::OutOfMemory{}}, "There was not enough memory to read the journal's answer.",
     "There was not enough memory to read the journal's answer.",
     "There was not enough memory to read the journal's answer."},
    {ZudevoError{ZudevoError::UnreadableError{502}}, "The journal returned an unreadable error.",
     "The journal returned an unreadable error.", "The journal returned an unreadable error."},
    {message(std::nullopt, std::nullopt), "server says no", "server says no", "server says no"},
    {message("x", "more detail"), "server says no", "server says no", "more detail"},
};

TEST(RequestErrors, StandardTextsPerKind) {
  for (const ErrorCase& c : kCases) {
    SCOPED_TRACE(c.error.describe());
    // These failures print nothing on stdout and exit with 1.
    EXPECT_EQ(map_zudevo_error(c.error, Unreachable::NotRunning), (CommandOutput{"", c.plain_a + "\n", 1}));
    EXPECT_EQ(map_zudevo_error(c.error, Unreachable::NoHttp), (CommandOutput{"", c.plain_b + "\n", 1}));
    EXPECT_EQ(detail_error_output(c.error), (CommandOutput{"", c.detail + "\n", 1}));
  }
}

TEST(RequestErrors, ModuleTextsComeFirst) {
  // Returning nullopt hands the error back to the standard texts, so a module lists just the
  // reason codes it words itself.
  const MessageTexts texts = [](const ZudevoError::Message& m) -> std::optional<std::string> {
    if (m.reason_code == "entity_busy") return "busy text";
    return std::nullopt;
  };
  EXPECT_EQ(request_error_text(message("entity_busy", "d"), Unreachable::NotRunning, texts), "busy text");
  // For a reason the callback does not know, the plain form gives the server's message and leaves
  // out the detail "d"; the detail form below gives "d".
  EXPECT_EQ(request_error_text(message("other", "d"), Unreachable::NotRunning, texts), "server says no");
  EXPECT_EQ(detail_error_text(message("entity_busy", "d"), texts), "busy text");
  EXPECT_EQ(detail_error_text(message("other", "d"), texts), "d");
  // Module texts never apply to other kinds.
  EXPECT_EQ(request_error_text(ZudevoError{ZudevoError::Transport{"x"}}, Unreachable::NoHttp, texts),
            "I couldn't reach the journal over HTTP.");
}

}  // namespace
