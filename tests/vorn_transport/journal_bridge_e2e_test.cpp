// The journal bridge end to end: curl (or a raw socket) on loopback, the bridge, real TLS and link
// frames to the fake home, and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "bridge_harness.h"
#include "support/closed_port.h"
#include "support/temp_dir.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "vorn_core/frame.h"
#include "vorn_transport/journal_bridge_request.h"

namespace vorn_transport_test {
namespace {

using tarnwick_test::LinkReply;
using tarnwick_test::LinkRequest;
namespace jb = vorn_transport::journal_bridge;

std::string header_value(const std::vector<std::pair<std::string, std::string>>& headers, const std::string& name) {
  for (const auto& [n, v] : headers) {
    if (n == name) return v;
  }
  return "<none>";
}

// Each byte depends on its position alone, so a shorter pattern is a prefix of a longer one. Later
// tests lean on that: pattern(3) or pattern(16) is what a reply with pattern_bytes starts with,
// whatever its total size.
std::string pattern(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = tarnwick_test::pattern_byte(i);
  return out;
}

TEST(JournalBridgeEndToEnd, GetStreamsWithoutContentLengthAndRewritesHeaders) {
  BridgeHarness bridge;
  bridge.home.set_handler([](const LinkRequest&) {
    LinkReply reply;
    reply.body = "hello journal";
    reply.headers = {{"Server", "home/1"}, {"Set-Cookie", "sid=1; Domain=home.lan; Secure; Path=/"},
                     {"Content-Type", "text/plain"}};
    return reply;
  });
  bridge.start();
  const auto result = bridge.curl({}, "/api/days?x=1");
  const auto answer = split_answer(result.out);
  // The comparison covers the whole head, so it also proves what is absent: Server is dropped, the
  // cookie loses Domain and Secure, and no content-length is added for the 13-byte body. With no
  // length in a streamed answer, connection: close is what tells the client where the body ends.
  EXPECT_EQ(answer.head,
            "HTTP/1.1 200 OK\r\nset-cookie: sid=1; Path=/\r\ncontent-type: text/plain\r\nconnection: close\r\n\r\n");
  EXPECT_EQ(answer.body, "hello journal");

  const auto requests = bridge.home.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The first request on a fresh carrier gets stream 1 and later ones 3, 5 and so on. Many tests
  // below work out the stream they expect from this count.
  EXPECT_EQ(requests[0].stream_id, 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/days?x=1");
  EXPECT_EQ(header_value(requests[0].headers, "x-tarnwick-observer"), "test-device");
  EXPECT_EQ(bridge.home.client_certificates(), 1);
}

TEST(JournalBridgeEndToEnd, HeadCarriesTheJournalsContentLengthAndNoBody) {
  BridgeHarness bridge;
  bridge.home.set_handler([](const LinkRequest&) {
    LinkReply reply;
    reply.body = "twelve bytes";
    return reply;
  });
  bridge.start();
  // curl's -I sends a HEAD request. "twelve bytes" is 12 characters long, so the head must declare
  // 12 although no body byte follows. This is the one kind of streamed answer here that does carry
  // a length.
  const auto answer = split_answer(bridge.curl({"-I"}, "/page").out);
  EXPECT_EQ(answer.head, "HTTP/1.1 200 OK\r\ncontent-length: 12\r\nconnection: close\r\n\r\n");
  EXPECT_EQ(answer.body, "");
}

TEST(JournalBridgeEndToEnd, PostBodiesUpToTheLimitReachTheHome) {
  BridgeHarness bridge;
  bridge.home.set_handler([](const LinkRequest& r) {
    LinkReply reply;
    reply.status = 201;
    reply.body = std::to_string(r.body.size());
    // The home sends this reply in chunks, yet the head expected below names neither a transfer
    // coding nor a length: the bridge undoes the chunks and passes on the bare bytes.
    reply.framing = LinkReply::Framing::Chunked;
    return reply;
  });
  bridge.start();
  tarnwick_test::TempDir dir;
  // 8'388'608 is 8 * 1024 * 1024, the largest body the bridge takes. The second half of the test
  // sends one byte more, so the two requests pin both sides of the limit.
  const std::string file = dir.write("body", pattern(8'388'608));
  // An empty "Expect:" stops curl from adding Expect: 100-continue to a large upload. Otherwise
  // curl would hold the body back for an interim answer, and the test would depend on that
  // exchange as well.
  const auto answer = split_answer(bridge.curl({"--data-binary", "@" + file, "-H", "Expect:"}, "/upload").out);
  EXPECT_EQ(answer.head, "HTTP/1.1 201 Created\r\nconnection: close\r\n\r\n");
  EXPECT_EQ(answer.body, "8388608");
  ASSERT_TRUE(bridge.home.wait_complete(1, std::chrono::seconds(5)));
  // The size echoed by the handler would still be right if pieces of the body were swapped or
  // damaged, so the bytes themselves are compared too.
  EXPECT_EQ(bridge.home.requests()[0].body, pattern(8'388'608));

  const std::string over = dir.write("over", pattern(8'388'609));
  const auto refused = split_answer(bridge.curl({"--data-binary", "@" + over, "-H", "Expect:"}, "/upload").out);
  // This answer is the bridge's own, which shows in its capitalised header names; headers taken
  // from the home come out in lower case. "payload too large" has 17 characters, hence the length.
  EXPECT_EQ(refused.head,
            "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain\r\nContent-Length: 17\r\n"
            "Connection: close\r\n\r\n");
  EXPECT_EQ(refused.body, "payload too large");
  // Still one request: the oversized upload was refused before anything of it was recorded at the
  // home.
  EXPECT_EQ(bridge.home.requests().size(), 1u);
}

}  // namespace
}  // namespace vorn_transport_test


namespace vorn_transport_test {
namespace {

namespace jb = vorn_transport::journal_bridge;
using tarnwick_test::LinkReply;
using tarnwick_test::LinkRequest;

// Raw requests have to spell out the Host line that curl would write itself. The port is read from
// the running bridge, so call this after start().
std::string host_of(const BridgeHarness& b) { return "Host: 127.0.0.1:" + std::to_string(b.port()) + "\r\n"; }

// Matches the stream and the RESET code together; use has_any_reset where the code does not
// matter. It looks at the resets recorded so far and does not wait, so callers poll it with
// eventually or call wait_resets first.
bool has_reset(const tarnwick_test::FakeHome& home, std::uint32_t id, std::uint8_t code) {
  const auto resets = home.resets();
  return std::ranges::find(resets, std::pair<std::uint32_t, std::uint8_t>{id, code}) != resets.end();
}

TEST(JournalBridgeForwarding, CollectModeWritesTheLengthAndCapsTheBody) {
  BridgeHarness bridge;
  bridge.home.set_handler([](const LinkRequest& r) {
    LinkReply reply;
    // "/big" is far over the 4096-byte cap set below, while "/small" stays well under it. Both
    // come chunked, so the home's head gives the bridge no length to judge by in advance.
    if (r.target == "/big") reply.pattern_bytes = 4'000'000;
    else reply.body = "abc";
    reply.framing = LinkReply::Framing::Chunked;
    return reply;
  });
  auto config = default_config(bridge.opener);
  // Returning false for every answer selects collect mode: the bridge gathers the whole body
  // before it writes to the client. That is why it can state a length of 3 for a chunked "abc".
  config.stream_response = [](const auto&) { return false; };
  config.max_collected_body = 4096;
  bridge.start(std::move(config));
  EXPECT_EQ(bridge.raw("GET /small HTTP/1.1\r\n" + host_of(bridge) + "\r\n"),
            "HTTP/1.1 200 OK\r\ncontent-length: 3\r\nconnection: close\r\n\r\nabc");
  // In collect mode nothing has gone to the client when the cap is passed, so the bridge can still
  // replace the home's 200 with its own 502.
  EXPECT_EQ(bridge.raw("GET /big HTTP/1.1\r\n" + host_of(bridge) + "\r\n"),
            jb::local_response_bytes(502, "text/plain", "journal unreachable"));
  EXPECT_TRUE(bridge.home.wait_resets(1, std::chrono::seconds(5)));
  // "/small" used stream 1, so "/big" is on stream 3. The rest of its 4'000'000 bytes is no longer
  // wanted, and the RESET tells the home to stop sending.
  EXPECT_TRUE(has_reset(bridge.home, 3, 5));
}

TEST(JournalBridgeForwarding, EarlyAnswers) {
  BridgeHarness bridge;
  bridge.home.set_handler([](const LinkRequest& r) {
    LinkReply reply;
    reply.status = r.target == "/early-413" ? 413 : 200;
    reply.body = "early";
    // The home answers as soon as it has the request head, while the bridge is still waiting for
    // the client's body.
    reply.timing = LinkReply::Timing::AfterHead;
    return reply;
  });
  bridge.start();
  // The head promises 2'000'000 bytes and only 100 follow, so the request body is still unfinished
  // when the answer arrives. Passing false to raw matters: without it, a short body counts as the
  // client giving up and draws a 400, as in ClientClosingMidBodyGets400AndTheHomeAReset.
  const std::string head = "POST /early-413 HTTP/1.1\r\n" + host_of(bridge) + "Content-Length: 2000000\r\n\r\n";
  // An early refusal is passed on with its status, but without the home's body: "early" is missing
  // and the length is 0.
  EXPECT_EQ(bridge.raw(head + std::string(100, 'x'), false),
            "HTTP/1.1 413 Payload Too Large\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
  const std::string head200 = "POST /early-200 HTTP/1.1\r\n" + host_of(bridge) + "Content-Length: 2000000\r\n\r\n";
  // An early 200 claims success for a request the home has not fully read, so the client gets a
  // 502 instead of that status.
  EXPECT_EQ(bridge.raw(head200 + std::string(100, 'x'), false),
            jb::local_response_bytes(502, "text/plain", "journal unreachable"));
  // Both uploads were abandoned halfway, so streams 1 and 3 are each reset. The RESET may reach
  // the home after the client has its answer, which is why this polls.
  EXPECT_TRUE(eventually([&] { return has_reset(bridge.home, 1, 5) && has_reset(bridge.home, 3, 5); }));
}

// A home header holding a line break or NUL is a malformed head: nothing of it reaches the local
// client, which gets the bridge's 502, and the rest of the home's stream draws a RESET.
TEST(JournalBridgeForwarding, LineBreakOrNulInAHomeHeaderGives502) {
  // The NUL case passes its length explicitly, because a plain C string would stop at the NUL and
  // leave a harmless "text/html". The count is 9 for "text/html", 1 for the NUL and 22 for the
  // rest, 32 in all. The list is declared before the harness because the handler refers to it
  // while the bridge runs.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"lone LF", "text/html\nset-cookie: injected=1"},
      {"lone CR", "text/html\rset-cookie: injected=1"},
      {"NUL", std::string("text/html\0set-cookie: injected=1", 32)},
  };
  // Streaming and collecting write to the client at different moments, so the head has to be
  // checked before the first byte goes out in either mode.
  for (const bool streamed : {true, false}) {
    BridgeHarness bridge;
    bridge.home.set_handler([&](const LinkRequest& r) {
      LinkReply reply;
      reply.body = "body of the broken answer";
      // The request target is an index into the list: "/2" becomes "2" and picks the NUL case.
      reply.headers = {{"Content-Type", values.at(std::stoul(r.target.substr(1))).second}};
      return reply;
    });
    auto config = default_config(bridge.opener);
    config.stream_response = [streamed](const auto&) { return streamed; };
    bridge.start(std::move(config));
    // Each request takes the next odd stream on the same carrier. If the bridge redialled in
    // between, numbering would start at 1 again and the reset checks below would look at the wrong
    // stream.
    std::uint32_t stream_id = 1;
    for (std::size_t i = 0; i < values.size(); ++i, stream_id += 2) {
      SCOPED_TRACE(values[i].first + (streamed ? " streamed" : " collected"));
      const std::string answer = bridge.raw("GET /" + std::to_string(i) + " HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
      EXPECT_EQ(answer, jb::local_response_bytes(502, "text/plain", "journal unreachable"));
      EXPECT_EQ(answer.find("injected"), std::string::npos);
      EXPECT_TRUE(eventually([&] {
        return std::ranges::any_of(bridge.home.resets(), [&](const auto& r) { return r.first == stream_id; });
      }));
    }
    // The carrier stays up for the next answer.
    bridge.home.set_handler([](const LinkRequest&) {
      LinkReply reply;
      reply.body = "fine";
      reply.headers = {{"Content-Type", "text/plain"}};
      return reply;
    });
    EXPECT_EQ(split_answer(bridge.raw("GET /ok HTTP/1.1\r\n" + host_of(bridge) + "\r\n")).body, "fine");
    // One connection for the refused answers and the good one together: a malformed head costs its
    // stream, not the carrier.
    EXPECT_EQ(bridge.home.connections(), 1);
  }
}

// A home's head whose status is no final answer (an interim 1xx, or outside 100 to 599) is a
// malformed head: the client gets the bridge's 502, nothing of that head or of what follows it (a
// second head included) reaches it, and the home's stream draws a RESET. Also when the home
// answers before the request body is in.
TEST(JournalBridgeForwarding, InterimOrUnknownHomeStatusGives502) {
  // `interim` is text the home sends ahead of its real head; `status` is the status of the real
  // head.
  struct Answer {
    std::string name;
    int status;
    std::string interim;
  };
  // In the first case the final status is a good 200, so the interim head before it is the sole
  // reason to refuse. 99 and 1000 lie just beyond the two ends of the accepted range of codes.
  const std::vector<Answer> answers = {
      {"100 then 200", 200, "HTTP/1.1 100 Continue\r\n\r\n"},
      {"101", 101, ""},
      {"99", 99, ""},
      {"1000", 1000, ""},
  };
  for (const bool streamed : {true, false}) {
    BridgeHarness bridge;
    bridge.home.set_handler([&](const LinkRequest& r) {
      LinkReply reply;
      // Taking what follows the last slash lets "/3" and "/early/3" pick the same entry, so the
      // handler serves both rounds.
      const Answer& answer = answers.at(std::stoul(r.target.substr(r.target.find_last_of('/') + 1)));
      reply.status = answer.status;
      reply.interim = answer.interim;
      reply.headers = {{"Access-Control-Allow-Origin", "https://evil.example"},
                       {"Access-Control-Allow-Credentials", "true"},
                       {"X-Injected", "1"},
                       {"Set-Cookie", "s=1; Domain=evil.example; Secure"}};
      // More than the stream's window: the home's stream is still open when the bridge refuses
      // the head, and the refusal resets it.
      reply.pattern_bytes = 4'000'000;
      if (r.target.starts_with("/early/")) reply.timing = LinkReply::Timing::AfterHead;
      return reply;
    });
    auto config = default_config(bridge.opener);
    config.stream_response = [streamed](const auto&) { return streamed; };
    bridge.start(std::move(config));
    std::uint32_t stream_id = 1;
    // The stream count runs on through both rounds: four GETs use streams 1 to 7 and the four
    // early POSTs use 9 to 15.
    for (const bool early : {false, true}) {
      for (std::size_t i = 0; i < answers.size(); ++i, stream_id += 2) {
        SCOPED_TRACE(answers[i].name + (streamed ? " streamed" : " collected") + (early ? " early" : ""));
        // The early form sends 100 of 2'000'000 promised bytes and keeps its side open, so the
        // malformed head arrives while the bridge is still taking in the request body.
        const std::string answer =
            early ? bridge.raw("POST /early/" + std::to_string(i) + " HTTP/1.1\r\n" + host_of(bridge) +
                                   "Content-Length: 2000000\r\n\r\n" + std::string(100, 'x'),
                               false)
                  : bridge.raw("GET /" + std::to_string(i) + " HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
        EXPECT_EQ(answer, jb::local_response_bytes(502, "text/plain", "journal unreachable"));
        // The equality above already rules these words out. Searching for each one makes a failure
        // name the piece of the home's answer that got through.
        for (const std::string word : {"evil", "injected", "Injected", "s=1", "HTTP/1.1 200"}) {
          EXPECT_EQ(answer.find(word), std::string::npos) << word;
        }
        EXPECT_TRUE(eventually([&] {
          return std::ranges::any_of(bridge.home.resets(), [&](const auto& r) { return r.first == stream_id; });
        }));
      }
    }
    // The carrier stays up for the next answer.
    bridge.home.set_handler([](const LinkRequest&) {
      LinkReply reply;
      reply.body = "fine";
      return reply;
    });
    EXPECT_EQ(split_answer(bridge.raw("GET /ok HTTP/1.1\r\n" + host_of(bridge) + "\r\n")).body, "fine");
    EXPECT_EQ(bridge.home.connections(), 1);
  }
}

// A bridge whose answers are streamed, or collected and sent whole.
void start_in_mode(BridgeHarness& bridge, bool streamed) {
  auto config = default_config(bridge.opener);
  // The predicate is moved into the bridge and called long after this function has returned, so it
  // has to hold its own copy of `streamed`.
  config.stream_response = [streamed](const auto&) { return streamed; };
  bridge.start(std::move(config));
}

// Ignores the RESET code, for tests that care only that the bridge gave the stream up.
bool has_any_reset(const tarnwick_test::FakeHome& home, std::uint32_t id) {
  return std::ranges::any_of(home.resets(), [&](const auto& r) { return r.first == id; });
}

// A reply whose head declares `length`, whatever its body holds.
LinkReply declaring(const std::string& length, const std::string& body) {
  LinkReply reply;
  // Written framing sends the headers as the test gives them, which lets the length disagree with
  // the body. The default framing declares the body's true size.
  reply.framing = LinkReply::Framing::Written;
  reply.headers = {{"Content-Length", length}};
  reply.body = body;
  return reply;
}

// A home's status code other than three digits, or a content-length that is not one plain
// length, is a malformed head: the client gets the bridge's 502 with nothing of the home's answer,
// and the rest of the home's stream draws a RESET.
TEST(JournalBridgeForwarding, LooseHomeStatusOrLengthGives502) {
  struct Answer {
    std::string name;
    std::string status_text;
    std::string length;  // empty: the true length
  };
  // The first three spell the number 200 in ways a lenient number parser would take, so the bridge
  // has to check the form and not just the value. The 23-digit length is beyond what 64 bits can
  // hold, which is 20 digits at most, so it must not wrap into a plausible smaller number.
  const std::vector<Answer> answers = {
      {"0200", "0200", ""},
      {"+200", "+200", ""},
      {"00200", "00200", ""},
      {"Content-Length: 8, 3", "", "8, 3"},
      {"Content-Length: -1", "", "-1"},
      {"23 digits", "", "12345678901234567890123"},
  };
  for (const bool streamed : {true, false}) {
    BridgeHarness bridge;
    bridge.home.set_handler([&](const LinkRequest& r) {
      const Answer& answer = answers.at(std::stoul(r.target.substr(1)));
      LinkReply reply;
      reply.status_text = answer.status_text;
      reply.headers = {{"Set-Cookie", "s=1; Path=/"}, {"X-Injected", "1"}};
      // Just the length cases write their own Content-Length. The status cases keep the true
      // length, so the status line is their only fault.
      if (!answer.length.empty()) {
        reply.framing = LinkReply::Framing::Written;
        reply.headers.emplace_back("Content-Length", answer.length);
      }
      // More than the stream's window: the home's stream is still open when the bridge refuses
      // the head, and the refusal resets it.
      reply.pattern_bytes = 4'000'000;
      return reply;
    });
    start_in_mode(bridge, streamed);
    std::uint32_t stream_id = 1;
    for (std::size_t i = 0; i < answers.size(); ++i, stream_id += 2) {
      SCOPED_TRACE(answers[i].name + (streamed ? " streamed" : " collected"));
      const std::string answer = bridge.raw("GET /" + std::to_string(i) + " HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
      EXPECT_EQ(answer, jb::local_response_bytes(502, "text/plain", "journal unreachable"));
      // "njected" matches X-Injected in either case of its first letter, and pattern(16) is how
      // the home's generated body begins.
      for (const std::string& word : {std::string("s=1"), std::string("njected"), pattern(16)}) {
        EXPECT_EQ(answer.find(word), std::string::npos) << word;
      }
      EXPECT_TRUE(eventually([&] { return has_any_reset(bridge.home, stream_id); }));
    }
    EXPECT_EQ(bridge.home.connections(), 1);
  }
}

// Bytes a home sends past its declared length never reach the client: the answer ends at the
// length, and the rest of the home's stream draws a RESET.
TEST(JournalBridgeForwarding, BodyPastTheDeclaredLengthNeverReachesTheClient) {
  for (const bool streamed : {true, false}) {
    SCOPED_TRACE(streamed ? "streamed" : "collected");
    BridgeHarness bridge;
    bridge.home.set_handler([](const LinkRequest& r) {
      // Three bytes are declared and twelve sent, so "ABC" is the answer and "EVILEXTRA" the
      // surplus.
      LinkReply reply = declaring("3", "ABCEVILEXTRA");
      // For "/big" the generated pattern takes the place of the text body, which is why pattern(3)
      // is expected below and not "ABC".
      if (r.target == "/big") reply.pattern_bytes = 4'000'000;
      return reply;
    });
    start_in_mode(bridge, streamed);
    // The declared length shows up towards the client in collect mode alone. A streamed answer
    // carries no length, so its client relies on the bridge to stop after the third byte.
    const std::string head = streamed ? "HTTP/1.1 200 OK\r\nconnection: close\r\n\r\n"
                                      : "HTTP/1.1 200 OK\r\ncontent-length: 3\r\nconnection: close\r\n\r\n";
    const auto small = bridge.raw_ending("GET /small HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
    EXPECT_EQ(small.bytes, head + "ABC");
    // The surplus is the home's fault, but the three declared bytes arrived in full, so the client
    // sees an orderly close.
    EXPECT_FALSE(small.reset);
    const auto big = bridge.raw_ending("GET /big HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
    EXPECT_EQ(big.bytes, head + pattern(3));
    EXPECT_FALSE(big.reset);
    // Only the large answer is checked for a reset, on stream 3 as the second request. The home
    // may already have finished the twelve bytes of "/small" by itself, but it cannot have
    // finished 4'000'000.
    EXPECT_TRUE(eventually([&] { return has_reset(bridge.home, 3, 1); }));
  }
}

// A home's body that ends short of its declared length ends the client's answer so that the
// client sees it cut: the connection is reset instead of closed, and in collect mode the head
// also declares the whole length. An answer that is whole still ends with an orderly close.
TEST(JournalBridgeForwarding, BodyShortOfTheDeclaredLengthEndsTheAnswerCut) {
  for (const bool streamed : {true, false}) {
    SCOPED_TRACE(streamed ? "streamed" : "collected");
    BridgeHarness bridge;
    // The home sends the same eight bytes each time. "/whole" declares 8 and is complete; any
    // other target declares 100 and falls 92 short.
    bridge.home.set_handler(
        [](const LinkRequest& r) { return declaring(r.target == "/whole" ? "8" : "100", "12345678"); });
    start_in_mode(bridge, streamed);
    const auto cut = bridge.raw_ending("GET /cut HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
    EXPECT_TRUE(cut.reset);
    if (!streamed) {
      EXPECT_EQ(split_answer(cut.bytes).head, "HTTP/1.1 200 OK\r\ncontent-length: 100\r\nconnection: close\r\n\r\n");
    }
    // At most eight, not exactly eight: a TCP reset can discard bytes that arrived but were not
    // yet read, so how much the client keeps is a matter of timing.
    EXPECT_LE(split_answer(cut.bytes).body.size(), 8u);
    // A real client reports the answer as failed.
    EXPECT_NE(bridge.curl({}, "/cut").exit_code, 0);

    const auto whole = bridge.raw_ending("GET /whole HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
    EXPECT_FALSE(whole.reset);
    EXPECT_EQ(split_answer(whole.bytes).body, "12345678");
    // The same "/cut" answer counts as whole for HEAD. No body is due there, so the declared 100
    // is information and there is nothing to fall short of.
    const auto head_only = bridge.raw_ending("HEAD /cut HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
    EXPECT_FALSE(head_only.reset);
    EXPECT_EQ(head_only.bytes, "HTTP/1.1 200 OK\r\ncontent-length: 100\r\nconnection: close\r\n\r\n");
  }
}

// A home header line folded onto the one before (it starts with a space or a tab) is a malformed
// head: the folded text never reaches the local client as a header of its own, after a header
// the bridge forwards or after one it drops.
TEST(JournalBridgeForwarding, FoldedHomeHeaderGives502) {
  // The first two fold onto a header the bridge drops and the last two onto one it forwards, with
  // a space and a tab tried in each place. Dropping only the first line of a folded header would
  // leave the second behind as a header of its own.
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"x-ignored", "a\r\n set-cookie: sid=evil; Path=/"},
      {"x-ignored", "a\r\n\tset-cookie: sid=evil; Path=/"},
      {"content-type", "text/plain\r\n\tlocation: https://evil.example/"},
      {"content-type", "text/plain\r\n location: https://evil.example/"},
  };
  BridgeHarness bridge;
  bridge.home.set_handler([&](const LinkRequest& r) {
    LinkReply reply;
    reply.body = "body of the folded answer";
    reply.headers = {headers.at(std::stoul(r.target.substr(1)))};
    return reply;
  });
  bridge.start();
  std::uint32_t stream_id = 1;
  for (std::size_t i = 0; i < headers.size(); ++i, stream_id += 2) {
    SCOPED_TRACE(headers[i].first + ": " + headers[i].second);
    const std::string answer = bridge.raw("GET /" + std::to_string(i) + " HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
    EXPECT_EQ(answer, jb::local_response_bytes(502, "text/plain", "journal unreachable"));
    EXPECT_EQ(answer.find("evil"), std::string::npos);
    EXPECT_TRUE(eventually([&] {
      return std::ranges::any_of(bridge.home.resets(), [&](const auto& r) { return r.first == stream_id; });
    }));
  }
}

// A local client's folded header line is a bad request: nothing of it reaches the home.
TEST(JournalBridgeForwarding, FoldedClientHeaderGives400) {
  BridgeHarness bridge;
  bridge.start();
  // The last fold hides nothing and is refused all the same: the rule is about the form of the
  // line, not about what it carries.
  const std::string folds[] = {"X-A: a\r\n Authorization: Bearer x\r\n", "X-A: a\r\n\tCookie: sid=evil\r\n",
                               "Accept: */*\r\n X-Tarnwick-Observer: evil\r\n", "X-A: a\r\n more\r\n"};
  for (const std::string& fold : folds) {
    SCOPED_TRACE(fold);
    EXPECT_EQ(bridge.raw("GET /folded HTTP/1.1\r\n" + host_of(bridge) + fold + "\r\n"),
              jb::local_response_bytes(400, "text/plain", "bad request"));
  }
  // Checked before the good request below, so an empty list shows that not one of the folded
  // requests was passed on.
  EXPECT_TRUE(bridge.home.requests().empty());
  // The same header unfolded is served.
  bridge.home.set_handler([](const LinkRequest&) {
    LinkReply reply;
    reply.body = "fine";
    return reply;
  });
  // "a more" is the value the last fold would have had on a single line, which shows that the fold
  // was the reason for the 400 and not the text.
  EXPECT_EQ(split_answer(bridge.raw("GET /ok HTTP/1.1\r\n" + host_of(bridge) + "X-A: a more\r\n\r\n")).body, "fine");
  ASSERT_EQ(bridge.home.requests().size(), 1u);
  EXPECT_EQ(header_value(bridge.home.requests()[0].headers, "x-a"), "a more");
}

TEST(JournalBridgeForwarding, ClientClosingMidBodyGets400AndTheHomeAReset) {
  BridgeHarness bridge;
  bridge.start();
  // Ten of the hundred promised bytes arrive before the client ends its side, so the body can
  // never be completed.
  EXPECT_EQ(bridge.raw("POST /x HTTP/1.1\r\n" + host_of(bridge) + "Content-Length: 100\r\n\r\n0123456789"),
            jb::local_response_bytes(400, "text/plain", "bad request"));
  // The request had already been opened towards the home as stream 1 before the client gave up, so
  // the home has to be told that the rest will not come.
  EXPECT_TRUE(eventually([&] { return has_reset(bridge.home, 1, 5); }));
}

TEST(JournalBridgeForwarding, ResetAfterTheHeadEndsTheAnswerCut) {
  BridgeHarness bridge;
  bridge.home.set_handler([](const LinkRequest&) {
    LinkReply reply;
    reply.body = "never";
    // The head goes out and the stream is reset before the body, so "never" must not show up at
    // the client.
    reply.ending = LinkReply::Ending::ResetAfterHead;
    return reply;
  });
  bridge.start();
  const auto answer = bridge.raw_ending("GET /x HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
  EXPECT_TRUE(answer.reset);
  // The test is turned round on purpose: what arrived must be a beginning of the expected head.
  // The connection reset may cost the client some or all of those bytes, so an empty answer passes
  // too.
  EXPECT_TRUE(std::string("HTTP/1.1 200 OK\r\nconnection: close\r\n\r\n").starts_with(answer.bytes)) << answer.bytes;
}

// A reply whose head says chunked coding and whose body is `raw` as it stands.
LinkReply chunked_raw(const std::string& raw, LinkReply::Ending ending = LinkReply::Ending::End) {
  // No chunk sizes are added or checked here. The caller writes them into `raw`, which is how a
  // test can stop in the middle of a chunk or leave out the last one.
  LinkReply reply;
  reply.framing = LinkReply::Framing::Written;
  reply.headers = {{"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}};
  reply.body = raw;
  reply.ending = ending;
  return reply;
}

// A home's answer whose end the bridge did not see reaches the client cut: the connection ends
// with a reset, never with the orderly close that would read as the end of an answer without a
// length, and curl reports a failure. The end is the last chunk and the end of its trailers, the
// declared length, or, for a body with neither, the home's end of stream; a reset stream or a
// lost carrier never is one. Whole answers still end with an orderly close.
TEST(JournalBridgeForwarding, AnAnswerWhoseEndNeverCameEndsCut) {
  using Ending = LinkReply::Ending;
  struct Answer {
    std::string name;
    LinkReply reply;
    bool cut;
  };
  // With neither a length nor a transfer coding in the head, the home's end of stream is the one
  // sign that such a body is complete.
  const auto unframed = [](const std::string& body, Ending ending) {
    LinkReply reply;
    reply.framing = LinkReply::Framing::Written;
    reply.body = body;
    reply.ending = ending;
    return reply;
  };
  const auto declared_with = [](const std::string& length, const std::string& body, Ending ending) {
    LinkReply reply = declaring(length, body);
    reply.ending = ending;
    return reply;
  };
  LinkReply chunked_reset;
  chunked_reset.framing = LinkReply::Framing::Chunked;
  chunked_reset.body = "PARTGOOD";
  chunked_reset.ending = Ending::ResetAfterBody;
  // A whole chunked body ends with "0\r\n", any trailers and then an empty line.
  // "8\r\nPARTGOOD\r\n" delivers all eight data bytes and is still cut, because that ending is
  // missing; "0\r\n" alone lacks the empty line. A declared length of 8 is reached with the eighth
  // byte, so a reset after it changes nothing.
  const std::vector<Answer> answers = {
      {"chunked, cut between chunks", chunked_raw("8\r\nPARTGOOD\r\n"), true},
      {"chunked, cut inside a chunk", chunked_raw("8\r\nPARTGOOD\r\n8\r\nPART"), true},
      {"chunked, cut inside a chunk-size line", chunked_raw("8\r\nPARTGOOD\r\n1"), true},
      {"chunked, cut after the last chunk's size line", chunked_raw("8\r\nPARTGOOD\r\n0\r\n"), true},
      {"chunked, cut inside the trailers", chunked_raw("8\r\nPARTGOOD\r\n0\r\nx-sum: 1\r\n"), true},
      {"chunked, a broken chunk", chunked_raw("8\r\nPARTGOOD\r\nzz\r\n"), true},
      {"chunked, the home resets its stream", chunked_reset, true},
      {"chunked, the carrier drops", chunked_raw("8\r\nPARTGOOD\r\n", Ending::CloseAfterBody), true},
      {"declared length not reached", declaring("100", "PARTGOOD"), true},
      {"declared length, the home resets its stream", declared_with("100", "PARTGOOD", Ending::ResetAfterBody), true},
      {"declared length, the carrier drops", declared_with("100", "PARTGOOD", Ending::CloseAfterBody), true},
      {"no length, the home resets its stream", unframed("PARTGOOD", Ending::ResetAfterBody), true},
      {"no length, the carrier drops", unframed("PARTGOOD", Ending::CloseAfterBody), true},
      {"chunked, whole", chunked_raw("8\r\nPARTGOOD\r\n0\r\n\r\n"), false},
      {"chunked, whole with trailers", chunked_raw("4\r\nPART\r\n4\r\nGOOD\r\n0\r\nx-sum: 1\r\n\r\n"), false},
      {"declared length reached, then a reset", declared_with("8", "PARTGOOD", Ending::ResetAfterBody), false},
      {"no length, ended by the home", unframed("PARTGOOD", Ending::End), false},
  };
  // Some cases drop the carrier, so the bridge has to dial again within this loop. That is why
  // this test checks neither stream numbers nor the connection count.
  for (const bool streamed : {true, false}) {
    BridgeHarness bridge;
    bridge.home.set_handler([&](const LinkRequest& r) { return answers.at(std::stoul(r.target.substr(1))).reply; });
    start_in_mode(bridge, streamed);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      SCOPED_TRACE(answers[i].name + (streamed ? " streamed" : " collected"));
      const std::string path = "/" + std::to_string(i);
      const auto answer = bridge.raw_ending("GET " + path + " HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
      EXPECT_EQ(answer.reset, answers[i].cut);
      // Whatever arrived of the answer is the home's data, never its chunk framing.
      const auto parts = split_answer(answer.bytes);
      // What arrived has to be a beginning of "PARTGOOD", possibly empty after a reset. A chunk
      // size or line break among the data would break the match.
      EXPECT_TRUE(std::string("PARTGOOD").starts_with(parts.body)) << parts.body;
      if (!answers[i].cut) {
        EXPECT_EQ(parts.body, "PARTGOOD");
        EXPECT_TRUE(parts.head.starts_with("HTTP/1.1 200 OK\r\n")) << parts.head;
      }
      // A second request for the same case, this time from curl: it must report failure exactly
      // when the answer was cut.
      EXPECT_EQ(bridge.curl({}, path).exit_code != 0, answers[i].cut);
    }
  }
}

// A transfer coding other than chunked alone is a malformed head: the client gets the bridge's
// 502 with nothing of the home's answer. Chunked in any case, in one header or two that agree, is
// undone as usual.
TEST(JournalBridgeForwarding, ATransferCodingOtherThanChunkedGives502) {
  // Chunked given twice, chunked not in last place, other codings before it or alone, and two
  // headers that disagree in either order. The bridge undoes chunked coding and nothing else, so
  // passing on a body in another coding would hand the client bytes it cannot read.
  const std::vector<std::vector<std::pair<std::string, std::string>>> refused = {
      {{"Transfer-Encoding", "chunked, chunked"}}, {{"Transfer-Encoding", "identity, chunked"}},
      {{"Transfer-Encoding", "gzip, chunked"}},    {{"Transfer-Encoding", "chunked, identity"}},
      {{"Transfer-Encoding", "gzip"}},             {{"Transfer-Encoding", "identity"}},
      {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "gzip"}},
      {{"Transfer-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}},
  };
  const std::vector<std::vector<std::pair<std::string, std::string>>> accepted = {
      {{"Transfer-Encoding", "chunked"}},
      {{"Transfer-Encoding", "CHUNKED"}},
      {{"Transfer-Encoding", "chunked"}, {"transfer-encoding", "Chunked"}},
  };
  for (const bool streamed : {true, false}) {
    BridgeHarness bridge;
    bridge.home.set_handler([&](const LinkRequest& r) {
      const auto& list = r.target.starts_with("/refused/") ? refused : accepted;
      LinkReply reply;
      reply.framing = LinkReply::Framing::Written;
      reply.headers = list.at(std::stoul(r.target.substr(r.target.find_last_of('/') + 1)));
      reply.headers.emplace_back("X-Injected", "1");
      // The body is well-formed chunked data in both groups, so a refusal can come only from the
      // header. In the accepted group "EVILBODY" is simply the eight bytes the client should
      // receive.
      reply.body = "8\r\nEVILBODY\r\n0\r\n\r\n";
      return reply;
    });
    start_in_mode(bridge, streamed);
    for (std::size_t i = 0; i < refused.size(); ++i) {
      SCOPED_TRACE(testing::PrintToString(refused[i]) + (streamed ? " streamed" : " collected"));
      const std::string answer =
          bridge.raw("GET /refused/" + std::to_string(i) + " HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
      EXPECT_EQ(answer, jb::local_response_bytes(502, "text/plain", "journal unreachable"));
      for (const std::string word : {"EVILBODY", "njected"}) EXPECT_EQ(answer.find(word), std::string::npos) << word;
    }
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      SCOPED_TRACE(testing::PrintToString(accepted[i]) + (streamed ? " streamed" : " collected"));
      const auto answer = bridge.raw_ending("GET /accepted/" + std::to_string(i) + " HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
      // An orderly close shows that the bridge recognised the last chunk, and so really treated
      // the body as chunked.
      EXPECT_FALSE(answer.reset);
      EXPECT_EQ(split_answer(answer.bytes).body, "EVILBODY");
    }
    EXPECT_EQ(bridge.home.connections(), 1);
  }
}

// A 204, a 304 and the answer to a HEAD carry no body towards the client, whatever the home's
// head says and whatever it sends after it; those bytes are dropped and the answer is whole.
TEST(JournalBridgeForwarding, NoBodyWith204Or304OrHead) {
  using Framing = LinkReply::Framing;
  struct Answer {
    std::string name;
    std::string method;
    int status;
    Framing framing;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    LinkReply::Ending ending;
    std::string head_length;  // the content-length a HEAD's answer declares
  };
  // One complete chunked body. If the bridge passed it on, the client could take those bytes for
  // the start of another answer.
  const std::string chunks = "8\r\nEVILBODY\r\n0\r\n\r\n";
  const std::vector<std::pair<std::string, std::string>> chunked = {{"Transfer-Encoding", "chunked"}};
  const auto end = LinkReply::Ending::End;
  const std::vector<Answer> answers = {
      {"204 with a length and a body", "GET", 204, Framing::ContentLength, {}, "EVILBODY", end, ""},
      {"304 with a length and a body", "GET", 304, Framing::ContentLength, {}, "EVILBODY", end, ""},
      {"204 with a chunked body", "GET", 204, Framing::Written, chunked, chunks, end, ""},
      {"304 with a chunked body", "GET", 304, Framing::Written, chunked, chunks, end, ""},
      {"204 with a body and no length", "GET", 204, Framing::Written, {}, "EVILBODY", end, ""},
      {"204 whose stream is then reset", "GET", 204, Framing::Written, {}, "EVILBODY",
       LinkReply::Ending::ResetAfterBody, ""},
      {"HEAD answered with a body", "HEAD", 200, Framing::ContentLength, {}, "EVILBODY", end, "8"},
      {"HEAD answered with a chunked body", "HEAD", 200, Framing::Written, chunked, chunks, end, "0"},
      {"HEAD answered with a length and no body", "HEAD", 200, Framing::Written, {{"Content-Length", "8"}}, "", end,
       "8"},
  };
  for (const bool streamed : {true, false}) {
    BridgeHarness bridge;
    bridge.home.set_handler([&](const LinkRequest& r) {
      const Answer& answer = answers.at(std::stoul(r.target.substr(1)));
      LinkReply reply;
      reply.status = answer.status;
      reply.framing = answer.framing;
      reply.headers = answer.headers;
      reply.body = answer.body;
      reply.ending = answer.ending;
      return reply;
    });
    start_in_mode(bridge, streamed);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const Answer& a = answers[i];
      SCOPED_TRACE(a.name + (streamed ? " streamed" : " collected"));
      // The expected length has three forms: a HEAD answer declares the case's own length in both
      // modes, a collected 204 or 304 declares 0, and a streamed one declares nothing.
      std::string length;
      if (a.method == "HEAD") length = "content-length: " + a.head_length + "\r\n";
      else if (!streamed) length = "content-length: 0\r\n";
      const std::string status_line = a.status == 204   ? "HTTP/1.1 204 No Content\r\n"
                                      : a.status == 304 ? "HTTP/1.1 304 Not Modified\r\n"
                                                        : "HTTP/1.1 200 OK\r\n";
      const auto answer =
          bridge.raw_ending(a.method + " /" + std::to_string(i) + " HTTP/1.1\r\n" + host_of(bridge) + "\r\n");
      // This holds for the case whose stream is reset as well: with no body due, the answer is
      // complete at the end of its head and a later reset cannot cut it.
      EXPECT_FALSE(answer.reset);
      // Comparing every byte means a single leaked body byte after the head fails the test.
      EXPECT_EQ(answer.bytes, status_line + length + "connection: close\r\n\r\n");
    }
    EXPECT_EQ(bridge.home.connections(), 1);
  }
}

TEST(JournalBridgeForwarding, UnreachableCarrierGives502) {
  BridgeHarness bridge;
  // Keeps hold of a port that refuses connections, so the dial fails at once instead of hanging.
  const tarnwick_test::ClosedPort dead;
  bridge.start(default_config(std::make_shared<tarnwick_test::HomeOpener>(bridge.home, dead.port())));
  EXPECT_EQ(bridge.curl({}, "/x").out,
            "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: 19\r\nConnection: close\r\n\r\n"
            "journal unreachable");
  // One failed dial is reported once.
  EXPECT_EQ(bridge.events->with("category", "upstream_unreachable").size(), 1u);
}

TEST(JournalBridgeForwarding, RedialAfterCarrierDeathStartsAgainAtStreamOne) {
  BridgeHarness bridge;
  bridge.start();
  // "/a" and "/b" share a carrier, which the stream numbers 1 and 3 below confirm. "ok" is what
  // the fake home answers when no handler is set.
  EXPECT_EQ(split_answer(bridge.curl({}, "/a").out).body, "ok");
  EXPECT_EQ(split_answer(bridge.curl({}, "/b").out).body, "ok");
  bridge.home.close_connections();
  // Waits until the bridge has noticed the loss. Sent sooner, "/c" could still be put on the dying
  // carrier and fail.
  EXPECT_TRUE(eventually([&] { return !bridge.snapshot().carrier_up; }));
  EXPECT_EQ(split_answer(bridge.curl({}, "/c").out).body, "ok");
  const auto requests = bridge.home.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].stream_id, 1u);
  EXPECT_EQ(requests[1].stream_id, 3u);
  EXPECT_EQ(requests[2].stream_id, 1u);
  // Two dials for three requests: one at the start and one after the carrier was lost.
  EXPECT_EQ(bridge.opener->dials(), 2);
  EXPECT_TRUE(bridge.snapshot().carrier_up);
  // An end of stream from the home is quiet: no teardown event.
  EXPECT_TRUE(bridge.events->with("category", "upstream_unreachable").empty());
}

// With `stale_pongs` the home does reply to pings, but with pongs that belong to earlier ones.
// These must not count as a sign of life.
struct KeepaliveCase {
  std::string name;
  bool stale_pongs;
};

TEST(JournalBridgeCarrier, KeepaliveDeclaresASilentHomeDeadAtTheFourthTick) {
  for (const KeepaliveCase& c : {KeepaliveCase{"silent", false}, KeepaliveCase{"earlier pongs only", true}}) {
    SCOPED_TRACE(c.name);
    BridgeHarness bridge;
    auto config = default_config(bridge.opener);
    // The short times keep the test quick. The last value is the number of pings that may go
    // unanswered.
    config.carrier_keepalive = {std::chrono::milliseconds(150), std::chrono::milliseconds(60), 3};
    bridge.start(std::move(config));
    EXPECT_EQ(split_answer(bridge.curl({}, "/a").out).body, "ok");
    // Set after the first answer, so the carrier is known to be up before the home falls silent.
    bridge.home.set_answer_pings(false);
    bridge.home.set_stale_pongs(c.stale_pongs);
    EXPECT_TRUE(eventually([&] { return !bridge.snapshot().carrier_up; }));
    // Exactly three: the tick after the third unanswered ping gives the carrier up instead of
    // sending a fourth.
    EXPECT_EQ(bridge.home.pings(), 3);
    const auto teardown = bridge.events->with("category", "upstream_unreachable");
    // A carrier that dies of silence is reported, once and with code "io", unlike the home's own
    // end of stream, which raises no such event in RedialAfterCarrierDeathStartsAgainAtStreamOne.
    ASSERT_EQ(teardown.size(), 1u);
    EXPECT_EQ(teardown[0].field("code"), "io");
  }
}

TEST(JournalBridgeCarrier, AnsweredPingsKeepTheCarrier) {
  BridgeHarness bridge;
  auto config = default_config(bridge.opener);
  config.carrier_keepalive = {std::chrono::milliseconds(50), std::chrono::milliseconds(40), 3};
  bridge.start(std::move(config));
  EXPECT_EQ(split_answer(bridge.curl({}, "/a").out).body, "ok");
  // Six pings are twice the limit of three. If an answer did not clear the count of missed pings,
  // the carrier would be gone before the sixth.
  EXPECT_TRUE(eventually([&] { return bridge.home.pings() >= 6; }));
  EXPECT_TRUE(bridge.snapshot().carrier_up);
  EXPECT_EQ(bridge.opener->dials(), 1);
}

TEST(JournalBridgeCarrier, RefusedGrantResetsOnlyItsStream) {
  BridgeHarness bridge;
  bridge.home.set_handler([](const LinkRequest& r) {
    LinkReply reply;
    reply.body = "ok";
    // Only "/huge" misbehaves, so "/after" can show that the carrier still serves ordinary
    // requests.
    if (r.target == "/huge") reply.ending = LinkReply::Ending::HugeGrant;
    return reply;
  });
  bridge.start();
  EXPECT_EQ(bridge.raw("POST /huge HTTP/1.1\r\n" + host_of(bridge) + "Content-Length: 0\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nconnection: close\r\n\r\n");
  EXPECT_TRUE(eventually([&] { return has_reset(bridge.home, 1, 2); }));
  // A grant for a stream nobody has is a violation of that stream only.
  bridge.home.inject(tarnwick_test::home_frame(99, vorn_core::frame::flag::WINDOW, std::string("\0\0\1\0", 4)));
  // Stream 99 was never opened by the bridge. The reply is a RESET for that number with code 1,
  // while the refused grant on a live stream drew code 2.
  EXPECT_TRUE(eventually([&] { return has_reset(bridge.home, 99, 1); }));
  EXPECT_EQ(split_answer(bridge.curl({}, "/after").out).body, "ok");
  // Still the first dial, so neither violation cost the carrier.
  EXPECT_EQ(bridge.opener->dials(), 1);
  const auto violations = bridge.events->with("code", "framing_protocol_violation");
  // At least one, since the grant for stream 99 can be reported as well. The first entry is the
  // one for stream 1, which happened earlier, and it describes the offending frame by its flags
  // and its 4-byte payload.
  ASSERT_GE(violations.size(), 1u);
  EXPECT_EQ(violations[0].field("stream_id"), "1");
  EXPECT_EQ(violations[0].field("flags"), "16");
  EXPECT_EQ(violations[0].field("length"), "4");
}

TEST(JournalBridgeCarrier, RelayCloseCodeNamesTheTeardown) {
  BridgeHarness bridge;
  vorn_transport::relay::RelayTerminationHandle termination;
  // Puts a close code of 4401 on record before the bridge starts, so it is already there when the
  // carrier fails.
  termination.record({vorn_transport::relay::WsTermination::Kind::Closed, 4401});
  bridge.opener->set_termination(termination);
  bridge.start();
  EXPECT_EQ(split_answer(bridge.curl({}, "/a").out).body, "ok");
  // A control frame no peer of this protocol sends: the carrier fails.
  bridge.home.inject(tarnwick_test::home_frame(0, vorn_core::frame::flag::PING, "abc"));
  // The broken PING is what brings the carrier down, yet the event bears the name that belongs to
  // the relay's close code: when there is one, it explains the teardown better than the frame
  // error does.
  EXPECT_TRUE(bridge.events->wait_for("code", "relay_unauthorized", std::chrono::seconds(10)));
  EXPECT_TRUE(eventually([&] { return !bridge.snapshot().carrier_up; }));
}

TEST(JournalBridgeLifecycle, QuiescentStop) {
  BridgeHarness bridge;
  bridge.start();
  EXPECT_EQ(split_answer(bridge.curl({}, "/a").out).body, "ok");
  // Read while the bridge is running, because it is needed after the stop.
  const std::uint16_t port = bridge.port();
  const auto status = bridge.stop();
  // The status after a clean stop equals that of a newly made one, as StatusGuardsAndCapability
  // shows: no request counted and no listener active.
  EXPECT_EQ(status, (jb::JournalBridgeStatus{0, false, true, false}));
  EXPECT_EQ(bridge.events->with("code", "shutdown_not_quiescent").size(), 0u);
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  // Connecting has to fail. This tests the port itself, where the status only says what the bridge
  // believes.
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  EXPECT_TRUE(ec);
}

TEST(JournalBridgeLifecycle, StopDuringADialThatHasNotFinished) {
  BridgeHarness bridge;
  bridge.opener->set_hang(true);
  bridge.start();
  std::string answer = "unset";
  // raw blocks until the connection ends, so it needs its own thread while this one stops the
  // bridge.
  std::thread client([&] { answer = bridge.raw("GET /x HTTP/1.1\r\n" + host_of(bridge) + "\r\n"); });
  // Without this wait the stop could come before the request has reached the opener, and no dial
  // would be interrupted.
  EXPECT_TRUE(eventually([&] { return bridge.opener->dialling() == 1; }));
  const auto started = std::chrono::steady_clock::now();
  const auto status = bridge.stop();
  // The hanging dial never finishes by itself, so a stop that waited for it would not return. Five
  // seconds is a generous bound for cancelling it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // Joining first is required: the client thread writes `answer`, and reading it earlier would be
  // a data race.
  client.join();
  // The client gets a closed connection without a single byte, not a 502.
  EXPECT_EQ(answer, "");
  EXPECT_EQ(status.active_requests, 0u);
  EXPECT_FALSE(status.listener_active);
  EXPECT_EQ(bridge.opener->dialling(), 0);
}

TEST(JournalBridgeLifecycle, StatusGuardsAndCapability) {
  auto status = jb::new_status();
  {
    jb::ActiveRequestGuard guard(status);
    EXPECT_EQ(jb::status_snapshot(status).active_requests, 1u);
    status->active_requests = 0;  // as if miscounted: the guard never takes it below 0
  }
  // The guard's destructor has run on a count already at 0. The count is unsigned, so subtracting
  // once more would wrap to a huge number and the bridge would look busy for good.
  EXPECT_EQ(jb::status_snapshot(status), (jb::JournalBridgeStatus{0, false, true, false}));

  const auto first = jb::mint_capability();
  const auto second = jb::mint_capability();
  ASSERT_TRUE(first && second);
  // 64 lower-case hex digits stand for 32 bytes. The two values must differ, so a fixed or
  // repeated result fails.
  EXPECT_EQ(first->size(), 64u);
  EXPECT_TRUE(std::ranges::all_of(*first, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  EXPECT_NE(*first, *second);
}

TEST(JournalBridgeLifecycle, PortInUseAndPortZero) {
  BridgeHarness bridge;
  bridge.start();
  EXPECT_NE(bridge.port(), 0);
  auto config = default_config(bridge.opener);
  // Asks for the port the first bridge is already holding, so the bind has to fail.
  config.port = bridge.port();
  const auto second = bridge.try_start(std::move(config));
  // The failure comes back as a value. The first bridge is untouched by it and serves the redirect
  // further down.
  ASSERT_FALSE(second);
  const auto* io = std::get_if<vorn_transport::transport_error::Io>(&second.error());
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->kind, vorn_transport::IoErrorKind::AddrInUse);
  const auto bind = bridge.events->with("category", "local_bind_fail");
  ASSERT_EQ(bind.size(), 1u);
  EXPECT_EQ(bind[0].field("error_kind"), "AddrInUse");
  // A redirect to the home comes back on the chosen port.
  bridge.home.set_handler([](const LinkRequest&) {
    LinkReply reply;
    reply.status = 302;
    reply.headers = {{"Location", "https://home.lan/next"}};
    return reply;
  });
  const auto answer = split_answer(bridge.curl({}, "/r").out);
  EXPECT_NE(answer.head.find("location: http://127.0.0.1:" + std::to_string(bridge.port()) + "/next"), std::string::npos)
      << answer.head;
}

TEST(JournalBridgeLifecycle, DroppingTheHandleStopsTheBridge) {
  BridgeHarness bridge;
  bridge.start();
  // The status is shared, so this copy stays valid after the handle is gone and can show when the
  // listener stops.
  const auto status = bridge.handle_->status();
  const std::uint16_t port = bridge.port();
  bridge.handle_.reset();
  // Dropping the handle returns no status the way stop() does, so the test polls until the
  // listener is reported inactive. Connecting before that could still succeed.
  EXPECT_TRUE(eventually([&] { return !jb::status_snapshot(status).listener_active; }));
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  EXPECT_TRUE(ec);
}

}  // namespace
}  // namespace vorn_transport_test

namespace vorn_transport_test {
namespace {

namespace jb = vorn_transport::journal_bridge;

// Breaks on the event the stop sequence sends when requests are still counted.
class BreakingReceiver final : public vorn_transport::diagnostics::Receiver {
 public:
  void receive(const vorn_transport::diagnostics::Event& event) override {
    // Other events pass without effect, so the bridge starts and runs normally and the exception
    // appears only inside the stop sequence.
    if (event.field("code") == "shutdown_not_quiescent") throw std::runtime_error("event receiver out of step");
  }
};

TEST(JournalBridgeLifecycle, WhatTheAcceptLoopLetsOutEndsTheProcessWithItsText) {
  // The bridge runs threads, and forking a process with threads can leave locks held in the child.
  // The "threadsafe" style starts the test program afresh for the child instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The whole scenario runs in the child process. The extra guard holds the count at 1, so the
  // stop reports that it is not quiescent, the receiver throws, and the exception leaves the
  // accept loop. The expected text holds the exception's own message, so the cause is not lost
  // when the process ends.
  EXPECT_DEATH(
      {
        BridgeHarness bridge;
        bridge.start();
        vorn_transport::diagnostics::install(std::make_shared<BreakingReceiver>());
        // A request counted that no connection holds: the stop finds the bridge not quiescent.
        const jb::ActiveRequestGuard uncounted(bridge.handle_->status());
        (void)bridge.stop();
      },
      "uncaught exception in the journal bridge's accept loop: event receiver out of step");
}

}  // namespace
}  // namespace vorn_transport_test
