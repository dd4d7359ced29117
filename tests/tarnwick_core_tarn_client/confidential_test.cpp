// Confidential processing against a scripted transport and the shared test clock: enable's
// four outcomes and report, status and disable, and recheck's snapshot, wait and notes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "waiting_run.h"

namespace {

namespace commands = tarnwick_core_tarn_client::handlers::thinking;
using namespace std::chrono_literals;
using tarnwick_core_tarn_client::JsonValue;
using tarnwick_core_tarn_client::ZudevoError;
using namespace tarnwick_test_support;
using Sleeps = std::vector<std::chrono::nanoseconds>;

// Requests are compared as "METHOD path" text. Status, the polls of enable, and both the first
// lookup and the polls of recheck read this one route.
const std::string kProviders = "GET /app/thinking/api/providers";
const std::string kEnable = "POST /app/thinking/api/confidential/enable";
const std::string kRecheck = "POST /app/thinking/api/confidential/recheck";
const std::string kBrowser = R"({"operation": {"portal_url": "https://verify.test/a"}})";
// The escaped bytes are the UTF-8 form of the right arrow, written out so that the expectation
// does not depend on the encoding of the source file.
const std::string kBrowserLine = "continue in browser \xE2\x86\x92 https://verify.test/a\n";
const std::string kRecheckNext = "next: tarn call thinking confidential recheck\n";
// What enable prints when the active lane has none of these members: each line still appears, with
// None as its value.
const std::string kNoneLines =
    "confidential_enabled: None\nconfidential_provenance_configured: None\nattestation_state: None\n"
    "attestation_reason: None\nattestation_observed_at: None\nattestation_expires_at: None\n";

// Wraps ready-made JSON members, given without outer braces, into a providers reply. Nothing is
// escaped, so the caller must pass valid JSON text.
std::string lane(const std::string& members) { return R"({"active_lane": {)" + members + "}}"; }
// operation("starting") gives {"active_lane": {"confidential_operation": {"phase": "starting"}}},
// a lane with no other members.
std::string operation(const std::string& phase) {
  return lane(R"("confidential_operation": {"phase": ")" + phase + R"("})");
}

// A reply that the journal turned down. With a detail, that text is what the commands print; with
// nullopt they fall back to the message, "refused".
ZudevoError refusal(std::string reason, std::optional<std::string> detail) {
  return ZudevoError{
      ZudevoError::Message{.message = "refused", .reason_code = std::move(reason), .detail = std::move(detail), .status = 409}};
}

TEST(ConfidentialEnable, Outcomes) {
  // Mixes value types to pin how they are printed: true becomes True, null becomes None, the
  // number 5 stays 5. The operation is a plain string here instead of an object, and no
  // "operation:" line is expected for it.
  const std::string settled = lane(
      R"("confidential_enabled": true, "confidential_provenance_configured": true,)"
      R"( "confidential_attestation": {"state": "verified", "reason": null, "observed_at": "2025-01-01T00:00:00Z",)"
      R"( "expires_at": 5}, "confidential_operation": "done")");
  const std::string settled_lines =
      "confidential_enabled: True\nconfidential_provenance_configured: True\nattestation_state: verified\n"
      "attestation_reason: None\nattestation_observed_at: 2025-01-01T00:00:00Z\nattestation_expires_at: 5\n";
  const struct {
    std::string name;
    std::vector<std::string> argv;
    // Replies in the order they are used: the first answers the enable request, the rest answer
    // one poll each, so there is one step more than polls.
    std::vector<Step> steps;
    tarnwick_core_tarn_client::CommandOutput expected;
    std::size_t polls;
    // The pauses between polls. The first poll comes at once, so there is one pause fewer than
    // polls: three polls at "--poll-interval 0.5" give two of 500ms, and a wait of 0 seconds still
    // allows one poll with no pause. Without the option the pause is 1s.
    Sleeps sleeps;
  } cases[] = {
      {"swept and configured", {}, {kBrowser, settled}, out(kBrowserLine + settled_lines + kRecheckNext), 1, {}},
      {"swept, configured false",
       {},
       {R"({})", lane(R"("confidential_provenance_configured": "true")")},
       out("confidential_enabled: None\nconfidential_provenance_configured: true\nattestation_state: None\n"
           "attestation_reason: None\nattestation_observed_at: None\nattestation_expires_at: None\n"
           "operation ended without enabling confidential processing; check tarn call thinking confidential status.\n",
           "", 1),
       1,
       {}},
      {"no active lane", {}, {R"({})", R"({"providers": []})"},
       out(kNoneLines +
               "operation ended without enabling confidential processing; check tarn call thinking confidential "
               "status.\n",
           "", 1),
       1, {}},
      {"not verified after polling",
       {"--poll-interval", "0.5"},
       {kBrowser, operation("starting"), lane(R"("confidential_operation": {"guidance": "wait"})"),
        lane(R"("confidential_operation": {"phase": "not_verified", "guidance": "run recheck"})")},
       out(kBrowserLine + kNoneLines + "operation: not_verified\nrun recheck\n" + kRecheckNext),
       3,
       {500ms, 500ms}},
      {"revoked: no last line", {"--wait-seconds=nan"}, {R"({})", operation("revoked")},
       out(kNoneLines + "operation: revoked\n", "", 1), 1, {}},
      {"early access", {}, {R"({})", operation("early_access")}, out(kNoneLines + "operation: early_access\n", "", 1), 1, {}},
      {"repair needed", {}, {R"({})", operation("repair_needed")}, out(kNoneLines + "operation: repair_needed\n", "", 1), 1, {}},
      {"time-out at wait 0",
       {"--wait-seconds", "0"},
       {kBrowser, lane(R"("confidential_operation": {"phase": 3, "guidance": ""})")},
       out(kBrowserLine + kNoneLines +
               "\noperation continues server-side; tarn call thinking confidential status shows its progress.\n",
           "", 1),
       1,
       {}},
      {"a failed poll keeps the browser line",
       {},
       {kBrowser, operation("starting"), Step(ZudevoError{ZudevoError::Transport{"gone"}})},
       out(kBrowserLine, kNotRunningLine, 1),
       2,
       {1s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed poll does not discard what was already printed: the last case expects the browser
    // line next to the error line. Ending as not_verified is expected to succeed, while revoked,
    // early_access and repair_needed end with 1.
    const auto run = run_waiting(commands::confidential_enable, c.argv, c.steps);
    EXPECT_EQ(run->output, c.expected);
    std::vector<std::string> sent = {kEnable};
    // Checks the number of polls through the requests themselves, so a poll too many after a final
    // phase fails here even when the printed text is right.
    sent.insert(sent.end(), c.polls, kProviders);
    EXPECT_EQ(run->sent(), sent);
    EXPECT_EQ(run->clock.sleeps(), c.sleeps);
  }
}

TEST(ConfidentialEnable, Refusals) {
  // Several of these are accepted by strtod, namely "inf", "nan(1)" and "0x10", so the option
  // needs stricter parsing than that. A plain nan is a different matter: the outcomes above pass
  // it to --wait-seconds and expect no error.
  for (const char* value : {"abc", "inf", "nan(1)", "0x10", "++1", ""}) {
    const auto run = run_waiting(commands::confidential_enable, {"--poll-interval", value}, {});
    EXPECT_EQ(run->output, out("", "Error: option requires a floating-point value.\n", 1)) << value;
    // The script is empty and nothing may be sent: the option is checked before the enable request
    // goes out.
    EXPECT_TRUE(run->sent().empty());
  }
  const auto busy = run_waiting(commands::confidential_enable, {}, {Step(refusal("service_busy", "already enabling"))});
  EXPECT_EQ(busy->output, out("", "already enabling\n", 1));
  const auto plain = run_waiting(commands::confidential_enable, {}, {Step(refusal("service_busy", std::nullopt))});
  EXPECT_EQ(plain->output, out("", "refused\n", 1));
}

TEST(ConfidentialStatusAndDisable, Members) {
  const struct {
    std::string reply;
    std::string printed;
  } statuses[] = {
      {R"({"providers": []})",
       "{\n  \"confidential_enabled\": null,\n  \"confidential_provenance_configured\": null,\n"
       "  \"confidential_operation_phase\": null,\n  \"confidential_attestation\": null\n}\n"},
      {lane(R"("confidential_operation": "running", "confidential_enabled": false, "confidential_attestation": {"state": "caf\u00e9"})"),
       "{\n  \"confidential_enabled\": false,\n  \"confidential_provenance_configured\": null,\n"
       "  \"confidential_operation_phase\": null,\n  \"confidential_attestation\": {\n    \"state\": \"caf\\u00e9\"\n  }\n}\n"},
      {operation("starting"),
       "{\n  \"confidential_enabled\": null,\n  \"confidential_provenance_configured\": null,\n"
       "  \"confidential_operation_phase\": \"starting\",\n  \"confidential_attestation\": null\n}\n"},
  };
  for (const auto& c : statuses) {
    // An unknown option is passed on purpose: status must neither complain about it nor change its
    // request.
    const auto run = run_waiting(commands::confidential_status, {"--ignored"}, {Step(c.reply)});
    EXPECT_EQ(run->output, out(c.printed));
    EXPECT_EQ(run->sent(), std::vector<std::string>{kProviders});
  }
  const auto disabled = run_waiting(commands::confidential_disable, {"extra", "words"}, {R"({"ok": true})"});
  // The reply's "ok" is not repeated, so a plain success prints an empty result. The extra words
  // on the command line have no effect either.
  EXPECT_EQ(disabled->output, out("{\n  \"result\": {}\n}\n"));
  EXPECT_EQ(disabled->sent(), std::vector<std::string>{"POST /app/thinking/api/confidential/disable"});
  const auto state = run_waiting(commands::confidential_disable, {}, {Step(refusal("invalid_operation_for_state", "off"))});
  EXPECT_EQ(state->output, out("", "off\n", 1));
}

TEST(ConfidentialRecheck, Waits) {
  const auto attested = [](const std::string& state, const std::string& observed) {
    return lane(R"("confidential_attestation": {"state": ")" + state + R"(", "observed_at": ")" + observed + R"("})");
  };
  // Times are compared as instants, not as text: 10:00 at +02:00 is 08:00 UTC, the same moment as
  // the next value, although the strings differ.
  const std::string before = attested("verified", "2025-01-01T10:00:00+02:00");
  const std::string same = attested("verified", "2025-01-01T08:00:00.000Z");
  // Later than the snapshot by one nanosecond, with a lower-case z. It must count as newer, so
  // neither the ninth decimal nor the small letter may be lost in reading.
  const std::string newer = attested("verified", "2025-01-01T08:00:00.000000001z");
  const std::string verifying = attested("verifying", "2025-01-01T08:00:00Z");
  const std::string no_result_note =
      "no new confidential attestation result was observed within the wait; run tarn call thinking confidential "
      "status.\n";
  // The attestation is inserted as already indented text, which is why the printed samples below
  // indent their members by four spaces and their closing brace by two.
  const auto report = [](const std::string& attestation) {
    return "{\n  \"ok\": true,\n  \"attestation\": " + attestation + "\n}\n";
  };
  const std::string newer_printed =
      "{\n    \"state\": \"verified\",\n    \"observed_at\": \"2025-01-01T08:00:00.000000001z\"\n  }";
  const std::string same_printed = "{\n    \"state\": \"verified\",\n    \"observed_at\": \"2025-01-01T08:00:00.000Z\"\n  }";
  // Each case varies the snapshot taken before the request and the polls after it. A result counts
  // when its time is later than the snapshot's, or when "verified" follows a "verifying" seen
  // during the wait; that is why the 2020 time is accepted there. A state such as "pending" does
  // not end the wait even with a time in 2030.
  const struct {
    std::string name;
    std::vector<Step> steps;  // after the first lookup and the recheck reply {"ok": true}
    std::string before;
    tarnwick_core_tarn_client::CommandOutput expected;
    // Polls are 5 seconds apart and start at once, so a full wait of 15 seconds means four polls
    // and three pauses.
    Sleeps sleeps;
  } cases[] = {
      {"a newer time at the first poll", {newer}, before, out(report(newer_printed)), {}},
      {"the same instant is not newer: polls at 0, 5, 10 and 15 seconds",
       {same, same, same, same},
       before,
       out(report(same_printed) + no_result_note, "", 1),
       {5s, 5s, 5s}},
      {"an unreadable before takes the first readable time",
       {lane(R"("confidential_attestation": {"observed_at": "2025-02-30T00:00:00Z"})"), same},
       attested("verified", "not a time"),
       out(report(same_printed)),
       {5s}},
      {"verifying, then verified",
       {verifying, verifying, attested("verified", "2020-01-01T00:00:00Z")},
       before,
       out(report("{\n    \"state\": \"verified\",\n    \"observed_at\": \"2020-01-01T00:00:00Z\"\n  }")),
       {5s, 5s}},
      {"verifying, then an unknown state until the deadline",
       {verifying, attested("pending", "2030-01-01T00:00:00Z"), attested("pending", "2030-01-01T00:00:00Z"),
        attested("pending", "2030-01-01T00:00:00Z")},
       before,
       out(report("{\n    \"state\": \"pending\",\n    \"observed_at\": \"2030-01-01T00:00:00Z\"\n  }") +
               no_result_note,
           "", 1),
       {5s, 5s, 5s}},
      {"no attestation at all",
       {R"({})", R"({})", R"({})", R"({})"},
       R"({})",
       out("{\n  \"ok\": true,\n  \"attestation\": null\n}\n" + no_result_note, "", 1),
       {5s, 5s, 5s}},
      {"a failed poll",
       {Step(ZudevoError{ZudevoError::ReadResponse{}})},
       before,
       out("", "I couldn't read the journal response.\nrefresh was accepted, but no completed result could be read; "
               "run tarn call thinking confidential status.\n", 1),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of the script is the order of the requests: the snapshot has to be read before the
    // recheck is asked for, or there would be nothing older to compare the polls with.
    std::vector<Step> steps = {Step(c.before), Step(R"({"ok": true})")};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    const auto run = run_waiting(commands::confidential_recheck, {"extra"}, steps);
    EXPECT_EQ(run->output, c.expected);
    std::vector<std::string> sent = {kProviders, kRecheck};
    // One providers request for each further step, so a wait that ends too early or too late shows
    // up here as well as in the pauses.
    sent.insert(sent.end(), c.steps.size(), kProviders);
    EXPECT_EQ(run->sent(), sent);
    EXPECT_EQ(run->clock.sleeps(), c.sleeps);
  }
}

TEST(ConfidentialRecheck, NotStartedOrRefused) {
  // When no refresh starts there is nothing to wait for, so the report falls back to this snapshot
  // and shows its "stale" state.
  const std::string before = lane(R"("confidential_attestation": {"state": "stale"})");
  const struct {
    Step reply;
    tarnwick_core_tarn_client::CommandOutput expected;
  } cases[] = {
      {R"({"ok": false, "error": "no provider", "extra": 1})",
       out("{\n  \"ok\": false,\n  \"attestation\": {\n    \"state\": \"stale\"\n  },\n  \"error\": \"no provider\"\n}\n"
           "refresh was not started; run tarn call thinking confidential status.\n",
           "", 1)},
      {R"({"ok": false})",
       out("{\n  \"ok\": false,\n  \"attestation\": {\n    \"state\": \"stale\"\n  }\n}\n"
           "refresh was not started; run tarn call thinking confidential status.\n",
           "", 1)},
      {Step(refusal("service_busy", "already checking")),
       out("", "already checking\nno accepted refresh to wait for; run tarn call thinking confidential status.\n", 1)},
  };
  for (const auto& c : cases) {
    const auto run = run_waiting(commands::confidential_recheck, {}, {Step(before), c.reply});
    EXPECT_EQ(run->output, c.expected);
    // Just the snapshot and the recheck request: neither "ok": false nor a refusal may be followed
    // by polling.
    EXPECT_EQ(run->sent(), (std::vector<std::string>{kProviders, kRecheck}));
  }
  // If the snapshot itself cannot be read, only the general line is printed. The note about no
  // accepted refresh belongs to a refused recheck request, not to this earlier failure.
  const auto first = run_waiting(commands::confidential_recheck, {}, {Step(ZudevoError{ZudevoError::Transport{"x"}})});
  EXPECT_EQ(first->output, out("", kNotRunningLine, 1));
}

}  // namespace
