// Relay control requests against the test relay's scripted control endpoints.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "run_async.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"
#include "support/test_tokens.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/relay_http.h"
#include "vorn_transport/relay_pairing.h"
#include "vorn_transport/relay_token.h"

namespace vorn_transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using relay_http::RelayOrigin;
using tarnwick_test::ControlReply;
using tarnwick_test::json_reply;
using vorn_transport_test::run_async;

// Built from pointer and length, so a zero byte in a reply does not cut the text short.
std::string text_of(const vorn_core::Bytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(ParseRelayOrigin, Table) {
  // The error text is read only when origin is empty; accepted rows leave it at its default.
  struct Case {
    const char* text;
    std::optional<RelayOrigin> origin;
    const char* error = "";
  };
  const Case cases[] = {
      {"https://relay.test/", RelayOrigin{"relay.test", "relay.test", 443, true}},
      {"http://relay.test:8080", RelayOrigin{"relay.test", "relay.test:8080", 8080, false}},
      {"http://[::1]:8443", RelayOrigin{"::1", "[::1]:8443", 8443, false}},
      {"http://::1", RelayOrigin{"::1", "::1", 80, false}},
      {"https://relay.test:+443", RelayOrigin{"relay.test", "relay.test:+443", 443, true}},
      {"https://relay.test//", std::nullopt, "relay origin must be bare"},
      {"https://relay.test/x", std::nullopt, "relay origin must be bare"},
      {"https://relay.test?a", std::nullopt, "relay origin must be bare"},
      {"https://relay.test#f", std::nullopt, "relay origin must be bare"},
      {"https://", std::nullopt, "relay origin must be bare"},
      {"https:///", std::nullopt, "relay origin must be bare"},
      {"HTTPS://relay.test", std::nullopt, "unsupported relay origin scheme"},
      {"wss://relay.test", std::nullopt, "unsupported relay origin scheme"},
      {"http://[::1", std::nullopt, "bad relay origin host"},
      {"https://:443", std::nullopt, "bad relay origin host"},
      {"http://[::1]x", std::nullopt, "bad relay origin port"},
      {"https://relay.test:0", std::nullopt, "bad relay origin port"},
      {"https://relay.test:65536", std::nullopt, "bad relay origin port"},
      {"https://relay.test:", std::nullopt, "bad relay origin port"},
      {"https://relay.test:x", std::nullopt, "bad relay origin port"},
      {"https://relay.test:+", std::nullopt, "bad relay origin port"},
      {"https://:", std::nullopt, "bad relay origin port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = relay_http::parse_relay_origin(c.text);
    if (c.origin) {
      // Compares the whole expected object, so a failed parse shows up as a mismatch.
      EXPECT_EQ(parsed, *c.origin);
    } else {
      EXPECT_EQ(parsed.error(), TransportError(transport_error::PairLink{c.error}));
    }
  }
}

TEST(ResponseIsComplete, ByContentLength) {
  vorn_core::http::HttpResponse r;
  r.body = vorn_core::Bytes(3);
  // Without a content-length no amount of body proves the reply is finished; the end of the
  // connection has to tell.
  EXPECT_FALSE(relay_http::response_is_complete(r));
  // Against a body of 3 bytes, lengths 3 and 2 are satisfied and 4 is not. "+3" reads as 3. The
  // last value is too large for 64 bits and must count as unreadable, not wrap around to a small
  // number that would look complete.
  for (const auto& [value, complete] : std::vector<std::pair<std::string, bool>>{
           {"3", true}, {"+3", true}, {"2", true}, {"4", false}, {"", false}, {"x", false}, {"99999999999999999999", false}}) {
    r.headers = {{"content-length", value}};
    EXPECT_EQ(relay_http::response_is_complete(r), complete) << value;
  }
}

TEST(RelayControl, EnrolmentRequestBytes) {
  tarnwick_test::TestRelay relay;
  relay.script_control("/enroll/device", json_reply(200, R"({"device_token":"tok"})"));
  // The origin is given with a trailing slash, which must not turn into a double slash in the
  // request line.
  EXPECT_EQ(run_async(relay_pairing::enroll_device(relay.base_url() + "/", "a", "b")), "tok");
  const std::string body = R"({"instance_id":"a","home_attestation":"b"})";
  // Guards the 42 written into the expected head below; a changed body would fail here first.
  ASSERT_EQ(body.size(), 42u);
  // The body goes in as an argument, so fmt does not take its braces for placeholders.
  const std::string expected = fmt::format(
      "POST /enroll/device HTTP/1.1\r\nhost: 127.0.0.1:{}\r\naccept: application/json\r\n"
      "content-type: application/json\r\ncontent-length: 42\r\nconnection: close\r\n\r\n{}",
      relay.port(), body);
  ASSERT_EQ(relay.control_requests().size(), 1u);
  EXPECT_EQ(relay.control_requests()[0], expected);
  // The builder, called directly with the same authority, path and body, must give the very bytes
  // the relay received.
  EXPECT_EQ(text_of(relay_http::build_request("127.0.0.1:" + std::to_string(relay.port()), "/enroll/device", body)),
            expected);
}

using Reply = std::expected<vorn_core::http::HttpResponse, TransportError>;

// Runs one request to its end, with a fixed path and body, so the tests vary just the origin, the
// options and the scripted reply.
Reply post(const std::string& origin, relay_http::PostOptions options = {}) {
  return run_async(relay_http::post_json(origin, "/token/refresh", "{}", std::move(options)));
}

// Brings the timeout tests to an end after 300 ms. The delays scripted below have to stay under
// that: four pieces at 50 ms take about 200 ms.
relay_http::PostOptions short_deadlines() {
  return {.deadlines = {.connect = 2s, .handshake = 300ms, .read = 300ms}};
}

TEST(RelayControl, RepliesInPieces) {
  tarnwick_test::TestRelay relay;
  // Cut after 10 bytes below, which is "HTTP/1.1 2", in the middle of the status code. The reader
  // has to hold on to an unfinished status line until more arrives.
  const std::string head = "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n";
  // Split and slow, the connection left open: done as soon as the body is complete.
  relay.script_control("/token/refresh", ControlReply{{head.substr(0, 10), head.substr(10), "he", "llo"}, 50ms, false});
  // The relay does not close, so a reader that waited for the end of the connection would run into
  // the read deadline and fail here.
  auto reply = post(relay.base_url(), short_deadlines());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(text_of(reply->body), "hello");

  // Without a content-length the close ends the reply.
  relay.script_control("/token/refresh", ControlReply{{"HTTP/1.1 200 OK\r\n\r\n", "until the end"}, 20ms, true});
  reply = post(relay.base_url(), short_deadlines());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(text_of(reply->body), "until the end");

  // Bytes past the content-length are not part of the reply.
  relay.script_control("/token/refresh", ControlReply{{head + "hello and more"}});
  // Fourteen body bytes are sent for an announced five; the reply is cut to the first five.
  EXPECT_EQ(text_of(post(relay.base_url())->body), "hello");
}

TEST(RelayControl, BrokenReplies) {
  tarnwick_test::TestRelay relay;
  // Closed before the announced body is there.
  relay.script_control("/token/refresh", ControlReply{{"HTTP/1.1 200 OK\r\ncontent-length: 9\r\n\r\nshort"}});
  // Five of nine announced bytes arrive before the close. The result is an error and not a short
  // body, so a caller cannot mistake a truncated reply for a whole one.
  EXPECT_TRUE(std::holds_alternative<transport_error::Http>(post(relay.base_url()).error()));
  // Not HTTP at all.
  relay.script_control("/token/refresh", ControlReply{{"garbage"}});
  EXPECT_TRUE(std::holds_alternative<transport_error::Http>(post(relay.base_url()).error()));
  // Unterminated: the read deadline ends it.
  relay.script_control("/token/refresh", ControlReply{{"HTTP/1.1 200 OK\r\n\r\npartial"}, 0ms, false});
  // With neither a content-length nor a close, nothing marks the end, so the bytes already
  // received are given up when the deadline passes.
  EXPECT_EQ(post(relay.base_url(), short_deadlines()).error(),
            TransportError(transport_error::Io{IoErrorKind::TimedOut, "relay control read timed out"}));
  // Larger than any control reply may be.
  relay.script_control("/token/refresh",
                       ControlReply{{"HTTP/1.1 200 OK\r\n\r\n", std::string(relay_http::kMaxReplyBytes, 'x')}, 0ms, true});
  // The body alone is kMaxReplyBytes long, so the 19 bytes of head take the reply past that size.
  // Having no content-length, it cannot be refused on an announced size; the limit has to act on
  // what is read.
  EXPECT_EQ(post(relay.base_url()).error(),
            TransportError(transport_error::Io{IoErrorKind::InvalidData, "relay control reply too large"}));
}

TEST(RelayControl, RequestPathAndOrigin) {
  // A path without its leading slash is refused as a PairLink error, not as a failed connection,
  // so the check comes before any dialling.
  EXPECT_EQ(run_async(relay_http::post_json("http://127.0.0.1:1", "token", "{}")).error(),
            TransportError(transport_error::PairLink{"relay request path"}));
  EXPECT_EQ(run_async(relay_http::post_json("ftp://x", "", "{}")).error(),
            TransportError(transport_error::PairLink{"relay request path"}));  // the path is judged first
  EXPECT_EQ(run_async(relay_http::post_json("ftp://x", "/p", "{}")).error(),
            TransportError(transport_error::PairLink{"unsupported relay origin scheme"}));
}

TEST(RelayControl, Deadlines) {
  asio::io_context io;
  // The kernel completes TCP connections for a listening socket even though accept is not called.
  // The connect step therefore succeeds and the wait falls into the next one. Port 0 picks a free
  // port.
  asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});  // accepts TCP, never answers
  const std::string silent_origin = fmt::format("https://127.0.0.1:{}", silent.local_endpoint().port());
  // Over https the first answer the client waits for belongs to the TLS handshake, so that
  // deadline is the one to expire.
  EXPECT_EQ(post(silent_origin, short_deadlines()).error(),
            TransportError(transport_error::Io{IoErrorKind::TimedOut, "relay control tls handshake timed out"}));
  auto plain = short_deadlines();
  // The same silent socket over plain http: there is no handshake, the request goes out, and the
  // read deadline ends it. The different messages tell a caller which step hung.
  EXPECT_EQ(post(fmt::format("http://127.0.0.1:{}", silent.local_endpoint().port()), plain).error(),
            TransportError(transport_error::Io{IoErrorKind::TimedOut, "relay control read timed out"}));
}

TEST(RelayControl, OverTlsTheCloseWithoutCloseNotifyEndsTheReply) {
  const auto ca = tarnwick_test::certs::home_ca();
  const auto leaf = tarnwick_test::certs::server_leaf(ca, {"IP:127.0.0.1"});
  tarnwick_test::TestRelay relay({leaf.pem + ca.pem, leaf.key.pkcs8_pem()});
  // No content-length, so the end of the connection is the only end mark. A bare TCP close must be
  // taken as that mark here, although TLS would normally announce it with close_notify.
  relay.script_control("/token/refresh", ControlReply{{"HTTP/1.1 200 OK\r\n\r\n", "to the end"}, 10ms, true});
  relay_http::PostOptions options = short_deadlines();
  // Trusts the test's own authority and nothing else. Both results are dereferenced unchecked,
  // which holds as long as the PEM made above parses.
  options.tls = *relay::outer_config_with(*tarnwick_core_net::tls_roots::TrustAnchors::from_pem(ca.pem));
  auto reply = post(relay.tls_base_url(), options);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(text_of(reply->body), "to the end");
  // The shared outer configuration does not know the test's authority.
  const auto refused = post(relay.tls_base_url());
  ASSERT_FALSE(refused.has_value());
  // Only the prefix is compared, leaving the wording of the underlying reason free.
  EXPECT_TRUE(std::get<transport_error::Tls>(refused.error()).message.starts_with("relay control tls: "));
}

TEST(EnrollDevice, StatusTable) {
  tarnwick_test::TestRelay relay;
  struct Case {
    ControlReply reply;
    std::string expected;  // the token, or the error's code and text
  };
  // Flattens a result into one string for the table: the token itself, or the error code, followed
  // by the message when it is a pairing error. The 409 row shows a code standing alone with the
  // status built into it.
  const auto describe = [](const std::expected<std::string, TransportError>& r) {
    if (r) return *r;
    const auto* pairing = std::get_if<transport_error::Pairing>(&r.error());
    return transport_error_code(r.error()) + (pairing ? ": " + pairing->message : "");
  };
  // Both 200 and 201 are accepted, but a 409 is refused even with a usable token in its body.
  // Unknown members and surrounding spaces do no harm. Text after the object, an empty token and a
  // repeated device_token are malformed; the repeated one is refused rather than settled by
  // picking the first or the last.
  const Case cases[] = {
      {json_reply(200, R"({"device_token":"tok","other":1})"), "tok"},
      {json_reply(201, R"( {"device_token":"tok"} )"), "tok"},
      {json_reply(409, R"({"device_token":"tok"})"), "relay_enroll_device_http_409"},
      {json_reply(200, R"({"device_token":""})"), "pairing: relay enroll response malformed"},
      {json_reply(200, R"({"device_token":1})"), "pairing: relay enroll response malformed"},
      {json_reply(200, R"({"token":"tok"})"), "pairing: relay enroll response malformed"},
      {json_reply(200, R"({"device_token":"a","device_token":"b"})"), "pairing: relay enroll response malformed"},
      {json_reply(200, R"({"device_token":"tok"} x)"), "pairing: relay enroll response malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Replaces the reply scripted for the previous row, so one relay serves the whole table.
    relay.script_control("/enroll/device", c.reply);
    EXPECT_EQ(describe(run_async(relay_pairing::enroll_device(relay.base_url(), "i", "att"))), c.expected);
  }
}

TEST(RefreshToken, StatusTable) {
  tarnwick_test::TestRelay relay;
  using K = relay_token::RefreshOutcomeKind;
  // The second number is the expiry: the Refreshed row expects 2000 back as exp, read from the
  // token, since the reply has no such field.
  const std::string fresh = tarnwick_test::tokens::token_with_times(1000, 2000);
  struct Case {
    ControlReply reply;
    K kind;
  };
  // A 401 counts as Rejected only when its reason is "expired"; another reason or unreadable text
  // makes it Failed. 403 and 404 are Rejected whatever the body says. The 500 row carries the same
  // "expired" body and is still Failed, so the status is judged before the reason. A 200 whose
  // token cannot be read as a JWT is Failed too, not passed on.
  const Case cases[] = {
      {json_reply(200, fmt::format(R"({{"device_token":"{}"}})", fresh)), K::Refreshed},
      {json_reply(401, R"({"reason":"expired"})"), K::Rejected},
      {json_reply(401, R"({"reason":"revoked"})"), K::Failed},
      {json_reply(401, "not json"), K::Failed},
      {json_reply(403, "whatever"), K::Rejected},
      {json_reply(404, ""), K::Rejected},
      {json_reply(500, R"({"reason":"expired"})"), K::Failed},
      {json_reply(200, R"({"device_token":"not.a.jwt"})"), K::Failed},
      {json_reply(200, R"({"token":"x"})"), K::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.chunks[0]);
    relay.script_control("/token/refresh", c.reply);
    const auto outcome = run_async(relay_token::refresh_token(relay.base_url(), "old"));
    EXPECT_EQ(outcome.kind, c.kind);
    if (c.kind == K::Refreshed) {
      EXPECT_EQ(outcome.device_token, fresh);
      EXPECT_EQ(outcome.exp, 2000);
    }
  }
  EXPECT_EQ(run_async(relay_token::refresh_token("http://127.0.0.1:1", "old")).kind, K::Failed);  // nobody there
  // The call just above went to another port, so the last request this relay recorded is still the
  // one from the table's final row. It carries the old token as its body.
  EXPECT_TRUE(relay.control_requests().back().ends_with(R"({"device_token":"old"})"));
}

// The reason must be the exact lower-case string in an object. Other JSON types, text that is not
// JSON and empty input give false rather than an error, which lets the 401 handling pass in
// whatever body arrived.
TEST(ExpiredReason, Table) {
  EXPECT_TRUE(relay_token::expired_reason(R"({"reason":"expired"})"));
  EXPECT_FALSE(relay_token::expired_reason(R"({"reason":"Expired"})"));
  EXPECT_FALSE(relay_token::expired_reason(R"({"reason":1})"));
  EXPECT_FALSE(relay_token::expired_reason(R"(["expired"])"));
  EXPECT_FALSE(relay_token::expired_reason("expired"));
  EXPECT_FALSE(relay_token::expired_reason(""));
}

}  // namespace
}  // namespace vorn_transport
