// The transport against the fake journal server on loopback, with shortened time limits.
#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fmt/format.h>

#include "support/closed_port.h"
#include "support/fake_journal_server.h"
#include "support/hostile_answers.h"
#include "tarnwick_core_tarn_client/transport.h"

namespace tarnwick_core_tarn_client {
namespace {

using namespace std::chrono_literals;
using tarnwick_test::FakeJournalServer;
using tarnwick_test::Reply;

// Limits that are absent stay absent, so the chat class still has no total limit and the stream
// class no read limit. The tests rely on this to tell which limit ended a call.
TransportLimits short_limits() {
  TransportLimits limits = TransportLimits::standard();
  for (ClassLimits& c : limits.by_class) {
    c.connect = 2s;
    if (c.read) c.read = 300ms;
    if (c.total) c.total = 1500ms;
  }
  return limits;
}

// A constant boundary makes the bytes of an upload predictable.
class FixedBoundary final : public BoundaryGenerator {
 public:
  std::string boundary() override { return "generated-boundary"; }
};

// The framework builds a new fixture for each test, so the server starts with no recorded requests
// and no scripted replies.
class TransportTest : public ::testing::Test {
 protected:
  // Must be declared before the two transports: their initialisers ask it for its port, and
  // members are set up in declaration order. It is also destroyed after them.
  FakeJournalServer server;
  // Standard limits where an answer is expected, so a loaded machine cannot fail a test.
  LoopbackHttpTransport transport{server.port(), TransportLimits::standard(), std::make_shared<FixedBoundary>()};
  // Shortened limits where a time-out is the point.
  LoopbackHttpTransport hasty{server.port(), short_limits(), std::make_shared<FixedBoundary>()};

  // Uses EXPECT because the fatal ASSERT macros need a function that returns void. With no request
  // recorded it returns an empty record, so the caller's checks fail instead of reading the front
  // of an empty list.
  tarnwick_test::RecordedRequest only_request() {
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? tarnwick_test::RecordedRequest{} : requests.front();
  }
};

TEST_F(TransportTest, BaseUrlNamesLocalhostAndPort) {
  EXPECT_EQ(transport.base_url(), fmt::format("http://localhost:{}", server.port()));
}

TEST_F(TransportTest, GetSendsEncodedQueryAndNoBody) {
  server.on("GET", "/api/x", Reply::json(200, {{"ok", true}}));
  // The body is set on purpose: a GET must drop it together with its Content-Type and
  // Content-Length headers, as the checks below confirm.
  const auto response = transport.request(ZudevoRequest{
      .path = "/api/x?a=1",
      .query = {QueryParam::single("q", "two words \xC3\xA9/~"), QueryParam::list("t", {"1", "2"}),
                QueryParam::list("none", {})},
      .headers = {},
      .body = JsonValue{{"ignored", 1}},
      .method = ZudevoMethod::Get,
  });
  ASSERT_TRUE(response) << response.error().describe();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, R"({"ok":true})");
  const auto request = only_request();
  EXPECT_EQ(request.method, "GET");
  // The path's own query comes first, then q with spaces as plus signs and the slash as %2F, then
  // t twice. The empty list leaves nothing behind.
  EXPECT_EQ(request.target, "/api/x?a=1&q=two+words+%C3%A9%2F~&t=1&t=2");
  EXPECT_EQ(request.body, "");
  EXPECT_FALSE(request.has_header("Content-Type"));
  EXPECT_FALSE(request.has_header("Content-Length"));
  EXPECT_EQ(request.header("Host"), fmt::format("localhost:{}", server.port()));
}

// Checks on the wire what the URL tests check as text: a query made up of just an empty list must
// leave the target as the bare path.
TEST_F(TransportTest, EmptyListParameterAddsNoQuestionMark) {
  server.on("DELETE", "/api/item/7", Reply::json(200, nullptr));
  ASSERT_TRUE(transport.request(ZudevoRequest{.path = "/api/item/7",
                                              .query = {QueryParam::list("k", {})},
                                              .method = ZudevoMethod::Delete}));
  const auto request = only_request();
  EXPECT_EQ(request.method, "DELETE");
  EXPECT_EQ(request.target, "/api/item/7");
}

TEST_F(TransportTest, PostSendsCompactJsonInItsOwnOrder) {
  server.on("POST", "/api/save", Reply::json(201, {{"id", 3}}));
  // The keys are deliberately out of alphabetical order, and the text holds a two-byte and a
  // four-byte character. The body must keep insertion order and send the characters as raw UTF-8,
  // not as escapes.
  JsonValue body = {{"zeta", 1}, {"alpha", "\xC3\xA9 \xF0\x9F\x98\x80"}, {"list", {1, nullptr}}};
  const auto response = transport.request(ZudevoRequest{.path = "/api/save",
                                                        .headers = {{"X-One", "1"}, {"X-Two", "2"}},
                                                        .body = body,
                                                        .method = ZudevoMethod::Post});
  ASSERT_TRUE(response) << response.error().describe();
  EXPECT_EQ(response->status, 201);
  const auto request = only_request();
  EXPECT_EQ(request.body, "{\"zeta\":1,\"alpha\":\"\xC3\xA9 \xF0\x9F\x98\x80\",\"list\":[1,null]}");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("X-One"), "1");
  EXPECT_EQ(request.header("X-Two"), "2");
  // Looking up headers by name cannot show their order, so the names are collected as they arrived
  // and the positions compared.
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) names.push_back(name);
  const auto one = std::find(names.begin(), names.end(), "X-One");
  const auto two = std::find(names.begin(), names.end(), "X-Two");
  EXPECT_LT(one, two);
}

// Unlike GET, a PUT without a body still announces a length of 0, so the server knows not to wait
// for one. No Content-Type is sent, as there is no content to describe.
TEST_F(TransportTest, PutWithoutBodySendsAnEmptyOne) {
  server.on("PUT", "/api/flag", Reply::json(200, {}));
  ASSERT_TRUE(transport.request(ZudevoRequest{.path = "/api/flag", .method = ZudevoMethod::Put}));
  const auto request = only_request();
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.header("Content-Length"), "0");
  EXPECT_FALSE(request.has_header("Content-Type"));
}

TEST_F(TransportTest, BodyThatCannotBeEncodedIsNotSent) {
  const auto response = transport.request(ZudevoRequest{
      .path = "/api/save", .body = JsonValue{{"bad", std::string("\xFF")}}, .method = ZudevoMethod::Post});
  ASSERT_FALSE(response);
  const auto* failure = response.error().get_if<ZudevoError::Transport>();
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->text.starts_with("failed to encode JSON request: ")) << failure->text;
  // The failure has to come before anything is sent; the server must not see a request with a
  // broken or empty body.
  EXPECT_TRUE(server.requests().empty());
}

// Any status that arrives whole counts as success at this level. Callers have to look at the
// status themselves, and the error body stays available to them.
TEST_F(TransportTest, ErrorStatusIsAReply) {
  server.on("GET", "/api/missing", Reply::json(404, {{"error", "nope"}}));
  const auto response = transport.request(ZudevoRequest{.path = "/api/missing"});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->body, R"({"error":"nope"})");
}

TEST_F(TransportTest, EveryBodyFramingReadsTheSameBytes) {
  std::string big(9 * 1024 * 1024 + 17, 'x');  // past Beast's default 8 MiB limit
  // Plants a changing letter every 4099 bytes, so a lost, repeated or swapped piece alters the
  // content even where the total length would still match.
  for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>('a' + i % 26);
  // The same bytes are sent with a declared length, in chunks of two settings, and ended by
  // closing the connection. The last entry is a chunked body with nothing in it.
  const Reply replies[] = {
      Reply::raw(200, big),
      Reply::raw(200, big).chunked(),
      Reply::raw(200, big).chunked(7777),
      Reply::raw(200, big).close_delimited(),
      Reply::raw(200, "").chunked(),
  };
  for (const Reply& reply : replies) {
    // Scripting the same route again replaces its earlier reply, so one path serves the whole
    // loop.
    server.on("GET", "/big", reply);
    const auto response = transport.request(ZudevoRequest{.path = "/big"});
    ASSERT_TRUE(response) << response.error().describe();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body.size(), reply.body.size());
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing megabytes of text, which
    // EXPECT_EQ would do.
    EXPECT_TRUE(response->body == reply.body);
  }
}

// An answer at the bound is read whole in every framing; one byte more is refused as too large,
// as is a declared length past the bound (before a body byte is read) and a body that never ends.
TEST_F(TransportTest, AnswersAreBoundedInEveryFraming) {
  // This string and the next differ by one byte, so the pair pins the bound as inclusive.
  const std::string at_bound(kMaxAnswerBytes, 'x');
  const std::string past_bound(kMaxAnswerBytes + 1, 'x');
  std::string zeros;  // sent over and over: "0,0,…"
  // 32768 rounds of two characters make a block of 65,536 bytes for the server to repeat.
  for (int i = 0; i < 32768; ++i) zeros += "0,";
  // Rows with a declared length send ten bytes but announce far more, so a refusal must rest on
  // the header. 18,000,000,000,000,000,000 fits in an unsigned 64-bit number but not in a signed
  // one, where it would turn negative and slip under the bound. The 404 row shows that error
  // replies get no exemption. In the endless rows the count of bytes received has to trip the
  // bound, since no end ever comes.
  const struct {
    Reply reply;
    bool read;
  } cases[] = {
      {Reply::raw(200, at_bound), true},
      {Reply::raw(200, at_bound).chunked(1 << 20), true},
      {Reply::raw(200, at_bound).close_delimited(), true},
      {Reply::raw(200, past_bound), false},
      {Reply::raw(200, past_bound).chunked(1 << 20), false},
      {Reply::raw(200, past_bound).chunked(), false},
      {Reply::raw(200, past_bound).close_delimited(), false},
      {Reply::raw(200, "0123456789").declaring(1'200'000'000), false},
      {Reply::raw(200, "0123456789").declaring(18'000'000'000'000'000'000u), false},
      {Reply::raw(404, "0123456789").declaring(kMaxAnswerBytes + 1), false},
      {Reply::raw(200, zeros).with_fault(Reply::Fault::Endless), false},
      {Reply::raw(200, zeros).close_delimited().with_fault(Reply::Fault::Endless), false},
  };
  for (const auto& c : cases) {
    // Names the case by size, framing and fault, since the bodies are far too large to print.
    SCOPED_TRACE(fmt::format("{} bytes, framing {}, fault {}", c.reply.body.size(), static_cast<int>(c.reply.framing),
                             static_cast<int>(c.reply.fault)));
    server.on("GET", "/big", c.reply);
    const auto response = transport.request(ZudevoRequest{.path = "/big"});
    if (c.read) {
      ASSERT_TRUE(response) << response.error().describe();
      EXPECT_TRUE(response->body == c.reply.body);
    } else {
      ASSERT_FALSE(response);
      // Too much body is reported as its own kind of error, apart from the malformed answers that
      // oversized framing gives.
      EXPECT_TRUE(response.error().is<ZudevoError::AnswerTooLarge>()) << response.error().describe();
    }
  }
}

// The three roads an answer comes by.
enum class Road { Request, Upload, Stream };

// The answer to a request for "/hostile" on `road`: a reply's body, or the stream read to its end.
std::expected<std::string, ZudevoError> answer_by(LoopbackHttpTransport& transport, Road road) {
  // A stream can fail in two places: on opening, when the head is at fault, and on a later read,
  // when the chunk framing or trailer is. Both errors are handed back, so the caller judges all
  // three roads alike. A read of 0 bytes marks the end.
  if (road == Road::Stream) {
    auto stream = transport.open_sse(ZudevoStreamRequest{.path = "/hostile"});
    if (!stream) return std::unexpected(stream.error());
    std::string all;
    char buffer[8192];
    for (;;) {
      const auto n = (*stream)->read(buffer);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) return all;
      all.append(buffer, *n);
    }
  }
  // The upload carries one small field to have a body to send; it is the answer that is under
  // test.
  auto reply = road == Road::Request ? transport.request(ZudevoRequest{.path = "/hostile"})
                                     : transport.upload(ZudevoUpload{.path = "/hostile", .fields = {{"a", "b"}}});
  if (!reply) return std::unexpected(reply.error());
  return reply->body;
}

// Every byte of an answer counts against a bound on every road: a head, chunk-size line or
// trailer section within its bound is read, one past it (its server would go on for gigabytes)
// is refused as malformed once the bound is passed, as is framing the parser cannot read.
TEST_F(TransportTest, AnswerFramingIsBoundedOnEveryRoad) {
  struct Case {
    std::string name;
    Reply reply;
    bool read;
  };
  // Three groups: floods at half the framing bound that must be read, floods of 16 MiB that must
  // be refused, and framing that cannot be parsed at all.
  std::vector<Case> cases;
  // Half the bound leaves room for the ordinary framing bytes that come along with the flood and
  // count as well.
  for (auto& flood : tarnwick_test::framing_floods(kMaxAnswerFramingBytes / 2)) {
    cases.push_back({"half the bound of " + flood.name, std::move(flood.reply), true});
  }
  for (auto& flood : tarnwick_test::framing_floods(std::uint64_t{16} << 20)) {
    cases.push_back({"16 MiB of " + flood.name, std::move(flood.reply), false});
  }
  for (auto& malformed : tarnwick_test::malformed_framings()) {
    cases.push_back({malformed.name, std::move(malformed.reply), false});
  }
  for (const Road road : {Road::Request, Road::Upload, Road::Stream}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("road {}, {}", static_cast<int>(road), c.name));
      // Requests and streams arrive as GET and uploads as POST, so both routes get the same reply.
      server.on("GET", "/hostile", c.reply);
      server.on("POST", "/hostile", c.reply);
      const auto answer = answer_by(transport, road);
      if (c.read) {
        ASSERT_TRUE(answer) << answer.error().describe();
        // However large the framing was, the body that comes out must be just these two
        // characters, with no flood bytes mixed in.
        EXPECT_EQ(*answer, "{}");
      } else {
        ASSERT_FALSE(answer);
        EXPECT_TRUE(answer.error().is<ZudevoError::MalformedAnswer>()) << answer.error().describe();
      }
    }
  }
}

// Checks the fake server rather than the transport: with two scripted replies, the third call gets
// the second one again. Tests that script a single reply lean on this when they call a route more
// than once.
TEST_F(TransportTest, SequencesServeInOrderThenRepeatTheLast) {
  server.on("GET", "/page", {Reply::json(200, 1), Reply::json(200, 2)});
  std::vector<std::string> bodies;
  for (int i = 0; i < 3; ++i) bodies.push_back(transport.request(ZudevoRequest{.path = "/page"})->body);
  EXPECT_EQ(bodies, (std::vector<std::string>{"1", "2", "2"}));
}

TEST(TransportFailure, RefusedConnectionIsTransport) {
  const tarnwick_test::ClosedPort closed;
  LoopbackHttpTransport transport(closed.port(), short_limits(), std::make_shared<FixedBoundary>());
  const auto response = transport.request(ZudevoRequest{.path = "/api/x"});
  ASSERT_FALSE(response);
  const auto* failure = response.error().get_if<ZudevoError::Transport>();
  ASSERT_NE(failure, nullptr) << response.error().describe();
  // The system's own reason has to survive into the message, so a user can tell a refused
  // connection from other failures.
  EXPECT_NE(failure->text.find("refused"), std::string::npos) << failure->text;
}

TEST(TransportFailure, PortOutsideTheRangeIsNeverCutTo16Bits) {
  FakeJournalServer server;
  server.on("GET", "/api/x", Reply::json(200, 1));
  // Cut to 16 bits, 65536 plus the server's port would be exactly that port, and the request would
  // wrongly succeed. The other values cover zero, a negative number (65535 when cut) and one past
  // 32 bits (0 when cut).
  for (const std::int64_t port : {std::int64_t{65536} + server.port(), std::int64_t{0}, std::int64_t{-1},
                                  std::int64_t{1} << 40}) {
    SCOPED_TRACE(port);
    LoopbackHttpTransport transport(port, short_limits(), std::make_shared<FixedBoundary>());
    const auto response = transport.request(ZudevoRequest{.path = "/api/x"});
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().is<ZudevoError::Transport>()) << response.error().describe();
  }
  // Proves that none of the four calls reached the live server, even by accident.
  EXPECT_TRUE(server.requests().empty());
}

// The expected text is spelled out per case, because it follows from the method and the timeout
// class together.
struct HangCase {
  ZudevoMethod method;
  TimeoutClass timeout_class;
  Reply reply;
  std::string expected;
};

// The transport waits by its shortened limits, yet the message quotes the fixed limits of the
// class: a call ended by the 300 ms read limit still says read=20s. Two cases stall before the
// head and two after it, so the limit must hold in both phases. The chat class has no total limit,
// so there the read limit alone must end the call.
TEST_F(TransportTest, HangingServerTimesOutWithTheClassText) {
  const HangCase cases[] = {
      {ZudevoMethod::Get, TimeoutClass::Standard, Reply::hang(),
       "GET /slow exceeded local zudevo timeout (connect=2s, read=20s, total=30s)"},
      {ZudevoMethod::Post, TimeoutClass::Chat, Reply::hang(),
       "POST /slow exceeded local zudevo timeout (connect=10s, read=10s, total=none)"},
      {ZudevoMethod::Get, TimeoutClass::Standard,
       Reply::raw(200, "partial body").with_fault(Reply::Fault::HangAfterHead),
       "GET /slow exceeded local zudevo timeout (connect=2s, read=20s, total=30s)"},
      {ZudevoMethod::Get, TimeoutClass::Chat, Reply::raw(200, "partial").with_fault(Reply::Fault::HangAfterHead),
       "GET /slow exceeded local zudevo timeout (connect=10s, read=10s, total=none)"},
  };
  for (const HangCase& c : cases) {
    SCOPED_TRACE(c.expected);
    server.on(std::string(method_name(c.method)), "/slow", c.reply);
    const auto response =
        hasty.request(ZudevoRequest{.path = "/slow", .method = c.method, .timeout_class = c.timeout_class});
    ASSERT_FALSE(response);
    // Comparing whole error values checks the kind and the text at once.
    EXPECT_EQ(response.error(), ZudevoError{ZudevoError::Timeout{c.expected}});
  }
}

TEST_F(TransportTest, UploadThatHangsTimesOutWithTheUploadText) {
  server.on("POST", "/up", Reply::hang());
  // No timeout class is given here; an upload is expected to report the upload limits by itself.
  const auto response = hasty.upload(ZudevoUpload{.path = "/up"});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), ZudevoError{ZudevoError::Timeout{
                                  "POST /up exceeded local zudevo timeout (connect=2s, read=120s, total=180s)"}});
}

TEST(TransportFailure, TotalLimitEndsACallWithoutAReadLimit) {
  FakeJournalServer server;
  server.on("GET", "/slow", Reply::hang());
  TransportLimits limits = short_limits();
  // With the read limit gone and the connect limit still at 2 s, only the total of 300 ms can end
  // the call that soon. The changes go to slot 0, which the test takes as the class of a request
  // that names none.
  limits.by_class[0].read = std::nullopt;
  limits.by_class[0].total = 300ms;
  LoopbackHttpTransport transport(server.port(), limits, std::make_shared<FixedBoundary>());
  const auto response = transport.request(ZudevoRequest{.path = "/slow"});
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().is<ZudevoError::Timeout>());
}

// One reply closes without answering, the other breaks off inside its body. A body cut short must
// become an error and not a shorter success, and it counts as a transport failure, not as a
// time-out or a malformed answer.
TEST_F(TransportTest, ServerThatClosesIsTransport) {
  for (const Reply& reply : {Reply::close(), Reply::raw(200, "0123456789").with_fault(Reply::Fault::CloseMidBody)}) {
    server.on("GET", "/gone", reply);
    const auto response = hasty.request(ZudevoRequest{.path = "/gone"});
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().is<ZudevoError::Transport>()) << response.error().describe();
  }
}

TEST_F(TransportTest, UploadSendsMultipartWithTheGivenBoundary) {
  server.on("POST", "/app/import/api/upload", Reply::json(200, {{"ok", true}}));
  // The boundary given here must win over the fixture's generator, which would supply
  // "generated-boundary". The data length 7 counts the four characters of "# hi", a zero byte and
  // the line break, so the upload is shown to carry binary data.
  const auto response = transport.upload(ZudevoUpload{
      .path = "/app/import/api/upload",
      .fields = {{"client_item_id", "abc"}, {"na\"me", "v"}},
      .files = {{"file", "notes \"1\".md", std::string("# hi\0\r\n", 7), "text/markdown"},
                {"blob", "b.bin", "\xFF\x00", std::nullopt}},
      .headers = {{"X-Extra", "yes"}},
      .boundary = "given-boundary",
  });
  ASSERT_TRUE(response) << response.error().describe();
  const auto request = only_request();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/app/import/api/upload");
  EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=given-boundary");
  EXPECT_EQ(request.header("X-Extra"), "yes");
  // Ties the bytes on the wire to build_multipart_body, so this test need not repeat the whole
  // layout.
  EXPECT_EQ(request.body, build_multipart_body({{"client_item_id", "abc"}, {"na\"me", "v"}},
                                               {{"file", "notes \"1\".md", std::string("# hi\0\r\n", 7), "text/markdown"},
                                                {"blob", "b.bin", "\xFF\x00", std::nullopt}},
                                               "given-boundary"));
  // Two fields followed by two files, in the order given; the index checks below depend on that.
  ASSERT_EQ(request.parts.size(), 4u);
  EXPECT_EQ(request.parts[0].name, "client_item_id");
  EXPECT_EQ(request.parts[0].data, "abc");
  // The recorded name is still in its escaped form, with the backslash before the quote, so this
  // shows what was sent and not what a decoding server would make of it.
  EXPECT_EQ(request.parts[1].name, "na\\\"me");
  EXPECT_EQ(request.parts[2].filename, "notes \\\"1\\\".md");
  EXPECT_EQ(request.parts[2].content_type, "text/markdown");
  EXPECT_EQ(request.parts[2].data, std::string("# hi\0\r\n", 7));
  EXPECT_EQ(request.parts[3].content_type, std::nullopt);
  EXPECT_EQ(request.parts[3].data, "\xFF");  // "\xFF\x00" as a C string is one byte
}

// With no boundary in the upload the generator supplies one, and the same value must appear in the
// header, in the first line and in the closing line, or a server could not split the parts.
TEST_F(TransportTest, UploadWithoutBoundaryAsksTheGenerator) {
  server.on("POST", "/up", Reply::json(200, 1));
  ASSERT_TRUE(transport.upload(ZudevoUpload{.path = "/up", .fields = {{"a", "b"}}}));
  const auto request = only_request();
  EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=generated-boundary");
  EXPECT_TRUE(request.body.starts_with("--generated-boundary\r\n"));
  EXPECT_TRUE(request.body.ends_with("--generated-boundary--\r\n"));
}

// The peer accepts and closes at once while a large body is being written: the write fails,
// the process does not die of SIGPIPE.
TEST(TransportFailure, PeerClosingDuringALargeUploadIsTransport) {
  // A bare acceptor stands in for the fake server because the peer must close without reading the
  // request. Port 0 lets the system pick a free port, which is read back before the thread starts.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::uint16_t port = acceptor.local_endpoint().port();
  std::thread closer([&] {
    // The calls that take an error code do not throw. An exception leaving this thread would end
    // the whole test program.
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket socket = acceptor.accept(ec);
    socket.close(ec);
  });
  LoopbackHttpTransport transport(port, short_limits(), std::make_shared<FixedBoundary>());
  // At 8 MiB the body is meant to be too large to vanish into the socket buffers, so the write is
  // still going on when the peer closes.
  const auto response = transport.upload(ZudevoUpload{
      .path = "/up", .files = {{"file", "big.bin", std::string(8 * 1024 * 1024, 'z'), std::nullopt}}});
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().is<ZudevoError::Transport>()) << response.error().describe();
  // The thread uses the acceptor and its context by reference, so it has to finish before they are
  // destroyed.
  closer.join();
}

// Reads until the stream reports 0 bytes. An error marks the test as failed and still returns what
// came before it, so the caller's comparison shows how far the stream got.
std::string read_all(ZudevoStream& stream) {
  std::string all;
  char buffer[8192];
  for (;;) {
    const auto n = stream.read(buffer);
    if (!n) ADD_FAILURE() << n.error().describe();
    if (!n || *n == 0) return all;
    all.append(buffer, *n);
  }
}

TEST_F(TransportTest, EventStreamOpensOnTheHeadAndReadsPushedChunks) {
  server.serve_events("/sse/events");
  // Opening has to return once the head is in, before any event exists. The transport with short
  // limits is used on purpose: its 300 ms read limit must not apply to a stream.
  auto stream = hasty.open_sse(ZudevoStreamRequest{.path = "/sse/events"});
  ASSERT_TRUE(stream) << stream.error().describe();
  // Events are pushed only once the server counts this client as connected; an earlier push might
  // find nobody to send to.
  ASSERT_TRUE(server.wait_for_event_clients(1));
  // Longer than every shortened read limit: the stream class has none.
  std::this_thread::sleep_for(500ms);
  server.push_events("data: {\"a\": 1}\n\n");
  char buffer[8192];
  // A single read returns the pushed event while the stream is still open, so reading does not
  // wait for the buffer to fill or the stream to end.
  const auto first = (*stream)->read(buffer);
  ASSERT_TRUE(first) << first.error().describe();
  EXPECT_EQ(std::string(buffer, *first), "data: {\"a\": 1}\n\n");
  // The two bytes of one character go out in separate pushes. The stream passes raw bytes on, so
  // they must join up again unchanged whatever way the reads split them.
  server.push_events("data: \xC3");
  server.push_events("\xA9\n\n");
  server.end_events();
  EXPECT_EQ(read_all(**stream), "data: \xC3\xA9\n\n");
  // Reading past the end is allowed and gives 0 again, not an error.
  const auto after_end = (*stream)->read(buffer);
  ASSERT_TRUE(after_end);
  EXPECT_EQ(*after_end, 0u);
  const auto request = only_request();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/sse/events");
}

// Nothing is scripted for this path, so the fake server sends its error reply. Opening succeeds
// all the same and the error text comes out as stream content, so a caller must not take an open
// stream as a sign of success.
TEST_F(TransportTest, EventStreamStatusIsNotExamined) {
  auto stream = transport.open_sse(ZudevoStreamRequest{.path = "/sse/other"});
  ASSERT_TRUE(stream) << stream.error().describe();
  EXPECT_EQ(read_all(**stream), R"({"error":"no scripted reply"})");
}

TEST(TransportFailure, EventStreamHeadIsAwaitedForTheConnectLimitOnly) {
  // The stream class has no read limit: the head is bounded by the connect limit, the body not.
  TransportLimits limits = short_limits();
  // Changes the stream class alone, to a value well below the 2 s the other classes keep.
  limits.by_class[static_cast<std::size_t>(TimeoutClass::Stream)].connect = 300ms;
  FakeJournalServer silent;
  silent.on("GET", "/sse/events", Reply::hang());
  LoopbackHttpTransport transport(silent.port(), limits, std::make_shared<FixedBoundary>());
  const auto start = std::chrono::steady_clock::now();
  const auto stream = transport.open_sse(ZudevoStreamRequest{.path = "/sse/events"});
  ASSERT_FALSE(stream);
  // A lower bound on the wait shows that the limit really ran out and the call did not fail at
  // once for another reason. No upper bound is set, as a busy machine could break it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(stream.error(), ZudevoError{ZudevoError::Timeout{
                                "GET /sse/events exceeded local zudevo timeout (connect=10s, read=none, total=none)"}});

  // The second half uses the same limits against a server that sends its head promptly and then
  // stays quiet. The 600 ms pause is twice the connect limit, so a timer left running after the
  // head would break the stream before the event arrives.
  FakeJournalServer quiet;
  quiet.serve_events("/sse/events");
  LoopbackHttpTransport patient(quiet.port(), limits, std::make_shared<FixedBoundary>());
  auto open = patient.open_sse(ZudevoStreamRequest{.path = "/sse/events"});
  ASSERT_TRUE(open) << open.error().describe();
  std::this_thread::sleep_for(600ms);
  quiet.push_events("data: {}\n\n");
  quiet.end_events();
  EXPECT_EQ(read_all(**open), "data: {}\n\n");
}

// Opening a stream reports a refused connection as the same kind of error that a plain request
// gives, so callers can handle both in one way.
TEST(TransportFailure, EventStreamRefusedIsTransport) {
  const tarnwick_test::ClosedPort closed;
  LoopbackHttpTransport transport(closed.port(), short_limits(), std::make_shared<FixedBoundary>());
  const auto stream = transport.open_sse(ZudevoStreamRequest{.path = "/sse/events"});
  ASSERT_FALSE(stream);
  EXPECT_TRUE(stream.error().is<ZudevoError::Transport>());
}

}  // namespace
}  // namespace tarnwick_core_tarn_client
