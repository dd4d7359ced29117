// The carrier dial against loopback peers: the fake home on the LAN and behind the test relay,
// listeners that count connections, and the relay's refusals, retries and token refreshes, with
// every limit and pause shortened.
#include "tarnwick_core_tarn_link/carrier_dial.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include "support/closed_port.h"
#include "support/fake_home.h"
#include "support/test_relay.h"
#include "support/test_tokens.h"
#include "tarnwick_core_net/runtime.h"

namespace tarnwick_core_tarn_link::carrier_dial {
namespace {

namespace asio = boost::asio;
namespace certs = tarnwick_test::certs;
namespace te = vorn_transport::transport_error;
using asio::ip::tcp;
using namespace std::chrono_literals;
using vorn_transport::TransportError;
using vorn_transport::credential::DeviceCredential;
using vorn_transport::credential::EndpointAddr;
using vorn_transport::journal_bridge::DialedCarrier;
using Clock = std::chrono::steady_clock;

// The unit of every pause between tries. Pauses grow by one step each time, so five LAN passes
// wait 1+2+3+4+5 steps, 300 ms in all, which keeps the tests quick but is still long enough to
// measure.
constexpr auto kStep = 20ms;

// Only times are shortened. The number of LAN passes keeps its default, and the tests that expect
// five passes depend on that.
DialLimits short_limits() {
  DialLimits limits;
  limits.lan_connect = 2s;
  limits.lan_handshake = 2s;
  limits.lan_pause_step = kStep;
  limits.relay_connect = 2s;
  limits.relay_handshake = 2s;
  limits.relay_pause_step = kStep;
  return limits;
}

// A clock that stands still lets tests compare a whole tracker state by equality, with 1000.5 as
// the time of each recorded event.
class FixedStatusClock final : public status_tracker::StatusClock {
 public:
  double now_unix_seconds() const override { return 1000.5; }
};

// The device credential the fake home issued, pinned to its CA.
DeviceCredential credential_for(const tarnwick_test::FakeHome& home, std::vector<EndpointAddr> endpoints) {
  // No relay origin or token is set here, so a credential is LAN-only until a test adds them.
  // Tests that need no live home pass a temporary one, which is gone before the dial starts.
  DeviceCredential c;
  c.client_cert_pem = home.device().pem;
  c.private_key_pem = home.device().key.pkcs8_pem();
  c.ca_chain_pem = {home.ca().pem};
  const auto digest = certs::sha256(home.ca().der);
  // The pin is the first 16 bytes of the SHA-256 digest of the CA certificate in DER form.
  c.ca_fingerprint_prefix.assign(digest.begin(), digest.begin() + 16);
  // The space is deliberate input for the relay test, which expects it in the request target as
  // inst%201.
  c.instance_id = "inst 1";
  c.home_label = "Home";
  c.lan_endpoints = std::move(endpoints);
  return c;
}

std::string fresh_token() {
  // Issued 10 seconds ago with 3600 to go, the token has used 10 of 3610 seconds and is far from
  // due for a refresh.
  const auto now = static_cast<std::int64_t>(vorn_transport::client::now_secs());
  return tarnwick_test::tokens::token_with_times(now - 10, now + 3600);
}

// A token past four fifths of its lifetime.
std::string stale_token() {
  // 3590 of 3600 seconds are gone, which is past the four fifths mark at 2880, but the token still
  // has 10 seconds left. It is due for a refresh without having expired.
  const auto now = static_cast<std::int64_t>(vorn_transport::client::now_secs());
  return tarnwick_test::tokens::token_with_times(now - 3590, now + 10);
}

// Polls `done` until it holds or `timeout` passes.
template <class Predicate>
bool eventually(Predicate done, std::chrono::milliseconds timeout = 5s) {
  // The predicate is tried before the deadline is looked at, so it runs at least once, and a
  // result that turns true during the last sleep still counts.
  const auto until = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The home completes its side of the handshake (and counts the device's certificate) a moment
// after the device does.
bool home_saw_device(const tarnwick_test::FakeHome& home) {
  // The count must be exactly one. A second device handshake would make this fail rather than
  // pass.
  return eventually([&] { return home.client_certificates() == 1; });
}

EndpointAddr loopback(std::uint16_t port) { return {"127.0.0.1", port}; }

// Accepts on 127.0.0.1 and either closes each connection at once or holds it, reading until the
// peer goes; remembers when each connection came and whether held ones were closed by the peer.
class CountingListener {
 public:
  enum class Mode { Close, Hold };
  explicit CountingListener(Mode mode) : mode_(mode), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    // The first accept has to be queued before the thread starts, because run() returns at once
    // when the context has no work.
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  // The handlers use this object's members, so the thread must be stopped and joined before any
  // member is destroyed.
  ~CountingListener() {
    io_.stop();
    thread_.join();
  }

  std::uint16_t port() const { return port_; }
  std::vector<Clock::time_point> arrivals() const {
    // The list is written on the listener's thread, so a copy is taken under the lock and handed
    // to the test.
    std::lock_guard lock(mutex_);
    return arrivals_;
  }
  int peer_closes() const { return peer_closes_.load(); }

 private:
  void accept() {
    // Each accepted connection queues the next accept, which also keeps run() busy. An error ends
    // the chain.
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      {
        std::lock_guard lock(mutex_);
        arrivals_.push_back(Clock::now());
      }
      // In Close mode the socket is not moved, so it is destroyed when this handler returns, and
      // that closes the connection.
      if (mode_ == Mode::Hold) hold(std::make_shared<tcp::socket>(std::move(socket)));
      accept();
    });
  }
  // Reads and discards whatever arrives and never sends a byte, which is what makes the peer look
  // silent. The handler owns the socket and the buffer through shared pointers, so both live as
  // long as a read is pending. A failed read counts as a close by the peer and lets go of both.
  void hold(std::shared_ptr<tcp::socket> socket) {
    auto buffer = std::make_shared<std::array<char, 4096>>();
    socket->async_read_some(asio::buffer(*buffer), [this, socket, buffer](boost::system::error_code ec, std::size_t) {
      if (ec) {
        ++peer_closes_;
        return;
      }
      hold(socket);
    });
  }

  Mode mode_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  // Members are initialised in the order they are declared, so this has to stay below the acceptor
  // it asks for the port the system picked.
  std::uint16_t port_ = acceptor_.local_endpoint().port();
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> arrivals_;
  std::atomic<int> peer_closes_{0};
};

// One opener over one client, on a runtime of its own; the runtime outlives every carrier.
struct Dialler {
  explicit Dialler(DeviceCredential credential, DialLimits limits = short_limits()) {
    // Without LAN endpoints but with a relay origin the client is built as relay-only. A
    // credential with neither goes through create, which the test for a missing endpoint needs.
    auto made = credential.lan_endpoints.empty() && credential.relay_origin
                    ? vorn_transport::client::TransportClient::create_relay_only(runtime.executor(), std::move(credential))
                    : vorn_transport::client::TransportClient::create(runtime.executor(), std::move(credential));
    // A constructor has no way to return the error, so a throw ends the test with the error's code
    // in the message.
    if (!made) throw std::runtime_error("transport client: " + vorn_transport::transport_error_code(made.error()));
    client = *made;
    opener = std::make_unique<TarnwickCarrierOpener>("desk", client, tracker, limits);
  }

  // Blocks the calling thread until the dial has finished on the runtime, so it must be called
  // from the test thread and not from work running on that runtime.
  std::expected<DialedCarrier, TransportError> dial() {
    return asio::co_spawn(runtime.executor(), opener->dial_carrier(), asio::use_future).get();
  }
  status_tracker::TrackerState state() const { return tracker->snapshot().first; }

  // Declared first so that it is destroyed last, after the opener and the client that use its
  // executor. A carrier kept by a test must in turn be declared after its Dialler.
  tarnwick_core_net::runtime::Runtime runtime{1};
  std::shared_ptr<status_tracker::StatusTracker> tracker =
      std::make_shared<status_tracker::StatusTracker>(std::make_shared<FixedStatusClock>());
  std::shared_ptr<vorn_transport::client::TransportClient> client;
  std::unique_ptr<TarnwickCarrierOpener> opener;
};

// Errors that carry a message are shown with it, behind a short prefix; the others fall back to
// their reason code.
std::string error_text(const TransportError& error) {
  if (const auto* io = std::get_if<te::Io>(&error)) return "io: " + io->message;
  if (const auto* tls = std::get_if<te::Tls>(&error)) return "tls: " + tls->message;
  if (const auto* link = std::get_if<te::PairLink>(&error)) return "pair-link: " + link->message;
  return failure_reason(error);
}

// The closed port comes first in the credential, so the dial has to move past a refused endpoint
// to reach the home. Since the dial as a whole succeeds, that refusal is not recorded: no last
// failure, and a count of 0.
TEST(CarrierDial, LanDialReachesTheHomeAndRecordsTheConnection) {
  tarnwick_test::FakeHome home;
  const tarnwick_test::ClosedPort closed;
  Dialler dialler(credential_for(home, {loopback(closed.port()), loopback(home.tls_port())}));
  auto carrier = dialler.dial();
  ASSERT_TRUE(carrier) << error_text(carrier.error());
  // A LAN carrier has no termination value, while the relay test further down expects one.
  EXPECT_FALSE(carrier->termination.has_value());
  EXPECT_TRUE(home_saw_device(home));
  EXPECT_EQ(dialler.state(), (status_tracker::TrackerState{1000.5, std::nullopt, 0}));
}

TEST(CarrierDial, UnreachableEndpointsAreTriedInFivePassesWithGrowingPauses) {
  // Both peers accept the TCP connection and hang up, so each try fails in the TLS handshake and
  // not in the connect.
  CountingListener first(CountingListener::Mode::Close), second(CountingListener::Mode::Close);
  Dialler dialler(credential_for(tarnwick_test::FakeHome(), {loopback(first.port()), loopback(second.port())}));
  auto outcome = dialler.dial();
  const auto ended = Clock::now();
  ASSERT_FALSE(outcome);
  // The last endpoint's error: TLS refused by a peer that hangs up.
  EXPECT_TRUE(error_text(outcome.error()).starts_with(fmt::format("tls: handshake to 127.0.0.1:{}: ", second.port())))
      << error_text(outcome.error());

  const auto a = first.arrivals(), b = second.arrivals();
  ASSERT_EQ(a.size(), 5u);
  ASSERT_EQ(b.size(), 5u);
  for (std::size_t pass = 0; pass < 5; ++pass) {
    EXPECT_LT(a[pass], b[pass]);  // credential order within a pass
    // There is a pause after the last pass too, and its end is the moment the dial returned. Pass
    // 0 must be followed by at least 20 ms and pass 4 by at least 100 ms, measured from the second
    // endpoint's arrival.
    const auto pause_end = pass + 1 < 5 ? a[pass + 1] : ended;
    EXPECT_GE(pause_end - b[pass], static_cast<long>(pass + 1) * kStep) << "pause after pass " << pass;
  }
  // Ten connections were tried, but the tracker counts the whole dial as one failure.
  EXPECT_EQ(dialler.state().reconnect_count, 1u);
  EXPECT_EQ(dialler.state().last_failure, (status_tracker::FailureRecord{"tls", "link carrier failed", 1000.5}));
}

// A closed port refuses the TCP connect itself, so the error is of the io kind and not the tls
// kind seen with a peer that hangs up.
TEST(CarrierDial, RefusedConnectionsGiveTheLastEndpointsIoError) {
  const tarnwick_test::ClosedPort first, last;
  DialLimits limits = short_limits();
  // Two passes are enough to show which error is kept, and need only 1+2 steps of pause.
  limits.lan_passes = 2;
  Dialler dialler(credential_for(tarnwick_test::FakeHome(), {loopback(first.port()), loopback(last.port())}), limits);
  auto outcome = dialler.dial();
  ASSERT_FALSE(outcome);
  const auto* io = std::get_if<te::Io>(&outcome.error());
  ASSERT_NE(io, nullptr) << error_text(outcome.error());
  EXPECT_EQ(io->kind, vorn_transport::IoErrorKind::ConnectionRefused);
  EXPECT_EQ(dialler.state().last_failure, (status_tracker::FailureRecord{"io", "link carrier failed", 1000.5}));
}

TEST(CarrierDial, SilentEndpointTimesOutWithItsText) {
  CountingListener silent(CountingListener::Mode::Hold);
  DialLimits limits = short_limits();
  limits.lan_passes = 1;
  // The listener does accept the connection, so the connect limit plays no part and this is the
  // limit that runs out.
  limits.lan_handshake = 50ms;
  Dialler dialler(credential_for(tarnwick_test::FakeHome(), {loopback(silent.port())}), limits);
  auto outcome = dialler.dial();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), TransportError(te::Io{vorn_transport::IoErrorKind::TimedOut,
                                                   fmt::format("tls handshake to 127.0.0.1:{} timed out", silent.port())}));
}

// With nowhere to dial, the error is NoEndpoint and not a timeout or a refusal. It is still
// recorded as a failure and counted once, with no time of a last connection.
TEST(CarrierDial, NoEndpointAndNoRelayFailsAtOnce) {
  Dialler dialler(credential_for(tarnwick_test::FakeHome(), {}));
  auto outcome = dialler.dial();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), TransportError(te::NoEndpoint{}));
  EXPECT_EQ(dialler.state(),
            (status_tracker::TrackerState{
                std::nullopt, status_tracker::FailureRecord{"no-endpoint", "no journal endpoint is available", 1000.5}, 1}));
}

// The stranger is a fake home with another CA, so its certificate does not match the pin in the
// credential. The LAN try fails and the dial goes on through the relay, which pipes the connection
// to the right home.
TEST(CarrierDial, LanPinMismatchFallsBackToTheRelay) {
  tarnwick_test::FakeHome home, stranger;
  tarnwick_test::TestRelay relay;
  relay.set_dial({.pipe_port = home.tls_port()});
  auto credential = credential_for(home, {loopback(stranger.tls_port())});
  credential.relay_origin = relay.base_url();
  const auto token = fresh_token();
  credential.device_token = token;
  Dialler dialler(credential);

  auto carrier = dialler.dial();
  ASSERT_TRUE(carrier) << error_text(carrier.error());
  EXPECT_TRUE(carrier->termination.has_value());
  // The device breaks off on the wrong pin before the stranger gets to see its client certificate.
  EXPECT_EQ(stranger.client_certificates(), 0);
  EXPECT_TRUE(home_saw_device(home));
  const auto requests = relay.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/session/dial?instance=inst%201");
  EXPECT_EQ(requests[0].headers.back(), (std::pair<std::string, std::string>{"authorization", "Bearer " + token}));
  // As with a skipped LAN endpoint, a fallback that ends well leaves no trace of the LAN failure.
  EXPECT_EQ(dialler.state(), (status_tracker::TrackerState{1000.5, std::nullopt, 0}));
}

// One relay scenario: the fields down to origin set up the relay, the refresh endpoint and the
// token, and the rest say what must come out. A null reason means the dial succeeds; otherwise
// reason and detail are the recorded failure.
struct RelayCase {
  const char* name;
  tarnwick_test::DialBehaviour dial;  // pipe_port 1 stands for the home's port
  int refresh_status;                 // 0: the refresh endpoint is not scripted (404, a rejection)
  bool stale = false;                 // the token is due for a refresh before the first attempt
  const char* origin = nullptr;       // else the test relay's
  // Expected:
  const char* reason = nullptr;  // none: success
  const char* detail = nullptr;
  // Counts dial requests that reached the relay; refreshes counts requests to its control side.
  // Together they pin down the retry rules.
  std::size_t attempts = 0;
  std::size_t refreshes = 0;
  const char* error = nullptr;  // the error text, where it matters
  std::string refresh_body = "";  // empty: a fresh token
};

// A value nested far past the JSON reader's limit.
const std::string kDeepValue = std::string(100'000, '[') + std::string(100'000, ']');

// Built at each call because the token's times are counted from the current moment.
std::string refresh_reply_body() { return fmt::format(R"({{"device_token":"{}"}})", fresh_token()); }

TEST(CarrierDial, RelayAttemptsRetriesAndRefreshes) {
  // A 503 is retried up to five attempts, and a 401 allows one refresh and one more attempt, while
  // a 404 or 502 is final. For a stale token the kind of refresh failure matters: after a 500 the
  // old token is still dialled with, but a 403 ends the dial with no attempt made. A 401 whose
  // body nests too deep to read counts as a failed refresh and not as a rejection, so that dial
  // goes ahead.
  const RelayCase cases[] = {
      {"home offline every time", {.refuse_status = 503}, 200, false, nullptr, "relay-home-offline",
       "relay reports home offline", 5, 0},
      {"unauthorized once, then accepted after a refresh", {.refuse_status = 401, .refuse_first = 1, .pipe_port = 1},
       200, false, nullptr, nullptr, nullptr, 2, 1},
      {"unauthorized every time though refreshing works", {.refuse_status = 401}, 200, false, nullptr,
       "relay-unauthorized", "relay rejected link credentials", 2, 1},
      {"unauthorized and the refresh rejected", {.refuse_status = 401}, 403, false, nullptr, "relay-unauthorized",
       "relay rejected link credentials", 1, 1},
      {"unauthorized and the refresh failing", {.refuse_status = 401}, 500, false, nullptr, "relay-unauthorized",
       "relay rejected link credentials", 1, 1},
      {"unknown instance", {.refuse_status = 404}, 200, false, nullptr, "relay-unknown-instance", "link carrier failed",
       1, 0},
      {"any other status", {.refuse_status = 502}, 200, false, nullptr, "relay-upgrade-rejected",
       "link carrier failed", 1, 0},
      {"a stale token refreshed first", {.pipe_port = 1}, 200, true, nullptr, nullptr, nullptr, 1, 1},
      {"a stale token whose refresh fails still dials", {.pipe_port = 1}, 500, true, nullptr, nullptr, nullptr, 1, 1},
      {"a stale token whose refresh is rejected", {.pipe_port = 1}, 403, true, nullptr, "relay-unauthorized",
       "relay rejected link credentials", 0, 1},
      {"an unsupported relay scheme", {.pipe_port = 1}, 200, false, "ftp://127.0.0.1:1", "pair-link",
       "link carrier failed", 0, 0, "pair-link: relay origin: unsupported relay origin scheme"},
      // A refresh reply nested too deep is a failed refresh like any malformed one.
      {"a stale token whose refresh reply nests too deep still dials", {.pipe_port = 1}, 200, true, nullptr, nullptr,
       nullptr, 1, 1, nullptr, R"({"device_token":)" + kDeepValue + "}"},
      {"a stale token whose 401 refresh reply nests too deep still dials", {.pipe_port = 1}, 401, true, nullptr,
       nullptr, nullptr, 1, 1, nullptr, R"({"reason":)" + kDeepValue + "}"},
      {"unauthorized and the refresh reply nesting too deep", {.refuse_status = 401}, 200, false, nullptr,
       "relay-unauthorized", "relay rejected link credentials", 1, 1, nullptr, R"({"device_token":)" + kDeepValue + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has its own home and relay, so the request counts start from zero.
    tarnwick_test::FakeHome home;
    tarnwick_test::TestRelay relay;
    auto behaviour = c.dial;
    // The home's port is not known until it runs, so the marker in the table is swapped for it
    // here.
    if (behaviour.pipe_port == 1) behaviour.pipe_port = home.tls_port();
    relay.set_dial(behaviour);
    if (c.refresh_status != 0) {
      relay.script_control("/token/refresh", tarnwick_test::json_reply(c.refresh_status, c.refresh_body.empty()
                                                                                              ? refresh_reply_body()
                                                                                              : c.refresh_body));
    }
    // With no LAN endpoints the client is relay-only, and every attempt counted below is a relay
    // attempt.
    auto credential = credential_for(home, {});
    credential.relay_origin = c.origin ? std::string(c.origin) : relay.base_url();
    credential.device_token = c.stale ? stale_token() : fresh_token();
    Dialler dialler(credential);

    auto outcome = dialler.dial();
    // The counts are compared before the outcome, so they are checked for rows that succeed and
    // rows that fail.
    EXPECT_EQ(relay.requests().size(), c.attempts);
    EXPECT_EQ(relay.control_requests().size(), c.refreshes);
    if (c.reason == nullptr) {
      ASSERT_TRUE(outcome) << error_text(outcome.error());
      EXPECT_TRUE(home_saw_device(home));
      EXPECT_EQ(dialler.state(), (status_tracker::TrackerState{1000.5, std::nullopt, 0}));
      continue;
    }
    ASSERT_FALSE(outcome);
    if (c.error) {
      EXPECT_EQ(error_text(outcome.error()), c.error);
    }
    EXPECT_EQ(dialler.state(),
              (status_tracker::TrackerState{std::nullopt, status_tracker::FailureRecord{c.reason, c.detail, 1000.5}, 1}));
  }
}

TEST(CarrierDial, SilentRelaysRunOutOfTime) {
  // A relay that never answers the upgrade, and one that upgrades but never lets the home answer.
  CountingListener silent(CountingListener::Mode::Hold);
  tarnwick_test::TestRelay relay;  // dial sockets are handed to the test, which stays quiet
  struct Case {
    const char* name;
    std::string origin;
    // Each case counts its attempts at a different peer, so the row carries a function, which is
    // called once the dial is over.
    std::function<std::size_t()> attempts;
    std::size_t expected_attempts;
    std::chrono::milliseconds connect_limit;
    TransportError error;
  };
  // The two kinds of silence are treated differently. A missing upgrade answer is a plain timeout
  // and ends the dial after one attempt, while a stalled inner handshake is tried five times. The
  // second row gets a long connect limit so that only the handshake limit can run out.
  const Case cases[] = {
      {"no upgrade answer", fmt::format("http://127.0.0.1:{}", silent.port()),
       [&] { return silent.arrivals().size(); }, 1, 100ms,
       te::Io{vorn_transport::IoErrorKind::TimedOut, "relay ws dial timed out"}},
      {"no inner handshake", relay.base_url(), [&] { return relay.requests().size(); }, 5, 3000ms,
       te::RelayTermination{vorn_transport::RelayTerminationKind::Stalled}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto credential = credential_for(tarnwick_test::FakeHome(), {});
    credential.relay_origin = c.origin;
    credential.device_token = fresh_token();
    DialLimits limits = short_limits();
    limits.relay_connect = c.connect_limit;
    // Five stalled handshakes at this limit take about half a second.
    limits.relay_handshake = 100ms;
    Dialler dialler(credential, limits);
    auto outcome = dialler.dial();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.error);
    EXPECT_EQ(c.attempts(), c.expected_attempts);
    EXPECT_EQ(dialler.state().reconnect_count, 1u);
  }
}

TEST(CarrierDial, RelayClosingWithItsReasonIsHeardThroughTheHandshake) {
  tarnwick_test::TestRelay relay;
  relay.script_control("/token/refresh", tarnwick_test::json_reply(200, refresh_reply_body()));
  auto credential = credential_for(tarnwick_test::FakeHome(), {});
  credential.relay_origin = relay.base_url();
  credential.device_token = fresh_token();
  Dialler dialler(credential);

  // The dial is started without waiting, because this thread has to play the relay's part below.
  // The blocking dial() would never let it get there.
  auto outcome = asio::co_spawn(dialler.runtime.executor(), dialler.opener->dial_carrier(), asio::use_future);
  // The relay turns the device away with 4401 inside the WebSocket, twice: one forced refresh.
  for (std::size_t i = 0; i < 2; ++i) {
    // The second dial, with index 1, appears only after the first close has led to a refresh and a
    // new attempt.
    auto peer = relay.wait_dial(i, 5s);
    ASSERT_NE(peer, nullptr);
    peer->close_with(4401);
  }
  // A bounded wait, so a dial that hangs fails the test here and does not block in get().
  ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
  auto result = outcome.get();
  ASSERT_FALSE(result);
  // Close code 4401 inside the WebSocket gives the same retry pattern as a 401 on the upgrade: one
  // refresh, two attempts, then unauthorized.
  EXPECT_EQ(result.error(), TransportError(te::RelayTermination{vorn_transport::RelayTerminationKind::Unauthorized}));
  EXPECT_EQ(relay.control_requests().size(), 1u);
  EXPECT_EQ(relay.requests().size(), 2u);
}

// Only a lower bound of 10 steps, 200 ms, is checked, since a busy machine may take longer but
// never less.
TEST(CarrierDial, RelayRetriesPauseLongerEachTime) {
  tarnwick_test::TestRelay relay;
  relay.set_dial({.refuse_status = 503});
  auto credential = credential_for(tarnwick_test::FakeHome(), {});
  credential.relay_origin = relay.base_url();
  credential.device_token = fresh_token();
  Dialler dialler(credential);
  const auto started = Clock::now();
  ASSERT_FALSE(dialler.dial());
  // Pauses of 1, 2, 3 and 4 steps between the five attempts.
  EXPECT_GE(Clock::now() - started, 10 * kStep);
  EXPECT_EQ(relay.requests().size(), 5u);
}

// One dialler is used for all three dials so that its tracker state carries over. A success keeps
// the earlier failure and the count, and a failure keeps the time of the last connection.
TEST(CarrierDial, RecordsKeepTheLastConnectionAndTheLastFailure) {
  tarnwick_test::FakeHome home;
  tarnwick_test::TestRelay relay;
  relay.set_dial({.refuse_status = 404});
  auto credential = credential_for(home, {});
  credential.relay_origin = relay.base_url();
  credential.device_token = fresh_token();
  Dialler dialler(credential);
  const status_tracker::FailureRecord unknown{"relay-unknown-instance", "link carrier failed", 1000.5};

  ASSERT_FALSE(dialler.dial());
  // The relay keeps running and only its answer changes, so the same credential and opener now
  // succeed.
  relay.set_dial({.pipe_port = home.tls_port()});
  ASSERT_TRUE(dialler.dial());
  EXPECT_EQ(dialler.state(), (status_tracker::TrackerState{1000.5, unknown, 1}));
  relay.set_dial({.refuse_status = 404});
  ASSERT_FALSE(dialler.dial());
  // The second failure raises the count from 1 to 2 while the connection time from the success
  // stays.
  EXPECT_EQ(dialler.state(), (status_tracker::TrackerState{1000.5, unknown, 2}));
}

// Gives the task a coroutine with no result. It holds a plain pointer, so the opener must outlive
// the task.
asio::awaitable<void> dial_once(TarnwickCarrierOpener* opener) { (void)co_await opener->dial_carrier(); }

TEST(CarrierDial, AbandonedDialStopsAtOnceClosesItsSocketAndRecordsNothing) {
  CountingListener silent(CountingListener::Mode::Hold);
  DialLimits limits = short_limits();
  // Far longer than the waits below, so only the abort can end the handshake in time.
  limits.lan_handshake = 60s;
  Dialler dialler(credential_for(tarnwick_test::FakeHome(), {loopback(silent.port())}), limits);

  // As the bridge does: the dial runs inside a task, and dropping the task cancels it.
  auto task = tarnwick_core_net::runtime::spawn_task(dialler.runtime.executor(), dial_once(dialler.opener.get()));
  // The abort must come while the handshake is pending, so the test first waits until the listener
  // has seen the connection.
  ASSERT_TRUE(eventually([&] { return silent.arrivals().size() == 1; }));
  const auto aborted = Clock::now();
  task.abort();
  ASSERT_TRUE(eventually([&] { return task.is_finished(); }, 10s));
  EXPECT_LT(Clock::now() - aborted, 5s);  // far below the handshake limit
  // The listener's read fails once the device side is gone, which shows that the cancelled dial
  // did not leave its socket open.
  EXPECT_TRUE(eventually([&] { return silent.peer_closes() == 1; }));
  // A cancelled dial must not go on to another pass, so the listener has still seen one
  // connection.
  EXPECT_EQ(silent.arrivals().size(), 1u);
  // An abandoned dial is neither a connection nor a failure, so the state is still the default
  // one.
  EXPECT_EQ(dialler.state(), status_tracker::TrackerState{});
}

}  // namespace
}  // namespace tarnwick_core_tarn_link::carrier_dial
