// The commands that wait, end to end with stdout on a pipe: the lines the user needs (the pair
// link and join line, the approval and browser links) can be read while the command still
// waits, and the complete stdout and exit code are those of a run that shows nothing early.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call_exchange.h"
#include "support/live_process.h"

namespace tarnwick_tarn_test {
namespace {

using namespace std::chrono_literals;

const std::string kProviders = "/app/thinking/api/providers";
const std::string kPairShown =
    "pair-link: https://pair.test/#AbC\nlink this device with:\n  tarn link join --code 'https://pair.test/#AbC'\n"
    "CA fingerprint: sha256:ff00\n\nWaiting for linked system\xE2\x80\xA6\n";
const std::string kApprove = "setting up your private network...\ncontinue to approve \xE2\x86\x92 https://a.test\n";
const std::string kBrowser = "continue in browser \xE2\x86\x92 https://v.test\n";

struct Route {
  std::string method;
  std::string path;
  std::string body;
};

struct WaitingCase {
  std::vector<std::string> args;  // after "call"
  std::vector<Route> waiting;     // the replies that keep the command waiting
  std::string shown;              // readable while it waits
  std::vector<Route> settling;    // the replies that end the wait
  std::string out;                // the complete stdout
  int code = 0;
};

void serve(tarnwick_test::FakeJournalServer& server, const std::vector<Route>& routes) {
  for (const Route& route : routes) server.on(route.method, route.path, json_reply(route.body));
}

TEST(WaitingOutput, LinksAreReadableWhileTheCommandWaits) {
  const std::string attested =
      R"({"active_lane": {"confidential_enabled": true, "confidential_provenance_configured": true,)"
      R"( "confidential_attestation": {"state": "verified", "observed_at": "2025-01-01T00:00:00Z"}}})";
  const WaitingCase cases[] = {
      {.args = {"link", "pair"},
       .waiting = {{"POST", "/app/network/pair-start",
                    R"({"nonce": "n 1", "pair_link": "https://pair.test/#AbC", "ca_fingerprint": "ff00"})"},
                   {"GET", "/app/network/api/devices", R"({"devices": []})"},
                   {"GET", "/app/network/api/pair/nonce-status", R"({"used": false})"}},
       .shown = kPairShown,
       .settling = {{"GET", "/app/network/api/pair/nonce-status", R"({"used": true})"}},
       .out = kPairShown + "Pair request completed; device should appear in `tarn call link list`.\n"},
      {.args = {"link", "private-link", "setup", "--poll-interval", "0.05"},
       .waiting = {{"POST", "/app/network/private-link/enable", R"({"operation": {"portal_url": "https://a.test"}})"},
                   {"GET", "/app/network/api/private-link", R"({"operation": {"phase": "approving"}})"}},
       .shown = kApprove,
       .settling = {{"GET", "/app/network/api/private-link", R"({"operation": {"phase": "error", "guidance": "g"}})"}},
       .out = kApprove,
       .code = 1},
      {.args = {"thinking", "confidential", "enable", "--poll-interval", "0.05"},
       .waiting = {{"POST", "/app/thinking/api/confidential/enable", R"({"operation": {"portal_url": "https://v.test"}})"},
                   {"GET", kProviders, R"({"active_lane": {"confidential_operation": {"phase": "starting"}}})"}},
       .shown = kBrowser,
       .settling = {{"GET", kProviders, attested}},
       .out = kBrowser +
              "confidential_enabled: True\nconfidential_provenance_configured: True\nattestation_state: verified\n"
              "attestation_reason: None\nattestation_observed_at: 2025-01-01T00:00:00Z\n"
              "attestation_expires_at: None\nnext: tarn call thinking confidential recheck\n"},
  };
  for (const WaitingCase& c : cases) {
    SCOPED_TRACE(c.args[1]);
    TarnHome home;
    tarnwick_test::FakeJournalServer server;
    server.write_port_file(home.journal);
    serve(server, c.waiting);
    std::vector<std::string> args = {"__tarnwick_identity=tarn", "call"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto process = tarnwick_test::start_tarnwick({.args = args, .env = home.env()});
    ASSERT_TRUE(process->wait_out(c.shown, 30s)) << process->out();
    EXPECT_EQ(process->wait_exit(0ms), std::nullopt);  // still waiting
    EXPECT_EQ(process->out(), c.shown);
    serve(server, c.settling);
    EXPECT_EQ(process->wait_exit(60s), c.code);
    EXPECT_EQ(process->out(), c.out);
  }
}

// The pair details are out before the first look at the device list: here that look never
// gets an answer, and they can be read all the same.
TEST(WaitingOutput, PairDetailsComeBeforeTheDeviceListIsAskedFor) {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  server.on("POST", "/app/network/pair-start",
            json_reply(R"({"nonce": "n 1", "pair_link": "https://pair.test/#AbC", "ca_fingerprint": "ff00"})"));
  tarnwick_test::Reply hang;
  hang.fault = tarnwick_test::Reply::Fault::Hang;
  server.on("GET", "/app/network/api/devices", hang);
  auto process = tarnwick_test::start_tarnwick({.args = {"__tarnwick_identity=tarn", "call", "link", "pair"}, .env = home.env()});
  ASSERT_TRUE(process->wait_out(kPairShown, 30s)) << process->out();
  ASSERT_TRUE(server.wait_for_requests(2));
  EXPECT_EQ(server.requests().back().path, "/app/network/api/devices");
  EXPECT_EQ(process->wait_exit(0ms), std::nullopt);
}

// `tarn call link pair | head -n 1`: the reader takes the pair link and goes; the line the command
// writes once pairing ends meets a closed pipe, and the exit code is still the outcome's (0 once
// paired, 2 at the time-out), not a failure.
TEST(WaitingOutput, AReaderThatLeavesEarlyKeepsTheOutcome) {
  const std::string first_line = "pair-link: https://pair.test/#AbC\n";
  const struct {
    std::vector<std::string> words;
    bool settles;
    int code;
  } cases[] = {{{"call", "link", "pair"}, true, 0}, {{"call", "link", "pair", "--timeout", "5"}, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TarnHome home;
    tarnwick_test::FakeJournalServer server;
    server.write_port_file(home.journal);
    serve(server, {{"POST", "/app/network/pair-start",
                    R"({"nonce": "n 1", "pair_link": "https://pair.test/#AbC", "ca_fingerprint": "ff00"})"},
                   {"GET", "/app/network/api/devices", R"({"devices": []})"},
                   {"GET", "/app/network/api/pair/nonce-status", R"({"used": false})"}});
    // The group closes its end of the pipe once `head` has gone, then says so.
    std::vector<std::string> args = {
        "-c",
        R"("$0" __tarnwick_identity=tarn "$@" | { head -n 1; exec 0<&-; echo closed; }; echo "exit ${PIPESTATUS[0]}")",
        tarnwick_test::tarnwick_binary()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto process = std::make_unique<tarnwick_test::LiveProcess>(
        "/bin/bash", tarnwick_test::with_tarnwick_env({.args = std::move(args), .env = home.env()}));
    ASSERT_TRUE(process->wait_out(first_line + "closed\n", 30s)) << process->out();
    if (c.settles) serve(server, {{"GET", "/app/network/api/pair/nonce-status", R"({"used": true})"}});
    EXPECT_EQ(process->wait_exit(60s), 0);
    EXPECT_EQ(process->out(), first_line + "closed\nexit " + std::to_string(c.code) + "\n");
    EXPECT_EQ(process->err(), "");
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
