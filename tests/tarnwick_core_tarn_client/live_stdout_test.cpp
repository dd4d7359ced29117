// The commands that wait show what the user needs before the wait: through the invocation's
// live stdout, once the start request is answered and before any further request, while the
// outcome keeps only the rest. Without a live stdout the outcome holds the whole text; with one,
// the text shown and the outcome's stdout together are that same text.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/live_stdout.h"
#include "waiting_run.h"
#include "support/handler_record.h"

namespace {

namespace network = tarnwick_core_tarn_client::handlers::network;
namespace thinking = tarnwick_core_tarn_client::handlers::thinking;
using tarnwick_core_tarn_client::CommandInvocation;
using tarnwick_core_tarn_client::CommandOutput;
using tarnwick_core_tarn_client::StdoutSink;
using tarnwick_core_tarn_client::ZudevoError;
using namespace tarnwick_test_support;

// Each write with the number of requests the transport had been given when it came.
class CountingStdout final : public StdoutSink {
 public:
  explicit CountingStdout(const ScriptedTransport& transport) : transport_(transport) {}
  // The count is taken at the moment of the write, so 1 means the first request had gone out and
  // the second had not. The view is copied into a string because nothing promises that its
  // characters outlive the call.
  void write(std::string_view text) override { writes.emplace_back(transport_.requests().size(), std::string(text)); }
  std::vector<std::pair<std::size_t, std::string>> writes;

 private:
  // Held by reference, so the transport must outlive the sink; run() declares the WaitingRun that
  // owns it first.
  const ScriptedTransport& transport_;
};

struct LiveRun {
  CommandOutput output;
  std::vector<std::pair<std::size_t, std::string>> writes;
};

// Queues the steps as replies or failures in order, then calls the handler once. Each call builds
// its own WaitingRun, so a live run and a plain run of the same case share no requests or clock.
LiveRun run(WaitingHandler handler, const std::vector<std::string>& argv, const std::vector<Step>& steps,
            bool live) {
  WaitingRun waiting;
  for (const Step& step : steps) {
    if (step.error) {
      waiting.transport.fail(*step.error);
    } else {
      waiting.transport.reply(200, step.body);
    }
  }
  CountingStdout sink(waiting.transport);
  CommandInvocation invocation{.argv = argv, .record = &tarnwick_test_support::record_of(handler), .transport = waiting.transport};
  invocation.fallback_clock = &waiting.clock;
  // Without this the sink stays detached and writes comes back empty, which is the plain run that
  // the live one is measured against.
  if (live) invocation.live_stdout = &sink;
  // Braced initialisers are evaluated left to right, so the handler has returned before its writes
  // are moved out. Separate function arguments would not guarantee that order.
  LiveRun result{handler(invocation), std::move(sink.writes)};
  return result;
}

const std::string kPairStart = R"({"nonce": "n1", "pair_link": "https://pair.test/#AbC", "ca_fingerprint": "ff00"})";
// The text expected from kPairStart: the link appears twice, bare and inside the quoted join
// command, and "ff00" gains a "sha256:" prefix. The nonce is not shown.
const std::string kPairShown =
    "pair-link: https://pair.test/#AbC\nlink this device with:\n  tarn link join --code 'https://pair.test/#AbC'\n"
    "CA fingerprint: sha256:ff00\n\nWaiting for linked system\xE2\x80\xA6\n";
const std::string kPaired = R"({"devices": [{"fingerprint": "sha256:aa", "display_label": "Den", "paired_at": "p"}]})";
const std::string kApprove = "setting up your private network...\ncontinue to approve \xE2\x86\x92 https://a.test\n";
// Adjacent raw literals join into one JSON object, used as the second reply in both confidential
// cases.
const std::string kAttested =
    R"({"active_lane": {"confidential_enabled": true, "confidential_provenance_configured": true,)"
    R"( "confidential_attestation": {"state": "verified", "observed_at": "2025-01-01T00:00:00Z"}}})";

TEST(LiveStdout, WaitingCommandsShowTheirFirstLinesBeforeTheWait) {
  // Used as the first step it leaves nothing to show; used as the second it arrives after the text
  // is already out, so the shown lines must survive the failure.
  const ZudevoError refused{ZudevoError::Transport{"refused"}};
  const struct {
    const char* name;
    WaitingHandler handler;
    std::vector<std::string> argv;
    std::vector<Step> steps;
    std::string shown;  // written after the first request, before the second; empty: nothing
  } cases[] = {
      {"pair, paired", network::pair, {}, {kPairStart, R"({"devices": []})", kPaired}, kPairShown},
      {"pair, baseline fails", network::pair, {}, {kPairStart, refused}, kPairShown},
      {"pair without waiting", network::pair, {"--no-wait"}, {kPairStart}, ""},
      {"pair refused", network::pair, {}, {refused}, ""},
      {"private network",
       network::private_link_setup,
       {},
       {R"({"operation": {"portal_url": "https://a.test"}})", R"({"operation": {"phase": "enabled"}})"},
       kApprove},
      {"private network, poll fails",
       network::private_link_setup,
       {},
       {R"({"operation": {"portal_url": "https://a.test"}})", refused},
       kApprove},
      {"confidential processing",
       thinking::confidential_enable,
       {},
       {R"({"operation": {"portal_url": "https://v.test"}})", kAttested},
       "continue in browser \xE2\x86\x92 https://v.test\n"},
      {"confidential processing without a browser link", thinking::confidential_enable, {}, {"{}", kAttested}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The plain run supplies the expected outcome, so the table needs to spell out only the part
    // shown early and not the final text or exit code.
    const LiveRun whole = run(c.handler, c.argv, c.steps, false);
    const LiveRun live = run(c.handler, c.argv, c.steps, true);
    // With nothing to show early, attaching a sink must change nothing: "pair without waiting"
    // keeps its whole text in the outcome even though a live stdout was there to take it.
    if (c.shown.empty()) {
      EXPECT_TRUE(live.writes.empty());
      EXPECT_EQ(live.output, whole.output);
      continue;
    }
    // An assertion and not an expectation, since the next line indexes writes[0] and would read
    // past the end if nothing had been written.
    ASSERT_EQ(live.writes.size(), 1u);
    EXPECT_EQ(live.writes[0], std::make_pair(std::size_t{1}, c.shown));
    // Joining the two parts catches both a line lost between them and a line printed twice.
    EXPECT_EQ(c.shown + live.output.stdout_text, whole.output.stdout_text);
    EXPECT_EQ(live.output.stderr_text, whole.output.stderr_text);
    EXPECT_EQ(live.output.exit_code, whole.output.exit_code);
  }
}

}  // namespace
