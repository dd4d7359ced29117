// The serving runner: the order of its start-up steps, which transport client it builds, its
// failures, and a session that serves until its shutdown signal answers.
#include "tarnwick_core_tarn_link/serve.h"

#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/fake_home.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"
#include "support/test_tokens.h"
#include "vorn_transport/diagnostics.h"

namespace tarnwick_core_tarn_link::serve {
namespace {

namespace client = tarnwick_core_tarn_client;
namespace certs = tarnwick_test::certs;
namespace te = vorn_transport::transport_error;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Kind = client::LinkServeFailure::Kind;
using TransportKind = client::LinkTransportKind;
using namespace std::chrono_literals;

// Answers with a fixed token (or error) and counts the calls.
class ScriptedEnrollment final : public RelayEnrollment {
 public:
  // The answer is kept and copied out on each call, so one instance can serve many starts; the
  // relay test below draws 48 tokens from a single one.
  explicit ScriptedEnrollment(std::expected<std::string, vorn_transport::TransportError> answer)
      : answer_(std::move(answer)) {}
  // The strings are taken by value because a coroutine's frame must own what it reads after it is
  // first suspended. The body, and with it the count, runs when the result is awaited, not when
  // enroll is called.
  boost::asio::awaitable<std::expected<std::string, vorn_transport::TransportError>> enroll(
      std::string relay_origin, std::string instance_id, std::string home_attestation) override {
    seen_origin = relay_origin;
    seen_instance = instance_id;
    seen_attestation = home_attestation;
    ++calls;
    co_return answer_;
  }
  // The counter is atomic but the strings below are not, so read those only after start has
  // returned, as the tests here do.
  std::atomic<int> calls{0};
  std::string seen_origin, seen_instance, seen_attestation;

 private:
  std::expected<std::string, vorn_transport::TransportError> answer_;
};

// Breaks instead of answering, as a broken enrolment would.
class ThrowingEnrollment final : public RelayEnrollment {
 public:
  boost::asio::awaitable<std::expected<std::string, vorn_transport::TransportError>> enroll(std::string, std::string,
                                                                                           std::string) override {
    throw std::logic_error("enrolment state out of step");
    // Never reached, but it makes the function a coroutine, so the exception comes out where the
    // runner awaits the enrolment instead of at the call.
    co_return std::string();
  }
};

// Fires when the test says so.
class ManualShutdown final : public client::ShutdownSignal {
 public:
  // Blocks until fire has been called, then returns a fixed 15. A promise hands out its future
  // only once, so a second wait on the same object would throw; use a new one for each serve.
  int wait() override {
    fired_.get_future().wait();
    return 15;
  }
  // May come before wait, since the promise remembers that it was set. The relay test relies on
  // this to end its gateways at once. A second call would throw.
  void fire() { fired_.set_value(); }

 private:
  std::promise<void> fired_;
};

// The order of the members matters: device is signed with ca through its address, and members are
// initialised in the order they are declared.
struct Material {
  certs::Certificate ca = certs::home_ca();
  certs::Certificate device = certs::make({.common_name = "desk", .extended_key_usages = {"clientAuth"}}, &ca);
};

// Made once, on first use, and shared by the tests in this file. The settings and the expected
// fingerprints must come from the same CA, which a fresh one per call would break.
const Material& material() {
  static const Material made;
  return made;
}

// Complete settings that start accepts as they stand, so a test changes only the part it is about.
// With no arguments there is one endpoint and no relay, and therefore no enrolment.
client::LinkServeSettings settings(std::vector<client::LinkServeEndpoint> endpoints = {{"127.0.0.1", 9}},
                                   std::optional<std::string> relay_origin = std::nullopt, bool direct = false) {
  client::LinkServeSettings s;
  s.label = "desk";
  s.bundle.private_key_pem = material().device.key.pkcs8_pem();
  s.bundle.client_cert_pem = material().device.pem;
  // Without its final line feed: the chain is joined with one added.
  s.bundle.ca_chain = {material().ca.pem.substr(0, material().ca.pem.size() - 1)};
  s.bundle.home_attestation = "attestation.jwt";
  s.bundle.instance_id = "inst-1";
  s.bundle.home_label = "Home";
  s.bundle.endpoints = std::move(endpoints);
  s.relay_origin = std::move(relay_origin);
  s.port = 0;  // any free port
  s.direct = direct;
  return s;
}

// Has to give the same text on every call, because the token found in the credential is later
// compared with a fresh call.
std::string token() { return tarnwick_test::tokens::token_with_times(1, 4'000'000'000); }

// Turns a start result into the concrete session, so that tests can reach transport_client(). A
// failed start is recorded and gives null, so callers must check for null themselves; a fatal
// assertion cannot be used in a function that returns a value.
std::unique_ptr<VornLinkServeSession> started(
    std::expected<std::unique_ptr<client::LinkServeSession>, client::LinkServeFailure> result) {
  if (!result) {
    ADD_FAILURE() << "start failed with kind " << static_cast<int>(result.error().kind);
    return nullptr;
  }
  // The cast is unchecked and holds only as long as the runner creates VornLinkServeSession
  // objects. release() gives up the old owner's claim, so the session is deleted once.
  return std::unique_ptr<VornLinkServeSession>(static_cast<VornLinkServeSession*>(result->release()));
}

TEST(CaFpPrefix, FirstCertificateOnly) {
  const auto other = certs::home_ca();
  client::ObserverCredentialBundle bundle;
  // The second CA must leave no trace in the pin, which is the first 16 of the 32 digest bytes of
  // the first entry.
  bundle.ca_chain = {material().ca.pem, other.pem};
  const auto pin = ca_fp_prefix(bundle);
  ASSERT_TRUE(pin.has_value());
  const auto digest = certs::sha256(material().ca.der);
  EXPECT_EQ(*pin, std::vector<std::uint8_t>(digest.begin(), digest.begin() + 16));

  bundle.ca_chain = {};
  EXPECT_EQ(ca_fp_prefix(bundle).error(), client::LinkServeFailure{.kind = Kind::CredentialInvalid});
  // The BEGIN and END lines are well formed, but two characters between them cannot hold a
  // certificate. That is a Tls transport failure, whereas an empty chain counts as an invalid
  // credential.
  bundle.ca_chain = {"-----BEGIN CERTIFICATE-----\nAA\n-----END CERTIFICATE-----\n"};
  const auto broken = ca_fp_prefix(bundle);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind, Kind::Transport);
  EXPECT_EQ(broken.error().transport.kind, TransportKind::Tls);
}

TEST(EndpointHosts, InOrder) {
  // Just the host is kept, whether address or name; the ports 1 and 2 are dropped.
  EXPECT_EQ(endpoint_hosts({{"10.0.0.2", 1}, {"desk.local", 2}}), (std::vector<std::string>{"10.0.0.2", "desk.local"}));
  EXPECT_TRUE(endpoint_hosts({}).empty());
}

TEST(TransportFailure, KeepsKindDetailAndStatus) {
  using vorn_transport::RelayTerminationKind;
  struct Case {
    vorn_transport::TransportError error;
    client::LinkTransportFailure expected;
  };
  // Each expected value reads kind, detail, status. Unlike in the pairing table, the text about
  // the missing attestation gets no special kind here and stays a plain Pairing failure. Message
  // texts are not carried over; only numbers are, such as 409 as a status or 8 as the detail for
  // Stalled.
  const Case cases[] = {
      {te::Io{vorn_transport::IoErrorKind::TimedOut, "x"}, {TransportKind::Io, 0, 0}},
      {te::Tls{"x"}, {TransportKind::Tls, 0, 0}},
      {te::Crypto{"x"}, {TransportKind::Crypto, 0, 0}},
      {te::Json{"x"}, {TransportKind::Json, 0, 0}},
      {te::PairLink{"x"}, {TransportKind::PairLink, 0, 0}},
      {te::Pairing{"relay response missing home attestation"}, {TransportKind::Pairing, 0, 0}},
      {te::HttpStatus{409, "x"}, {TransportKind::HttpStatus, 0, 409}},
      {te::RelayTermination{RelayTerminationKind::HomeOffline}, {TransportKind::RelayTermination, 0, 0}},
      {te::RelayTermination{RelayTerminationKind::Unauthorized}, {TransportKind::RelayTermination, 1, 0}},
      {te::RelayTermination{RelayTerminationKind::UnknownInstance}, {TransportKind::RelayTermination, 3, 0}},
      {te::RelayTermination{RelayTerminationKind::Stalled}, {TransportKind::RelayTermination, 8, 0}},
      {te::RelayControl{vorn_transport::RelayControlOperation::EnrollDevice, 403},
       {TransportKind::RelayControlRejected, 0, 403}},
      {te::RelayControl{vorn_transport::RelayControlOperation::Refresh, 401},
       {TransportKind::RelayControlRejected, 1, 401}},
      {te::NoEndpoint{}, {TransportKind::NoEndpoint, 0, 0}},
      {te::NotPaired{}, {TransportKind::NotPaired, 0, 0}},
      {te::LocalOffset{}, {TransportKind::LocalOffset, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto failure = transport_failure(c.error);
    // The error's code is added to the message because the loop would otherwise not say which row
    // failed.
    EXPECT_EQ(failure.kind, Kind::Transport) << vorn_transport::transport_error_code(c.error);
    EXPECT_EQ(failure.transport, c.expected) << vorn_transport::transport_error_code(c.error);
  }
}

TEST(VornLinkServeRunner, DirectWithAnEmptyChainIsInvalidCredentials) {
  auto enrollment = std::make_shared<ScriptedEnrollment>(token());
  VornLinkServeRunner runner(ServeStarter{.enrollment = enrollment});
  // The direct flag wins over the relay origin. Without it, start would enrol first, as the next
  // test shows, and the call count would be one.
  auto s = settings({}, "http://127.0.0.1:9", /*direct=*/true);
  s.bundle.ca_chain = {};
  const auto result = runner.start(std::move(s));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), client::LinkServeFailure{.kind = Kind::CredentialInvalid});
  EXPECT_EQ(enrollment->calls.load(), 0);
}

TEST(VornLinkServeRunner, EnrolsBeforeCheckingTheChain) {
  tarnwick_test::TestRelay relay;
  relay.script_control("/enroll/device", tarnwick_test::json_reply(200, R"({"device_token":")" + token() + R"("})"));
  // With no starter given, the runner enrols over HTTP, so the test relay sees the real request
  // instead of a scripted answer.
  VornLinkServeRunner runner;
  auto s = settings({}, relay.base_url());
  s.bundle.ca_chain = {};
  const auto result = runner.start(std::move(s));
  ASSERT_FALSE(result.has_value());
  // The empty chain is noticed only after the relay has answered, so a start that fails this way
  // has already sent one enrolment. Moving the check forward would leave the request list below
  // empty.
  EXPECT_EQ(result.error(), client::LinkServeFailure{.kind = Kind::CredentialInvalid});
  const auto requests = relay.control_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].starts_with("POST /enroll/device HTTP/1.1\r\n")) << requests[0];
  // Compared as raw text, so the order of the two keys and the absence of spaces are part of what
  // is checked.
  EXPECT_NE(requests[0].find(R"({"instance_id":"inst-1","home_attestation":"attestation.jwt"})"), std::string::npos)
      << requests[0];
}

TEST(VornLinkServeRunner, RefusedEnrolmentCarriesTheRelayControlError) {
  tarnwick_test::TestRelay relay;
  relay.script_control("/enroll/device", tarnwick_test::json_reply(403, R"({"error":"stale"})"));
  VornLinkServeRunner runner;
  const auto result = runner.start(settings({}, relay.base_url()));
  ASSERT_FALSE(result.has_value());
  // Detail 0 stands for the enrolment operation and 403 is the relay's status. The JSON error text
  // in the reply has no place in the expected failure.
  EXPECT_EQ(result.error(), (client::LinkServeFailure{.kind = Kind::Transport,
                                                       .transport = {TransportKind::RelayControlRejected, 0, 403}}));
}

TEST(VornLinkServeRunner, WhatTheStartUpLetsOutEndsTheProcessWithItsText) {
  // The threadsafe style runs the test again in a new process up to the death statement. A plain
  // fork copies only the calling thread and can hang on locks that other threads held.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An exception from the enrolment is not turned into a LinkServeFailure: the process ends with
  // the exception's text. Pairing differs, since run_pairing reports a throwing procedure as
  // RuntimeUnavailable.
  EXPECT_DEATH(
      {
        VornLinkServeRunner runner(ServeStarter{.enrollment = std::make_shared<ThrowingEnrollment>()});
        (void)runner.start(settings({}, "http://127.0.0.1:9"));
      },
      "uncaught exception in the link gateway's start: enrolment state out of step");
}

TEST(VornLinkServeRunner, PortInUse) {
  boost::asio::io_context io;
  // Port 0 lets the system choose a free port, and this constructor also listens on it. The
  // acceptor has to live until start has returned, or the port would be free again.
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const auto port = taken.local_endpoint().port();
  VornLinkServeRunner runner;
  auto s = settings();
  s.port = port;
  const auto result = runner.start(std::move(s));
  ASSERT_FALSE(result.has_value());
  // The failure names the port that was asked for and says that it was taken, so a caller can tell
  // this from other bind errors.
  EXPECT_EQ(result.error(), (client::LinkServeFailure{.kind = Kind::BindFailed, .address_in_use = true, .port = port}));
}

TEST(VornLinkServeRunner, TheClientFollowsTheRelayAndTheEndpoints) {
  struct Case {
    const char* name;
    std::vector<client::LinkServeEndpoint> endpoints;
    std::optional<std::string> relay_origin;
    bool direct;
    int enrolments;
    bool relay_only;
    bool has_token;
  };
  // A relay origin leads to exactly one enrolment unless direct is set. After enrolling, an empty
  // endpoint list makes the credential relay-only, while one endpoint does not. With neither relay
  // nor endpoints start still succeeds, but the client is not relay-only and has no token.
  const Case cases[] = {
      {"relay, no endpoints", {}, "http://127.0.0.1:9", false, 1, true, true},
      {"relay and endpoints", {{"127.0.0.1", 9}}, "http://127.0.0.1:9", false, 1, false, true},
      {"direct with a relay given", {{"127.0.0.1", 9}}, "http://127.0.0.1:9", true, 0, false, false},
      {"neither relay nor endpoints", {}, std::nullopt, false, 0, false, false},
  };
  for (const auto& c : cases) {
    auto enrollment = std::make_shared<ScriptedEnrollment>(token());
    VornLinkServeRunner runner(ServeStarter{.enrollment = enrollment});
    auto session = started(runner.start(settings(c.endpoints, c.relay_origin, c.direct)));
    ASSERT_NE(session, nullptr) << c.name;
    // The settings ask for port 0, so the session must report the port the system really gave it.
    EXPECT_NE(session->bound_port(), 0) << c.name;
    EXPECT_EQ(enrollment->calls.load(), c.enrolments) << c.name;
    const auto& credential = session->transport_client().credential();
    EXPECT_EQ(credential.is_relay_only(), c.relay_only) << c.name;
    EXPECT_EQ(session->transport_client().has_device_token(), c.has_token) << c.name;
    // The origin is stored only when enrolment took place. In the direct row an origin was given,
    // yet the credential must not hold it.
    EXPECT_EQ(credential.relay_origin.has_value(), c.enrolments == 1) << c.name;
    if (c.enrolments == 1) {
      EXPECT_EQ(enrollment->seen_origin, "http://127.0.0.1:9");
      EXPECT_EQ(enrollment->seen_instance, "inst-1");
      EXPECT_EQ(enrollment->seen_attestation, "attestation.jwt");
      EXPECT_EQ(credential.device_token, token());
    }
    // Holds for every row: even a token that was just enrolled leaves the expiry unset.
    EXPECT_FALSE(credential.device_token_expires_at.has_value());
    const auto digest = certs::sha256(material().ca.der);
    EXPECT_EQ(credential.ca_fingerprint_prefix, std::vector<std::uint8_t>(digest.begin(), digest.begin() + 16));
  }
}

TEST(VornLinkServeRunner, ServeEndsWhenTheSignalFires) {
  VornLinkServeRunner runner;
  auto session = started(runner.start(settings({}, std::nullopt, true)));
  ASSERT_NE(session, nullptr);
  // Read while the gateway is running, because the bind at the end needs the number after serving
  // is over.
  const auto port = session->bound_port();
  ManualShutdown shutdown;
  // serve blocks its caller, so it gets a thread of its own. The future's destructor waits for
  // that thread, and since it is declared after session and shutdown it is destroyed first, so
  // both outlive the call that uses them.
  auto served = std::async(std::launch::async, [&] { return session->serve(shutdown); });
  // Still waiting after 100 ms shows that serve does not return before the signal; without this, a
  // serve that ended at once would pass too.
  EXPECT_EQ(served.wait_for(100ms), std::future_status::timeout);
  shutdown.fire();
  ASSERT_EQ(served.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(served.get().has_value());
  // The port is free again.
  boost::asio::io_context io;
  boost::system::error_code ec;
  // Opened and bound by hand because the constructor that takes an endpoint switches address reuse
  // on. The session object still exists here, so it is the end of serve, not the destructor, that
  // must have freed the port.
  boost::asio::ip::tcp::acceptor again(io);
  again.open(boost::asio::ip::tcp::v4());
  again.bind({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  EXPECT_FALSE(ec) << ec.message();
}

TEST(VornLinkServeRunner, DroppedSessionStopsTheGateway) {
  VornLinkServeRunner runner;
  auto session = started(runner.start(settings({}, std::nullopt, true)));
  ASSERT_NE(session, nullptr);
  const auto port = session->bound_port();
  // serve was never called, so the destructor alone has to stop the listener. A connection attempt
  // afterwards must fail, whatever the exact error.
  session.reset();
  boost::asio::io_context io;
  boost::system::error_code ec;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  EXPECT_TRUE(ec);
}

// One POST with `body` on a connection of its own; the whole answer as it came.
std::string post(std::uint16_t port, const std::string& target, const std::string& body) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  // A failed connection comes back as text, so the caller's check for the status line fails and
  // prints the reason.
  if (ec) return "connect: " + ec.message();
  // Connection: close matters because the answer is read until the peer closes; on a connection
  // kept open the read would not end.
  const std::string request = fmt::format(
      "POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}", target, port,
      body.size(), body);
  asio::write(socket, asio::buffer(request), ec);
  std::string out;
  // Reading to the end finishes with an end-of-file error even when all went well, so ec is not
  // examined here.
  asio::read(socket, asio::dynamic_buffer(out), ec);
  return out;
}

// A body of `size` bytes that differs from every other request's.
std::string body_of(int round, int gateway, std::size_t size) {
  // The prefix is what makes bodies unique: round 1 gateway 0 and round 0 gateway 1 get the same
  // filler, since only the sum of the two shifts it.
  std::string body = fmt::format("round {} gateway {}:", round, gateway);
  // Steps of 7 through 26 letters visit each letter before repeating; round 0 and gateway 0 give
  // a, h, o, v, c. The loop tests the whole length, prefix included, so an 18-character prefix is
  // followed by 19,982 letters for a body of 20,000.
  for (std::size_t i = 0; body.size() < size; ++i) body += static_cast<char>('a' + (i * 7 + round + gateway) % 26);
  return body;
}

// Records the transport's "carrier teardown" events.
class TeardownRecorder final : public vorn_transport::diagnostics::Receiver {
 public:
  void receive(const vorn_transport::diagnostics::Event& event) override {
    if (event.message != "carrier teardown") return;
    // Events can arrive from several gateway threads at once, hence the lock. It is taken only
    // after the filter, so other events do not contend for it.
    std::lock_guard lock(mutex_);
    codes_.push_back(event.field("code"));
  }
  // Returns a copy, so the caller can compare it without holding the lock. The mutex is mutable
  // because this method is const.
  std::vector<std::string> codes() const {
    std::lock_guard lock(mutex_);
    return codes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> codes_;
};

// First requests, each on a fresh carrier through the relay's dial pipe, several gateways at once,
// each on its two worker threads: a fresh carrier reads the home's session tickets while it
// writes its first request, so the reads and writes of one TLS stream meet right there. Each
// gateway then ends on its shutdown signal, which tears no carrier down as a failure.
TEST(VornLinkServeRunner, FirstRequestsThroughTheRelayArriveWhole) {
  // Eight rounds of six gateways make 48 carriers and 48 requests of 20,000 bytes each.
  constexpr int kRounds = 8;
  constexpr int kAtOnce = 6;
  constexpr std::size_t kBodySize = 20'000;
  tarnwick_test::FakeHome home;
  tarnwick_test::TestRelay relay;
  // The relay joins each dialled carrier to the home's TLS port, so TLS runs between gateway and
  // home through the pipe.
  relay.set_dial({.pipe_port = home.tls_port()});
  VornLinkServeRunner runner(ServeStarter{.enrollment = std::make_shared<ScriptedEnrollment>(token())});
  auto teardowns = std::make_shared<TeardownRecorder>();
  // install returns the receiver that was there before; it is kept so that it can be put back
  // after the rounds.
  const auto before = vorn_transport::diagnostics::install(teardowns);

  std::map<std::string, std::string> sent;  // body by target
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<client::LinkServeSession>> gateways;
    for (int g = 0; g < kAtOnce; ++g) {
      auto s = settings({}, relay.base_url());
      // The shared material belongs to another CA. Key, certificate and chain must all be replaced
      // with the fake home's own, or the two sides would not accept each other.
      s.bundle.private_key_pem = home.device().key.pkcs8_pem();
      s.bundle.client_cert_pem = home.device().pem;
      s.bundle.ca_chain = {home.ca().pem};
      auto started = runner.start(std::move(s));
      ASSERT_TRUE(started.has_value()) << static_cast<int>(started.error().kind);
      gateways.push_back(std::move(*started));
    }
    std::vector<std::future<std::string>> answers;
    for (int g = 0; g < kAtOnce; ++g) {
      const std::string target = fmt::format("/app/api/{}/{}", round, g);
      sent[target] = body_of(round, g, kBodySize);
      // A thread is forced for each request so that the six overlap. The target and body are
      // copied into the task, so adding to the map in the next step cannot disturb a running post.
      answers.push_back(std::async(std::launch::async, post, gateways[g]->bound_port(), target, sent[target]));
    }
    for (int g = 0; g < kAtOnce; ++g) {
      const std::string answer = answers[g].get();
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << "round " << round << " gateway " << g << ": " << answer;
      // The body must follow the blank line directly and be the last thing in the answer, so a
      // cut-off or extended answer fails.
      EXPECT_TRUE(answer.ends_with("\r\n\r\nok")) << "round " << round << " gateway " << g << ": " << answer;
    }
    for (auto& gateway : gateways) {
      ManualShutdown shutdown;
      // Fired in advance, so serve returns as soon as it waits. All answers have been collected by
      // then, and an orderly end must not count as a carrier teardown.
      shutdown.fire();
      EXPECT_TRUE(gateway->serve(shutdown).has_value());
    }
  }
  vorn_transport::diagnostics::install(before);
  EXPECT_EQ(teardowns->codes(), std::vector<std::string>());

  std::map<std::string, std::string> received;
  for (const auto& request : home.requests()) {
    EXPECT_TRUE(request.complete) << request.target;
    EXPECT_EQ(request.stream_id, 1u) << request.target;  // the first stream of its carrier
    // emplace refuses a target that is already there, so a request that reached the home twice is
    // caught here.
    EXPECT_TRUE(received.emplace(request.target, request.body).second) << request.target;
  }
  // Comparing whole maps finds lost requests, unexpected targets and any changed byte in a body.
  EXPECT_EQ(received, sent);
  // 48 connections for 48 gateways: each used one carrier, and none had to connect again.
  EXPECT_EQ(home.connections(), kRounds * kAtOnce);
}

}  // namespace
}  // namespace tarnwick_core_tarn_link::serve
