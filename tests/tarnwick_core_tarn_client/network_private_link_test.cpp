// The private network's set-up (its options, its polling on the test clock and its outcomes),
// status and disable, and unpair, against a scripted transport.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "waiting_run.h"

namespace {

namespace commands = tarnwick_core_tarn_client::handlers::network;
using namespace std::chrono_literals;
using tarnwick_core_tarn_client::JsonValue;
using tarnwick_core_tarn_client::ZudevoError;
using namespace tarnwick_test_support;
using Sleeps = std::vector<std::chrono::nanoseconds>;

// This line appears once the enable request has succeeded, and stays on stdout even if a later
// poll fails or the wait runs out.
const std::string kSettingUp = "setting up your private network...\n";
const std::string kOn = "your private network is on. your devices can reach home from anywhere.\n";
// It goes to stderr and ends its own line, so guidance or the time-out text follows on a line of
// its own.
const std::string kCouldNotFinish = "couldn't finish setting up your private network.\n";
// Unlike the error for a missing argument, this text does not name the option.
const std::string kNotFloat = "Error: option requires a floating-point value.\n";
const std::string kEnable = "POST /app/network/private-link/enable";
const std::string kPoll = "GET /app/network/api/private-link";
// The link is looked for in the reply to the enable request, and is printed only when it is a
// string: the case with portal_url 5 shows no approval line.
const std::string kApproval = R"({"operation": {"portal_url": "https://approve.test/x"}})";
const std::string kApprovalLine = "continue to approve \xE2\x86\x92 https://approve.test/x\n";
// This phase settles nothing, so the set-up goes on polling until another phase arrives or the
// time is up.
const std::string kRunning = R"({"operation": {"phase": "waiting_for_approval"}})";

// The default body becomes a JSON null; only the unpair cases pass a real one, because that
// command reads details of a partial failure from it.
ZudevoError refusal(std::string reason, std::optional<std::string> detail, JsonValue body = nullptr) {
  return ZudevoError{ZudevoError::Message{.message = "refused",
                                          .reason_code = std::move(reason),
                                          .detail = std::move(detail),
                                          .body = std::move(body),
                                          .status = 409}};
}

// Builds the expected request log of a set-up: one enable, then the given number of status polls,
// so polls(2) holds three entries.
std::vector<std::string> polls(std::size_t count) {
  std::vector<std::string> sent = {kEnable};
  sent.insert(sent.end(), count, kPoll);
  return sent;
}

// The set-up polls at once after enabling and sleeps only between polls, unlike the pairing wait,
// which sleeps first. Each sleep is cut to the time left: with 0.75 s and a wait of 2 s the sleeps
// are 750, 750 and 500 ms, and a fourth poll at the deadline precedes the time-out. Guidance that
// is an empty string still prints an empty line, while guidance of another type prints nothing.
TEST(NetworkPrivateLink, SetupOutcomes) {
  const struct {
    std::string name;
    std::vector<std::string> argv;
    std::vector<Step> steps;
    tarnwick_core_tarn_client::CommandOutput expected;
    // Counts the status polls without the enable request. A wait of 100 s with the default
    // one-second interval gives 101, as there is a poll at both ends.
    std::size_t poll_count;
    // An interval of 0 records no sleep at all, even between two polls.
    Sleeps sleeps;
  } cases[] = {
      {"enabled at the first poll, guidance not shown",
       {},
       {kApproval, R"({"operation": {"phase": "enabled", "guidance": "hidden"}})"},
       out(kSettingUp + kApprovalLine + kOn),
       1,
       {}},
      {"no operation: the status lines",
       {},
       {R"({"operation": {"portal_url": 5}})",
        R"({"posture": "vorn", "state": "enabled", "enrolled": true, "relay_url": ""})"},
       out(kSettingUp + "posture: private network\nstate: enabled\nenrolled: yes\nrelay URL: \n"),
       1,
       {}},
      {"running, then an error with empty guidance",
       {"--poll-interval", "0.25"},
       {R"({})", kRunning, kRunning, R"({"operation": {"phase": "error", "guidance": ""}})"},
       out(kSettingUp, kCouldNotFinish + "\n", 1),
       3,
       {250ms, 250ms}},
      {"revoked without guidance",
       {"--poll-interval=0"},
       {R"({})", kRunning, R"({"operation": {"phase": "revoked", "guidance": 3}})"},
       out(kSettingUp, kCouldNotFinish, 1),
       2,
       {}},
      {"wait 0: one poll, then the time-out",
       {"--wait-seconds", "0"},
       {kApproval, kRunning},
       out(kSettingUp + kApprovalLine, kCouldNotFinish + "timed out waiting for your private network.\n", 1),
       1,
       {}},
      {"a negative wait is 0",
       {"--wait-seconds", "-5"},
       {R"({})", R"({"operation": {"phase": ""}})"},
       out(kSettingUp, kCouldNotFinish + "timed out waiting for your private network.\n", 1),
       1,
       {}},
      {"wait 1e2 with one-second polls",
       {"--wait-seconds=1e2", "extra"},
       {R"({})", kRunning},
       out(kSettingUp, kCouldNotFinish + "timed out waiting for your private network.\n", 1),
       101,
       Sleeps(100, 1s)},
      {"a poll that fails keeps stdout",
       {},
       {kApproval, kRunning, Step(ZudevoError{ZudevoError::Transport{"gone"}})},
       out(kSettingUp + kApprovalLine, kNotRunningLine, 1),
       2,
       {1s}},
      {"an interval of 9e9 seconds lasts until the deadline",
       {"--poll-interval", "9e9", "--wait-seconds", "1"},
       {R"({})", kRunning},
       out(kSettingUp, kCouldNotFinish + "timed out waiting for your private network.\n", 1),
       2,
       {1s}},
      {"an interval longer than the time left lasts until the deadline",
       {"--poll-interval", "0.75", "--wait-seconds", "2"},
       {R"({})", kRunning},
       out(kSettingUp, kCouldNotFinish + "timed out waiting for your private network.\n", 1),
       4,
       {750ms, 750ms, 500ms}},
      {"a longer interval lasts until the deadline",
       {"--poll-interval", "1e10", "--wait-seconds", "1.5"},
       {R"({})", kRunning},
       out(kSettingUp, kCouldNotFinish + "timed out waiting for your private network.\n", 1),
       2,
       {1500ms}},
      {"a longer interval with no wait: one poll, then the time-out",
       {"--poll-interval", "18446744073709549568", "--wait-seconds", "0"},
       {R"({})", kRunning},
       out(kSettingUp, kCouldNotFinish + "timed out waiting for your private network.\n", 1),
       1,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The enable reply takes one step and each poll another, so poll_count + 1 are needed; the
    // case with 101 polls grows from two steps to 102. A copy is made because the case table is
    // const.
    std::vector<Step> steps = c.steps;
    // The last reply repeats for as many polls as the case makes.
    while (steps.size() < c.poll_count + 1) steps.push_back(steps.back());
    const auto run = run_waiting(commands::private_link_setup, c.argv, steps);
    EXPECT_EQ(run->output, c.expected);
    // The exact log shows both that polling went on long enough and that it stopped as soon as the
    // outcome was known.
    EXPECT_EQ(run->sent(), polls(c.poll_count));
    EXPECT_EQ(run->clock.sleeps(), c.sleeps);
  }
}

// Both options must parse before anything is sent. An interval has to stay below 2^64:
// 18446744073709551616 is refused, while 18446744073709549568, the next lower double, is accepted
// in SetupOutcomes. Infinity is refused as an interval though it is a valid wait. A trailing space
// spoils a number, and --wait is not taken as short for --wait-seconds.
TEST(NetworkPrivateLink, SetupRefusals) {
  const struct {
    std::vector<std::string> argv;
    std::string err;
  } cases[] = {
      {{"--wait-seconds", "abc"}, kNotFloat},
      {{"--poll-interval", "inf"}, kNotFloat},
      {{"--poll-interval", "2e19"}, kNotFloat},
      {{"--poll-interval", "18446744073709551616"}, kNotFloat},
      {{"--wait-seconds", "1 "}, kNotFloat},
      {{"--wait-seconds"}, "Error: option --wait-seconds requires an argument.\n"},
      {{"--wait"}, "Error: unknown option --wait.\n"},
  };
  for (const auto& c : cases) {
    const auto run = run_waiting(commands::private_link_setup, c.argv, {});
    EXPECT_EQ(run->output, out("", c.err, 1)) << c.argv.back();
    EXPECT_TRUE(run->sent().empty());
  }
  // The enable request refused: nothing on stdout, the refusal reworded.
  const struct {
    // A state refusal prints its detail. A busy service prints its detail if there is one and a
    // fixed text if not. Another code prints the message, so its detail is not shown.
    ZudevoError error;
    std::string err;
  } refused[] = {
      {refusal("invalid_operation_for_state", "already on"), "already on\n"},
      {refusal("service_busy", std::nullopt), "operation already running\n"},
      {refusal("service_busy", "busy: repairing"), "busy: repairing\n"},
      {refusal("other", "detail"), "refused\n"},
  };
  for (const auto& c : refused) {
    const auto run = run_waiting(commands::private_link_setup, {}, {Step(c.error)});
    EXPECT_EQ(run->output, out("", c.err, 1));
  }
}

TEST(NetworkPrivateLink, InfiniteWaitLastsUntilTheOperationSettles) {
  // The clock is scripted to go from zero to a million hours, which at 3.6e18 ns still fits a
  // signed 64-bit count. A wait of inf must outlast that, and the interval of 0 keeps sleeps out
  // of the run.
  const auto run = run_waiting(commands::private_link_setup, {"--wait-seconds", "inf", "--poll-interval", "0"},
                               {R"({})", kRunning, kRunning, kRunning, R"({"operation": {"phase": "enabled"}})"},
                               [](tarnwick_test::TestClock& clock) { clock.script_monotonic({0s, 1'000'000h}); });
  EXPECT_EQ(run->output, out(kSettingUp + kOn));
  // Three running replies and the final enabled one make four polls.
  EXPECT_EQ(run->sent(), polls(4));
}

TEST(NetworkPrivateLink, Status) {
  const struct {
    std::string reply;
    std::string stdout_text;
  } cases[] = {
      {R"({"posture": "vorn", "state": "enabled", "enrolled": 1, "relay_url": "wss://r.test",)"
       R"( "operation": {"phase": "enabled", "guidance": "all set"}})",
       "posture: private network\nstate: enabled\nenrolled: yes\nrelay URL: wss://r.test\noperation: enabled\nall set\n"},
      {R"({"state": "not_enabled", "relay_url": "wss://r.test", "enrolled": 0.0, "operation": {"phase": 1, "guidance": ""}})",
       "posture: direct\nstate: not enabled\nenrolled: no\n"},
      {R"([])", "posture: direct\nstate: unknown\nenrolled: no\n"},
  };
  for (const auto& c : cases) {
    // The unknown option --x is ignored here, where the set-up and unpair would refuse it.
    const auto run = run_waiting(commands::private_link_status, {"--x"}, {Step(c.reply)});
    EXPECT_EQ(run->output, out(c.stdout_text));
    EXPECT_EQ(run->sent(), std::vector<std::string>{kPoll});
  }
}

// A reply that arrives is not enough: only a status object whose state is not_enabled counts as
// off. A state of enabled, or a status that is a plain string, exits with 1. For
// service_operation_failed the detail "x" is dropped in favour of a fixed text.
TEST(NetworkPrivateLink, Disable) {
  const struct {
    Step reply;
    tarnwick_core_tarn_client::CommandOutput expected;
  } cases[] = {
      {R"({"status": {"state": "not_enabled"}})", out("your private network is off. devices connect directly again.\n")},
      {R"({"status": {"state": "enabled"}})", out("", "your private network needs setting up again.\n", 1)},
      {R"({"status": "not_enabled"})", out("", "your private network needs setting up again.\n", 1)},
      {Step(refusal("service_operation_failed", "x")),
       out("", "couldn't turn off your private network \xE2\x80\x94 it's still on. try again.\n", 1)},
      {Step(refusal("service_busy", std::nullopt)), out("", "operation already running\n", 1)},
      {Step(refusal("invalid_operation_for_state", "already off")), out("", "already off\n", 1)},
  };
  for (const auto& c : cases) {
    // The surplus word "now" changes neither the request nor the output.
    const auto run = run_waiting(commands::private_link_disable, {"now"}, {c.reply});
    EXPECT_EQ(run->output, c.expected);
    EXPECT_EQ(run->sent(), std::vector<std::string>{"POST /app/network/private-link/disable"});
  }
}

// A target starting with exactly "sha256:" is sent as a fingerprint, even with nothing after the
// colon; other spellings such as "SHA256:ab12" or "sha256" are sent as a label. If the device was
// removed but revoking its streams failed, the command prints both the success and the error, and
// exits with 1. That needs failed_operation to be observer_revoke and unpaired to be a string,
// which may be empty; with true or no value the plain refusal is printed.
TEST(NetworkUnpair, TargetsAndReplies) {
  const struct {
    std::vector<std::string> argv;
    // The raw string holds JSON text, so its two backslashes stand for the single one in the
    // argument.
    std::string body;
    Step reply;
    // Only list entries with a non-empty name are printed, so five entries give "den, car". A
    // missing label is shown in quotes with its own quotes and backslashes escaped, while a
    // fingerprint is shown as typed.
    tarnwick_core_tarn_client::CommandOutput expected;
  } cases[] = {
      {{"sha256:ab12"}, R"({"fingerprint":"sha256:ab12"})", R"({})",
       out("Unpaired.\nNo bound observer streams were revoked.\n")},
      {{"SHA256:ab12"}, R"({"device_label":"SHA256:ab12"})", R"({"revoked_observers": "den"})",
       out("Unpaired.\nNo bound observer streams were revoked.\n")},
      {{"sha256", "second"}, R"({"device_label":"sha256"})",
       R"({"revoked_observers": [{"name": "den"}, {"name": ""}, {}, "bare", {"name": "car"}]})",
       out("Unpaired.\nRevoked observer streams: den, car\n")},
      {{"sha256:"}, R"({"fingerprint":"sha256:"})", Step(refusal("paired_device_not_found", std::nullopt)),
       out("", "No paired device with fingerprint sha256:\n", 1)},
      {{"Ann's \\phone"}, R"({"device_label":"Ann's \\phone"})", Step(refusal("paired_device_not_found", "d")),
       out("", "No paired device with label 'Ann\\'s \\\\phone'\n", 1)},
      {{"den"}, R"({"device_label":"den"})", Step(refusal("invalid_operation_for_state", "still pairing")),
       out("", "still pairing\n", 1)},
      {{"den"}, R"({"device_label":"den"})",
       Step(refusal("internal_error", std::nullopt,
                    JsonValue::parse(R"({"failed_operation": "observer_revoke", "unpaired": "sha256:ff",)"
                                     R"( "revoked_observers": [{"name": "den"}, {"name": "car"}]})"))),
       out("Unpaired.\nRevoked observer streams before failure: den, car\n",
           "Error: failed to revoke all bound observer streams.\n", 1)},
      {{"den"}, R"({"device_label":"den"})",
       Step(refusal("internal_error", std::nullopt,
                    JsonValue::parse(R"({"failed_operation": "observer_revoke", "unpaired": ""})"))),
       out("Unpaired.\nNo bound observer streams were revoked before failure.\n",
           "Error: failed to revoke all bound observer streams.\n", 1)},
      {{"den"}, R"({"device_label":"den"})",
       Step(refusal("internal_error", std::nullopt,
                    JsonValue::parse(R"({"failed_operation": "observer_revoke", "unpaired": true})"))),
       out("", "refused\n", 1)},
      {{"den"}, R"({"device_label":"den"})",
       Step(refusal("internal_error", std::nullopt, JsonValue::parse(R"({"failed_operation": "observer_revoke"})"))),
       out("", "refused\n", 1)},
  };
  for (const auto& c : cases) {
    const auto run = run_waiting(commands::unpair, c.argv, {c.reply});
    EXPECT_EQ(run->output, c.expected) << c.argv.front();
    // The second word of {"sha256", "second"} must leave no trace in the body.
    EXPECT_EQ(run->sent(), std::vector<std::string>{"POST /app/network/unpair " + c.body});
  }
  const struct {
    std::vector<std::string> argv;
    std::string err;
  } refused[] = {
      {{}, "Error: missing argument TARGET\n"},
      {{"den", "--force"}, "Error: unknown option --force.\n"},
      {{"--names=den"}, "Error: unknown option --names=den.\n"},
  };
  for (const auto& c : refused) {
    const auto run = run_waiting(commands::unpair, c.argv, {});
    // No label is taken from argv here, because the first case is empty and calling front() on an
    // empty vector is undefined.
    EXPECT_EQ(run->output, out("", c.err, 1));
    EXPECT_TRUE(run->sent().empty());
  }
}

}  // namespace
