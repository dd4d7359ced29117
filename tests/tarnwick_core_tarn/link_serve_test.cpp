// `tarn link serve` through the real binary: the start-up line on a pipe, the gateway's status
// route, the end on SIGINT or SIGTERM, and the failures it reports before serving. Bundles are
// written straight into a temporary HOME; relays are loopback test relays or left out (--direct).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <future>
#include <thread>
#include <tuple>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fake_home.h"
#include "support/live_process.h"
#include "support/observer_bundle.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"
#include "support/test_tokens.h"
#include "link_serve_rig.h"
#include "tarn_home.h"
#include "tarnwick_core_tarn_client/io_error.h"

namespace tarnwick_tarn_test {
namespace {

namespace asio = boost::asio;
namespace certs = tarnwick_test::certs;
using namespace std::chrono_literals;

// Goes through curl, so the status is read the way a local client reads it. The third argument of
// parse turns exceptions off: a body that is not JSON comes back as a discarded value instead of a
// parse error thrown here.
nlohmann::json status_of(std::uint16_t port) {
  const auto answer = curl(port, "/_tarnwick/link/status");
  EXPECT_EQ(answer.exit_code, 0) << answer.err;
  return nlohmann::json::parse(answer.out, nullptr, false);
}

// Ends the gateway with `sig` and checks that it goes at once, quietly, with exit 0.
void expect_quiet_end(tarnwick_test::LiveProcess& serving, int sig, const std::string& startup) {
  serving.signal(sig);
  EXPECT_EQ(serving.wait_exit(10s), std::optional<int>(0)) << strsignal(sig);  // at once, with room for a busy host
  // Compared only after the exit, so anything written while shutting down counts too: the start-up
  // line must be the whole of stdout and stderr must be empty.
  EXPECT_EQ(serving.out(), startup);
  EXPECT_EQ(serving.err(), "");
}

// Each signal gets its own rig and gateway, since the first gateway is gone once its signal has
// been handled.
TEST(TarnLinkServe, StartsServesItsStatusAndEndsOnEitherSignal) {
  for (const int sig : {SIGINT, SIGTERM}) {
    ServeRig rig;
    auto serving = rig.start({"--direct"});
    ASSERT_TRUE(serving->wait_out(rig.startup_line(), 20s)) << serving->err();
    EXPECT_EQ(serving->out(), rig.startup_line());

    // No request has gone through yet, so these are the values before any dial: no failure, no
    // connection time and no retry planned.
    const auto fresh = status_of(rig.port);
    EXPECT_EQ(fresh["state"], "disconnected") << fresh;
    EXPECT_EQ(fresh["health"], "unhealthy");
    EXPECT_EQ(fresh["manager_alive"], true);
    EXPECT_EQ(fresh["reconnect_count"], 0);
    EXPECT_TRUE(fresh["last_failure"].is_null());
    EXPECT_TRUE(fresh["last_connected_at"].is_null());
    EXPECT_TRUE(fresh["next_retry_at"].is_null());

    // Without endpoints or relay every dial fails at once, and the status says so.
    (void)curl(rig.port, "/app/api/x");
    const auto after = status_of(rig.port);
    // Exactly 1: the one request for /app/api/x made one failed dial, and the status queries
    // before and after it added none.
    EXPECT_EQ(after["reconnect_count"], 1) << after;
    EXPECT_EQ(after["last_failure"]["reason"], "no-endpoint");
    EXPECT_EQ(after["last_failure"]["detail"], "no journal endpoint is available");
    EXPECT_EQ(after["state"], "disconnected");

    expect_quiet_end(*serving, sig, rig.startup_line());
  }
}

// Runs the same request over each road on its own and expects the home to see the same target and
// headers both times.
TEST(TarnLinkServe, RequestsReachTheHomeWithTheObserversHeaders) {
  tarnwick_test::FakeHome fake;
  tarnwick_test::TestRelay relay;
  // Scripted before the gateway starts, because enrolment comes before serving; without this
  // answer the relay road would not get as far as its start-up line.
  relay.script_control("/enroll/device",
                       tarnwick_test::json_reply(200, R"({"device_token":")" +
                                                          tarnwick_test::tokens::token_with_times(1, 4'000'000'000) +
                                                          R"("})"));
  // The relay pipes a dial to the fake home's TLS port, so both roads end at the same home.
  relay.set_dial({.pipe_port = fake.tls_port()});
  struct Road {
    const char* name;
    std::vector<std::pair<std::string, std::uint16_t>> endpoints;
    std::vector<std::string> words;
  };
  // Each road shuts out the other: the LAN entry has an endpoint but runs with --direct, the relay
  // entry has a relay URL but an empty endpoint list. An answer therefore proves that the road
  // under test carried it.
  const Road roads[] = {
      {"LAN", {{"127.0.0.1", fake.tls_port()}}, {"--direct"}},
      {"relay", {}, {"--relay-url", relay.base_url()}},
  };
  for (const auto& road : roads) {
    // The fake home outlives the loop and keeps its list, so the count is relative: the LAN road
    // takes it from 0 to 1, the relay road from 1 to 2.
    const auto seen_before = fake.requests().size();
    ServeRig rig(fake, road.endpoints);
    auto serving = rig.start(road.words);
    ASSERT_TRUE(serving->wait_out(rig.startup_line(), 20s)) << serving->err();
    // Serving alone opens no carrier; the request below is what brings it up.
    EXPECT_EQ(status_of(rig.port)["state"], "disconnected") << road.name;

    const auto answer = curl(rig.port, "/app/api/x?y=1");
    EXPECT_EQ(answer.out, "ok") << road.name << answer.err;
    const auto requests = fake.requests();
    // Fatal, because back() on an empty list below would be undefined.
    ASSERT_EQ(requests.size(), seen_before + 1) << road.name;
    const auto& request = requests.back();
    EXPECT_EQ(request.target, "/app/api/x?y=1") << road.name;
    EXPECT_EQ(header_of(request, "x-tarnwick-observer"), std::optional<std::string>("desk")) << road.name;
    EXPECT_EQ(header_of(request, "x-tarnwick-protocol-version"), std::optional<std::string>("2")) << road.name;

    const auto after = status_of(rig.port);
    EXPECT_EQ(after["state"], "connected") << after;
    EXPECT_EQ(after["health"], "healthy") << after;
    EXPECT_TRUE(after["last_connected_at"].is_number()) << after;
    EXPECT_GE(after["connected_age_seconds"].get<double>(), 0.0) << after;
    // A first dial that succeeds is not counted, unlike the failed one in the test above, which
    // gives 1.
    EXPECT_EQ(after["reconnect_count"], 0) << after;
    expect_quiet_end(*serving, SIGINT, rig.startup_line());
  }
}

TEST(TarnLinkServe, EnrolsWithTheRelayBeforeServing) {
  tarnwick_test::TestRelay relay;
  const std::string token = tarnwick_test::tokens::token_with_times(1, 4'000'000'000);
  relay.script_control("/enroll/device", tarnwick_test::json_reply(200, R"({"device_token":")" + token + R"("})"));
  // One rig serves both starts, so its `starts` adds up over the loop and can be compared with the
  // relay's total.
  ServeRig rig;
  // From the option, and from the environment with the option absent.
  for (const bool from_env : {false, true}) {
    // The environment value carries blanks around it and a slash at its end, the option only the
    // slash. Both must still give the request line checked below, with a single slash before
    // "enroll".
    auto serving = from_env ? rig.start({}, {{"TARN_LINK_RELAY_URL", fmt::format(" {}/ ", relay.base_url())}})
                            : rig.start({"--relay-url", relay.base_url() + "/"});
    ASSERT_TRUE(serving->wait_out(rig.startup_line(), 20s)) << serving->err();
    EXPECT_EQ(status_of(rig.port)["state"], "disconnected");
    expect_quiet_end(*serving, SIGTERM, rig.startup_line());
  }
  // One enrolment per start, before the port is bound.
  const auto requests = relay.control_requests();
  // Compared with `starts` rather than 2: a gateway that lost its port to another program had
  // already enrolled before it tried to bind, and start() then launched one more.
  ASSERT_EQ(requests.size(), rig.starts);
  for (const auto& request : requests) {
    EXPECT_TRUE(request.starts_with("POST /enroll/device HTTP/1.1\r\n")) << request;
    EXPECT_TRUE(request.ends_with(R"({"instance_id":"inst-1","home_attestation":"attestation.jwt"})")) << request;
  }
}

// Accepts TCP connections on loopback and never says a word.
class SilentEndpoint {
 public:
  // The first accept is queued before the thread starts, because run() returns at once when the
  // context has no work.
  SilentEndpoint() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  // The thread must be joined before the members go: it uses them, and destroying a joinable
  // std::thread ends the process.
  ~SilentEndpoint() {
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // Polls the counter every 10 ms until the timeout. A connection accepted before the call counts
  // as well, so the order of dial and wait does not matter.
  bool wait_connection(std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (accepted_.load() == 0) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

 private:
  // Queues itself again after each connection, which also keeps run() busy. An error ends the
  // chain.
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, asio::ip::tcp::socket socket) {
      if (ec) return;
      // Kept open on purpose: a socket dropped here would close, and the peer would see an end of
      // stream instead of silence.
      held_.push_back(std::move(socket));
      ++accepted_;
      accept();
    });
  }

  // Declared first so that it is destroyed last; the acceptor and the held sockets depend on it.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::vector<asio::ip::tcp::socket> held_;
  // Written by the io thread and read by the test thread, hence atomic; `held_` is touched by the
  // io thread alone while that runs.
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

TEST(TarnLinkServe, EndsAtOnceInTheMiddleOfADial) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SilentEndpoint silent;
    ServeRig rig({{"127.0.0.1", silent.port()}});
    auto serving = rig.start({"--direct"});
    ASSERT_TRUE(serving->wait_out(rig.startup_line(), 20s)) << serving->err();
    // The request waits on the dial, whose TLS handshake the endpoint never answers.
    auto waiting = std::async(std::launch::async, [&] { return curl(rig.port, "/app/api/x"); });
    // The signal must land during the dial, so the test first waits until the endpoint has
    // accepted the TCP connection.
    ASSERT_TRUE(silent.wait_connection(10s));
    expect_quiet_end(*serving, sig, rig.startup_line());
    (void)waiting.get();
  }
}

TEST(TarnLinkServe, FailuresBeforeServing) {
  ServeRig rig;
  tarnwick_test::TestRelay relay;
  relay.script_control("/enroll/device", tarnwick_test::json_reply(403, R"({"error":"attestation expired"})"));
  // A port the test holds from the start, not one picked and then bound: nobody can take it between.
  asio::io_context io;
  asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
  // The failures below use run() and not start(), which would answer a taken port by picking
  // another.
  rig.port = taken.local_endpoint().port();

  const auto in_use = rig.run({"--direct"});
  EXPECT_EQ(in_use.out, "");
  EXPECT_EQ(in_use.err, port_in_use_text(rig.port));
  EXPECT_EQ(in_use.exit_code, 1);

  // The port is still taken, yet the relay's refusal is what gets reported: enrolment comes before
  // the bind.
  const auto refused = rig.run({"--relay-url", relay.base_url()});
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "Relay enrollment was rejected with HTTP 403. Re-run tarn link join if the bundle attestation is stale.\n");
  EXPECT_EQ(refused.exit_code, 1);
  // One request over both runs: --direct never asked the relay, and a refused enrolment is not
  // tried again.
  EXPECT_EQ(relay.control_requests().size(), 1u);
}

// The gateway with standard output open for reading only (every write to it fails): its wait
// status and its stderr.
std::pair<int, std::string> serve_with_unwritable_stdout(const ServeRig& rig) {
  // Arguments and environment are prepared before the fork, so that the child does not have to
  // build them between fork and exec.
  const auto launch = tarnwick_test::with_tarnwick_env({.args = rig.args({"--direct"}), .env = rig.env()});
  tarnwick_test::ExecVectors exec(tarnwick_test::tarnwick_binary(), launch);
  int err_pipe[2];
  // Close-on-exec drops both pipe ends in the gateway, while the copy dup2 makes as descriptor 2
  // stays open. The read below thus ends when the gateway's stderr closes.
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return {-1, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid < 0) return {-1, "fork failed"};
  if (pid == 0) {
    // Writing to a descriptor opened read-only fails with EBADF, the error the caller expects in
    // the message.
    const int read_only = ::open("/dev/null", O_RDONLY);
    ::dup2(read_only, 0);
    ::dup2(read_only, 1);
    ::dup2(err_pipe[1], 2);
    ::execve(tarnwick_test::tarnwick_binary().c_str(), exec.argv(), exec.envp());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  std::string err;
  char buffer[4096];
  // Stderr is drained before waitpid, so a full pipe cannot block the child. Zero is the end of
  // the stream; an interrupted read is repeated.
  for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {status, err};
}

TEST(TarnLinkServe, AnUnwritableStdoutEndsItBeforeServing) {
  ServeRig rig;
  // The gateway binds its port before it writes: another program may take the port first.
  auto [status, err] = serve_with_unwritable_stdout(rig);
  // Counts from 1 because one run is already done: with 5 attempts allowed, at most 4 more follow.
  for (int attempt = 1; attempt < kPortAttempts && err == port_in_use_text(rig.port); ++attempt) {
    rig.port = free_port();
    std::tie(status, err) = serve_with_unwritable_stdout(rig);
  }
  // Fatal, because WEXITSTATUS means something only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 75);
  EXPECT_EQ(err, "native tarn resident startup flush failed: " +
                     tarnwick_core_tarn_client::IoError{EBADF}.describe() + "\n");
}

TEST(TarnLinkServe, RunsWithoutAJournal) {
  ServeRig rig;
  // ServeRig::env assigns the extra variables last, so this value replaces one the temporary home
  // may set.
  auto serving = rig.start({"--direct"}, {{"TARNWICK_JOURNAL", ""}});
  ASSERT_TRUE(serving->wait_out(rig.startup_line(), 20s)) << serving->err();
  expect_quiet_end(*serving, SIGINT, rig.startup_line());
}

TEST(TarnLinkServe, ABadLabelReadsNothing) {
  ServeRig rig;
  // A complete bundle one level above the credential root: a label that climbs must not reach it.
  std::filesystem::copy(rig.config + "/tarnwick-observer/vorn/desk", rig.config + "/tarnwick-observer/x");
  const std::string root = rig.config + "/tarnwick-observer/vorn";
  // Climbing, dot, two-part and absolute labels, and one that is a single component but holds a
  // control character. All must give the same refusal.
  for (const std::string& label : std::vector<std::string>{"../x", "..", ".", "a/b", rig.config + "/tarnwick-observer/x", "de\x01sk"}) {
    const auto r = rig.run({"--direct", "--label", label});
    EXPECT_EQ(r.out, "") << label;
    // The message repeats the label unchanged, control character included, and names the
    // credential root, not a path built from the label.
    EXPECT_EQ(r.err, fmt::format("invalid link bundle for label '{}' at {}: label must be a single path component. "
                                 "Run `tarn link join` to pair this device.\n",
                                 label, root))
        << label;
    EXPECT_EQ(r.exit_code, 1) << label;
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
