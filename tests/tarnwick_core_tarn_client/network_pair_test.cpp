// `tarn call link pair` against a scripted transport and the shared test clock: the printed
// join line, the role and time-out checks, and every way the wait ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/network/conventions.h"
#include "waiting_run.h"
#include "support/handler_record.h"

namespace {

namespace commands = tarnwick_core_tarn_client::handlers::network;
namespace network = tarnwick_core_tarn_client::handlers::network;
using namespace std::chrono_literals;
using tarnwick_core_tarn_client::JsonValue;
using tarnwick_core_tarn_client::ZudevoError;
using namespace tarnwick_test_support;

// The "#" in the link matters: shell_quote does not leave that character bare, so the join line
// prints the code in single quotes. The nonce n1 is the value that the later nonce-status polls
// have to send back.
const std::string kStart = R"({"nonce": "n1", "pair_link": "https://pair.test/#AbC", "ca_fingerprint": "ff00"})";
// This is the output when no device label is given: the join line has no --label and there is no
// Device line. The bare ff00 of the reply gains its sha256: prefix in print.
const std::string kHeader =
    "pair-link: https://pair.test/#AbC\n"
    "link this device with:\n"
    "  tarn link join --code 'https://pair.test/#AbC'\n"
    "CA fingerprint: sha256:ff00\n";
// The leading newline puts an empty line between the header and this one; the three escaped bytes
// are the UTF-8 form of the ellipsis.
const std::string kWaiting = "\nWaiting for linked system\xE2\x80\xA6\n";
const std::string kPairStart = "POST /app/network/pair-start";
const std::string kDevices = "GET /app/network/api/devices";
// In the sent log a query follows the path after a space, just as the JSON body does for a POST.
const std::string kNonce = "GET /app/network/api/pair/nonce-status nonce=n1";

// The message "refused" reaches the output only when the reason code has no wording of its own, so
// the tests can tell a reworded refusal from one passed through.
ZudevoError refusal(std::string reason) {
  return ZudevoError{ZudevoError::Message{.message = "refused", .reason_code = std::move(reason), .status = 400}};
}

// With --no-wait the command ends after its single pair-start request. A repeated --as takes the
// last value, so phone then peer sends peer, and a surplus word is ignored. An empty --as= still
// sends role as "", while leaving the option out drops the key. An empty label suppresses the
// Device line even when a role is given.
TEST(NetworkPair, PrintsTheJoinLineWithoutWaiting) {
  const struct {
    std::vector<std::string> argv;
    std::string start;
    // The device_label key is sent in every case, as an empty string when the option is absent.
    std::string body;
    // The last case shows that a reply lacking the link and the fingerprint still prints the full
    // frame, with empty values, instead of failing.
    std::string out;
  } cases[] = {
      {{"--no-wait"}, kStart, R"({"device_label":""})", kHeader},
      {{"--no-wait", "--device-label", "Ann's phone", "extra"},
       kStart,
       R"({"device_label":"Ann's phone"})",
       "pair-link: https://pair.test/#AbC\nlink this device with:\n"
       "  tarn link join --code 'https://pair.test/#AbC' --label 'Ann'\"'\"'s phone'\n"
       "CA fingerprint: sha256:ff00\nDevice: Ann's phone\n"},
      {{"--no-wait", "--device-label=den-1", "--as", "phone", "--as", "peer"},
       kStart,
       R"({"device_label":"den-1","role":"peer"})",
       "pair-link: https://pair.test/#AbC\nlink this device with:\n"
       "  tarn link join --code 'https://pair.test/#AbC' --label den-1\n"
       "CA fingerprint: sha256:ff00\nDevice: den-1 (peer)\n"},
      {{"--no-wait", "--as", "peer", "--device-label="}, kStart, R"({"device_label":"","role":"peer"})", kHeader},
      {{"--no-wait", "--as="}, kStart, R"({"device_label":"","role":""})", kHeader},
      {{"--no-wait", "--timeout=+30"}, kStart, R"({"device_label":""})", kHeader},
      {{"--no-wait"},
       R"({"nonce": 5})",
       R"({"device_label":""})",
       "pair-link: \nlink this device with:\n  tarn link join --code ''\nCA fingerprint: sha256:\n"},
  };
  for (const auto& c : cases) {
    const auto run = run_waiting(commands::pair, c.argv, {Step(c.start)});
    EXPECT_EQ(run->output, out(c.out)) << c.argv.back();
    EXPECT_EQ(run->sent(), std::vector<std::string>{kPairStart + " " + c.body});
    // Even the case that also passes --timeout=+30 must not touch the clock, because --no-wait
    // wins over the time-out.
    EXPECT_TRUE(run->clock.sleeps().empty());
  }
}

// The role is checked before the time-out: with both wrong ("x" and "Peer") only the role error
// appears. Role names are case-sensitive, and a bad role exits with 2 where a bad option exits
// with 1. The value 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold,
// and gets the same error as text.
TEST(NetworkPair, RefusalsBeforeAnyRequest) {
  const struct {
    std::vector<std::string> argv;
    tarnwick_core_tarn_client::CommandOutput expected;
  } cases[] = {
      {{"--as", "laptop"}, out("", "invalid role; expected one of: phone, observer, peer\n", 2)},
      {{"--timeout", "x", "--as", "Peer"}, out("", "invalid role; expected one of: phone, observer, peer\n", 2)},
      {{"--timeout", "1.5"}, out("", "Error: option --timeout requires an integer.\n", 1)},
      {{"--timeout", ""}, out("", "Error: option --timeout requires an integer.\n", 1)},
      {{"--timeout", "-"}, out("", "Error: option --timeout requires an integer.\n", 1)},
      {{"--timeout", "9223372036854775808"}, out("", "Error: option --timeout requires an integer.\n", 1)},
      {{"--timeout"}, out("", "Error: option --timeout requires an argument.\n", 1)},
      {{"--no-wait=1"}, out("", "Error: unknown option --no-wait=1.\n", 1)},
  };
  for (const auto& c : cases) {
    const auto run = run_waiting(commands::pair, c.argv, {});
    EXPECT_EQ(run->output, c.expected) << c.argv.front();
    // Options are judged before pair-start goes out, so a mistyped command never begins a pairing.
    EXPECT_TRUE(run->sent().empty());
  }
}

// The code pairing_request_invalid is replaced by advice to the user, while another code prints
// the error's own message. Stdout stays empty in both runs because the header is built from the
// start reply, which never came.
TEST(NetworkPair, StartRefused) {
  const auto invalid = run_waiting(commands::pair, {}, {Step(refusal("pairing_request_invalid"))});
  EXPECT_EQ(invalid->output,
            out("",
                "can't start pairing \xE2\x80\x94 your journal isn't reachable on a network address yet. turn on your "
                "private network to pair from anywhere, or connect this device to your home network.\n",
                1));
  const auto other = run_waiting(commands::pair, {"--no-wait"}, {Step(refusal("other"))});
  EXPECT_EQ(other->output, out("", "refused\n", 1));
}

// After pair-start and a baseline device list, each pass sleeps one second, reads the list again
// and compares it with the baseline. Only if nothing is new does it ask for the nonce status. A
// new device or a used nonce ends the wait with exit code 0; a failed request ends it with 1 and
// keeps the lines already due on stdout.
TEST(NetworkPair, WaitsForTheDeviceList) {
  const std::string baseline = R"({"devices": [{"fingerprint": "a"}, {"fingerprint": "b", "role": "peer"}]})";
  const std::string unchanged = baseline;
  // Device b has gone and c has come, so the list is still two long: a new device is found by its
  // fingerprint, not by a change in the count. The empty display_label makes the output fall back
  // to device_label.
  const std::string one_new =
      R"({"devices": [{"fingerprint": "a"}, {"fingerprint": "c", "display_label": "", "device_label": "Den",)"
      R"( "role": "peer", "paired_at": "2025-01-01T00:00:00Z"}]})";
  // Both x and y are new, one on each side of the known a, and the later entry y is reported. Its
  // paired_at is a number, not a string, so it prints as empty.
  const std::string two_new =
      R"({"devices": [{"fingerprint": "x", "display_label": "First"}, {"fingerprint": "a"},)"
      R"( {"fingerprint": "y", "display_label": "Second", "paired_at": 7}]})";
  const ZudevoError down{ZudevoError::Transport{"refused"}};
  const struct {
    std::string name;
    std::vector<std::string> argv;
    std::vector<Step> steps;
    std::string tail;  // after the header and the waiting line
    std::string err;
    int code;
    std::vector<std::string> polls;  // after pair-start and the baseline
  } cases[] = {
      {"new device at the first poll",
       {},
       {kStart, baseline, one_new},
       "Paired: Den (peer)\n  fingerprint: c\n  paired_at:   2025-01-01T00:00:00Z\n",
       "",
       0,
       {kDevices}},
      {"two new devices: the last is reported",
       {"--timeout=+30"},
       {kStart, baseline, two_new},
       "Paired: Second\n  fingerprint: y\n  paired_at:   \n",
       "",
       0,
       {kDevices}},
      {"a used nonce only counts as JSON true",
       {},
       {kStart, baseline, unchanged, R"({"used": "true"})", unchanged, R"({"used": true})"},
       "Pair request completed; device should appear in `tarn call link list`.\n",
       "",
       0,
       {kDevices, kNonce, kDevices, kNonce}},
      {"a device without a fingerprint is new only against a baseline that has them all",
       {},
       {kStart, R"({"devices": [{"fingerprint": "a"}]})", R"({"devices": [{"role": "observer"}]})"},
       "Paired: \n  fingerprint: \n  paired_at:   \n",
       "",
       0,
       {kDevices}},
      {"baseline fails", {}, {kStart, Step(down)}, "", kNotRunningLine, 1, {}},
      {"device poll fails", {}, {kStart, baseline, Step(down)}, "", kNotRunningLine, 1, {kDevices}},
      {"nonce poll fails", {}, {kStart, baseline, unchanged, Step(down)}, "", kNotRunningLine, 1, {kDevices, kNonce}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = run_waiting(commands::pair, c.argv, c.steps);
    EXPECT_EQ(run->output, out(kHeader + kWaiting + c.tail, c.err, c.code));
    std::vector<std::string> sent = {kPairStart + R"( {"device_label":""})", kDevices};
    sent.insert(sent.end(), c.polls.begin(), c.polls.end());
    EXPECT_EQ(run->sent(), sent);
    // A pass makes two polls unless the device list ends it, hence the rounding up: one poll gives
    // (1 + 1) / 2 = 1 sleep, two give 3 / 2 = 1 and four give 5 / 2 = 2. With no polls the
    // baseline itself failed, before the first sleep.
    EXPECT_EQ(run->clock.sleeps(), std::vector<std::chrono::nanoseconds>(c.polls.empty() ? 0 : (c.polls.size() + 1) / 2, 1s));
  }
}

// Expiry is reported on stdout with exit code 2, which sets it apart from a failed request (1) and
// a completed pairing (0).
TEST(NetworkPair, PairCodeExpires) {
  const std::string none = R"({"devices": []})";
  const std::string unused = R"({"used": false})";
  // A time-out of 0 or below: the expiry follows the baseline without any sleep or poll.
  for (const char* timeout : {"0", "-5"}) {
    const auto run = run_waiting(commands::pair, {"--timeout", timeout}, {kStart, none});
    EXPECT_EQ(run->output, out(kHeader + kWaiting + "Timed out. Pair code expired.\n", "", 2));
    // The two requests are pair-start and the baseline.
    EXPECT_EQ(run->sent().size(), 2u);
    EXPECT_TRUE(run->clock.sleeps().empty());
  }
  // Two seconds: two passes of one sleep, one device list and one nonce status each.
  const auto run = run_waiting(commands::pair, {"--timeout", "2"}, {kStart, none, none, unused, none, unused});
  EXPECT_EQ(run->output, out(kHeader + kWaiting + "Timed out. Pair code expired.\n", "", 2));
  EXPECT_EQ(run->sent(), (std::vector<std::string>{kPairStart + R"( {"device_label":""})", kDevices, kDevices, kNonce,
                                                   kDevices, kNonce}));
  // The second sleep reaches the two-second limit, yet its pass still makes both polls before the
  // wait is given up.
  EXPECT_EQ(run->clock.sleeps(), (std::vector<std::chrono::nanoseconds>{1s, 1s}));
}

TEST(NetworkPair, WaitsOnTheInvocationsOwnClockBeforeTheFallback) {
  ScriptedTransport transport;
  for (const char* reply : {kStart.c_str(), R"({"devices": []})", R"({"devices": []})", R"({"used": false})"}) {
    transport.reply(200, reply);
  }
  tarnwick_test::TestClock own;
  tarnwick_test::TestClock fallback;
  tarnwick_core_tarn_client::CommandInvocation invocation{.argv = {"--timeout", "1"}, .record = &tarnwick_test_support::record_of(&commands::pair), .transport = transport};
  // Both clocks are set, so a wait on the wrong one would show up as a sleep recorded by fallback.
  invocation.clock = &own;
  invocation.fallback_clock = &fallback;
  // Exit code 2 shows that the wait ran to its expiry, so the one-second sleep checked next
  // belongs to a full pass.
  EXPECT_EQ(commands::pair(invocation).exit_code, 2);
  EXPECT_EQ(own.sleeps(), std::vector<std::chrono::nanoseconds>{1s});
  EXPECT_TRUE(fallback.sleeps().empty());
}

// A word made only of the listed plain characters stays as it is. An empty word needs quotes or
// the shell would drop the argument, and "#" needs them because it can start a comment. A single
// quote cannot stand inside single quotes, so it closes them, adds the quote in double quotes and
// opens them again.
TEST(NetworkPair, ShellQuote) {
  const struct {
    std::string word;
    std::string quoted;
  } cases[] = {
      {"abc-XYZ_09%+,./:=@", "abc-XYZ_09%+,./:=@"},
      {"", "''"},
      {"Ann's phone", "'Ann'\"'\"'s phone'"},
      {"a b", "'a b'"},
      {"#", "'#'"},
      {"caf\xC3\xA9", "'caf\xC3\xA9'"},
  };
  for (const auto& c : cases) EXPECT_EQ(network::shell_quote(c.word), c.quoted);
}

TEST(NetworkPair, StateRefusalDetail) {
  const auto message = [](std::string reason, std::optional<std::string> detail) {
    return ZudevoError{ZudevoError::Message{.message = "no",
                                            .reason_code = std::move(reason),
                                            .detail = std::move(detail),
                                            .body = JsonValue{{"error", "no"}},
                                            .status = 409}};
  };
  // For this reason code the detail becomes the message, and the reason code, detail and status
  // are kept.
  const auto reworded = network::state_refusal_detail(message("invalid_operation_for_state", "turn it on first"));
  const auto* text = reworded.get_if<ZudevoError::Message>();
  // An assertion that stops the test is needed here, since the lines below dereference the
  // pointer.
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->message, "turn it on first");
  EXPECT_EQ(text->reason_code, "invalid_operation_for_state");
  EXPECT_EQ(text->detail, "turn it on first");
  // The reworded error loses the body that the original carried.
  EXPECT_TRUE(text->body.is_null());
  EXPECT_EQ(text->status, 409);
  // Three ways to be left alone: the right code without a detail, a detail under another code, and
  // an error that is not a Message at all.
  for (const ZudevoError& unchanged : {message("invalid_operation_for_state", std::nullopt), message("other", "d"),
                                       ZudevoError{ZudevoError::Timeout{"t"}}}) {
    EXPECT_EQ(network::state_refusal_detail(unchanged), unchanged);
  }
}

}  // namespace
