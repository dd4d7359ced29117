// How the service commands word a failed request: the plain form (body, chat start, assistant
// identity, journal sources) against the detail form (health, ledger, profile).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "support/handler_record.h"

namespace {

using namespace tarnwick_core_tarn_client;
using tarnwick_test_support::ScriptedTransport;
namespace inv = command_table;

using Handler = CommandOutput (*)(const CommandInvocation&);

// One command with words that pass its own argument checks, so that it gets as far as the request.
// Without "--source", for example, resolve-config would stop at its argument error and send
// nothing.
struct Command {
  std::string name;
  Handler handler;
  std::vector<std::string> words;
  // Selects which of the two expected texts of an error applies to this command.
  bool detail_form;
};

// Used both as the text inside the time-out error and as the expected output: the detail form
// repeats it word for word, the plain form replaces it with a general sentence.
const std::string kTimeout = "GET /x exceeded local zudevo timeout (connect=2s, read=20s, total=30s)";

// Four commands use the plain form and five the detail form. A new service command belongs in this
// list with the form it uses.
std::vector<Command> commands() {
  return {
      {"body status", handlers::body::status, {}, false},
      {"chat start", handlers::chat_start::start,
       {"--summary", "s", "--dedupe", "d", "--trigger-talent", "t", "--since-ts", "1"}, false},
      {"tarn reset", handlers::assistant_identity::reset, {}, false},
      {"import resolve-config", handlers::journal_sources::resolve_config,
       {"f", "a", "--source", "s"}, false},
      {"health summary", handlers::health::summary, {}, true},
      {"ledger get", handlers::ledger::get, {"i"}, true},
      {"ledger list", handlers::ledger::list, {}, true},
      {"profile brief", handlers::profile::brief, {"n"}, true},
      {"profile list-active", handlers::profile::list_active, {}, true},
  };
}

// Holds the same words as the fields of the Message errors below. The last error leaves its detail
// field empty although this body still has one, and "words" is expected there, so the text must
// come from the field and not from the body.
JsonValue message_body() { return JsonValue::parse(R"({"error": "words", "detail": "the detail"})"); }

// The two forms differ in just two of the six errors: the time-out and the message that has a
// detail. When the detail is missing, the detail form falls back to the message, so both print
// "words".
TEST(JournalRequestErrors, PlainAndDetailForms) {
  struct ErrorCase {
    ZudevoError error;
    std::string plain;
    std::string detail;
  };
  const ErrorCase errors[] = {
      {ZudevoError{ZudevoError::Transport{"refused"}},
       "tarn: tarnwick isn't running. Start it with 'journal up' and retry.",
       "tarn: tarnwick isn't running. Start it with 'journal up' and retry."},
      {ZudevoError{ZudevoError::Timeout{kTimeout}}, "The journal didn't answer in time.", kTimeout},
      {ZudevoError{ZudevoError::ReadResponse{200}}, "I couldn't read the journal response.",
       "I couldn't read the journal response."},
      {ZudevoError{ZudevoError::UnreadableError{500}}, "The journal returned an unreadable error.",
       "The journal returned an unreadable error."},
      {ZudevoError{ZudevoError::Message{"words", std::nullopt, "the detail", message_body(), 500}}, "words",
       "the detail"},
      {ZudevoError{ZudevoError::Message{"words", "some_code", std::nullopt, message_body(), 500}}, "words", "words"},
  };
  // Each command meets each error, 9 times 6 runs, and the trace names both, since many runs
  // expect the same text.
  for (const Command& command : commands()) {
    for (const ErrorCase& c : errors) {
      SCOPED_TRACE(command.name + ": " + c.error.describe());
      // A fresh transport for each run keeps the request count below to that run alone.
      ScriptedTransport transport;
      transport.fail(c.error);
      CommandInvocation invocation{.argv = command.words, .record = &tarnwick_test_support::record_of(command.handler), .today = "20240301", .transport = transport};
      const std::string& text = command.detail_form ? c.detail : c.plain;
      EXPECT_EQ(command.handler(invocation), (CommandOutput{"", text + "\n", 1}));
      // One request means that a failure is reported at once and not tried again, not even after a
      // time-out.
      EXPECT_EQ(transport.requests().size(), 1u);
    }
  }
}

}  // namespace
