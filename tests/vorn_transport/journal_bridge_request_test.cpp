// How the bridge answers local requests by itself, as a table over raw loopback requests, and the
// headers it forwards.
#include <gtest/gtest.h>

#include "bridge_harness.h"
#include "vorn_transport/journal_bridge_request.h"

namespace vorn_transport_test {
namespace {

namespace jb = vorn_transport::journal_bridge;
using tarnwick_test::LinkReply;
using tarnwick_test::LinkRequest;

// The Host value the tables below treat as right: the literal address and the bridge's own port.
// It ends in CRLF, so a request adds further header lines straight after it and closes the head
// with one more CRLF.
std::string host_line(const BridgeHarness& bridge) { return "Host: 127.0.0.1:" + std::to_string(bridge.port()) + "\r\n"; }

// Tests compare whole replies byte for byte, so the order and the lower-case spelling of these
// headers count as much as the body. Replies the bridge writes itself are compared through local()
// instead.
const std::string kHomeOk = "HTTP/1.1 200 OK\r\ncontent-length: 2\r\nconnection: close\r\n\r\nok";

// Builds the expected bytes with the library's own local_response_bytes. The tables therefore
// check which status and body the bridge chose; a change to that function's layout moves the
// expectation with it.
std::string local(std::uint16_t status, const std::string& body) {
  return jb::local_response_bytes(status, "text/plain", body);
}

// One raw exchange. Request and reply are functions of the harness because the Host line holds the
// port of the running bridge; the loop calls both with the bridge that is being tested.
struct RawCase {
  std::string name;
  std::function<std::string(const BridgeHarness&)> request;
  std::function<std::string(const BridgeHarness&)> expected;
};

// Without a capability, as `tarn link serve` runs the bridge; the home answers "ok" with its length.
TEST(JournalBridgeRequests, AnsweredWithoutCapability) {
  BridgeHarness bridge;
  bridge.home.set_handler([](const LinkRequest&) {
    LinkReply reply;
    reply.body = "ok";
    return reply;
  });
  auto config = default_config(bridge.opener);
  // With streaming declined for every response, the relayed reply is expected to carry
  // content-length: 2. The capability test below leaves this setting alone and expects the same
  // body without a length.
  config.stream_response = [](const auto&) { return false; };
  bridge.start(std::move(config));
  // Pads a request so that its head, blank line included, is exactly total bytes. The 4 is the
  // closing CRLF CRLF. With a five-digit port, start is 49 bytes, so 65536 needs 65536 - 49 - 4 =
  // 65483 bytes of padding. A total below start.size() + 4 would wrap the unsigned subtraction
  // into a huge count.
  const auto exactly = [](std::size_t total, const BridgeHarness& b) {
    const std::string start = "GET /pad HTTP/1.1\r\n" + host_line(b) + "X-Pad: ";
    return start + std::string(total - start.size() - 4, 'p') + "\r\n\r\n";
  };
  // Two rows fix the head limit from both sides. The prefix "GET / HTTP/1.1", CRLF and "X: " is 19
  // bytes, so the padded row sends 65536 bytes with no end of head and gets 400, while a head
  // whose blank line ends on byte 65536 is still served. A lone CR or LF inside a value is refused
  // instead of being forwarded, where it could be read as a new header line. Of the cross-site
  // rows only the GET that navigates a document passes.
  const std::vector<RawCase> cases = {
      {"nothing sent", [](const auto&) { return std::string(); }, [](const auto&) { return local(400, "bad request"); }},
      {"65536 bytes without a blank line",
       [](const auto&) { return "GET / HTTP/1.1\r\nX: " + std::string(65'536 - 19, 'a'); },
       [](const auto&) { return local(400, "bad request"); }},
      {"head ending exactly at 65536", [&](const auto& b) { return exactly(65'536, b); },
       [](const auto&) { return kHomeOk; }},
      {"transfer-encoding", [](const auto& b) { return "POST / HTTP/1.1\r\n" + host_line(b) + "Transfer-Encoding: chunked\r\n\r\n"; },
       [](const auto&) { return local(400, "bad request"); }},
      {"expect", [](const auto& b) { return "POST / HTTP/1.1\r\n" + host_line(b) + "Content-Length: 3\r\nExpect: 100-continue\r\n\r\n"; },
       [](const auto&) { return local(417, "expectation failed"); }},
      {"host localhost", [](const auto& b) { return "GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(b.port()) + "\r\n\r\n"; },
       [](const auto&) { return local(403, "forbidden"); }},
      {"host without port", [](const auto&) { return std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); },
       [](const auto&) { return local(403, "forbidden"); }},
      {"any method with the right host", [](const auto& b) { return "DELETE /x HTTP/1.1\r\n" + host_line(b) + "\r\n"; },
       [](const auto&) { return kHomeOk; }},
      {"lone LF in a header value", [](const auto& b) { return "GET / HTTP/1.1\r\n" + host_line(b) + "X-A: a\nInjected: 1\r\n\r\n"; },
       [](const auto&) { return local(400, "bad request"); }},
      {"lone CR in a header value", [](const auto& b) { return "GET / HTTP/1.1\r\n" + host_line(b) + "X-A: a\rInjected: 1\r\n\r\n"; },
       [](const auto&) { return local(400, "bad request"); }},
      {"cross-site fetch", [](const auto& b) { return "GET / HTTP/1.1\r\n" + host_line(b) + "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: cors\r\nSec-Fetch-Dest: empty\r\n\r\n"; },
       [](const auto&) { return local(403, "forbidden"); }},
      {"cross-site POST navigation", [](const auto& b) { return "POST / HTTP/1.1\r\n" + host_line(b) + "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\nContent-Length: 0\r\n\r\n"; },
       [](const auto&) { return local(403, "forbidden"); }},
      {"cross-site top-level GET navigation", [](const auto& b) { return "GET / HTTP/1.1\r\n" + host_line(b) + "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n\r\n"; },
       [](const auto&) { return kHomeOk; }},
      {"same-origin fetch", [](const auto& b) { return "GET / HTTP/1.1\r\n" + host_line(b) + "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\n\r\n"; },
       [](const auto&) { return kHomeOk; }},
      {"bootstrap is an ordinary path without a capability", [](const auto& b) { return "GET /_bridge/bootstrap?cap=x HTTP/1.1\r\n" + host_line(b) + "\r\n"; },
       [](const auto&) { return kHomeOk; }},
  };
  // One bridge answers the whole table, so its recorded events add up across the rows; the counts
  // after the loop depend on that.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bridge.raw(c.request(bridge)), c.expected(bridge));
  }
  // The cross-site fetch and the cross-site POST navigation. The top-level GET navigation is
  // served and must not be counted.
  EXPECT_EQ(bridge.events.get()->with("reason", "cross_site").size(), 2u);
  // The localhost row and the row without a port. A name that resolves to the same address is not
  // enough; the header has to match the literal address and port.
  EXPECT_EQ(bridge.events.get()->with("reason", "bad_host").size(), 2u);
}

// Pages of other origins are refused as cross-site requests are, before anything reaches the
// home; the bridge's own pages and programs without browser headers are served.
TEST(JournalBridgeRequests, OnlyTheBridgesOwnOriginActs) {
  BridgeHarness bridge;
  auto config = default_config(bridge.opener);
  config.stream_response = [](const auto&) { return false; };
  bridge.start(std::move(config));
  const std::string own = "http://127.0.0.1:" + std::to_string(bridge.port());
  // Inserts extra between the Host line and the Content-Length line. It must be empty or consist
  // of whole lines ending in CRLF, or it would run into the next header. The length of 2 matches
  // the body "hi".
  const auto post = [&](const std::string& extra) {
    return "POST /act HTTP/1.1\r\n" + host_line(bridge) + extra + "Content-Length: 2\r\n\r\nhi";
  };
  // The request is a plain string here, unlike in RawCase, because the bridge is already running
  // when the table is built and its port can be written in at once.
  struct OriginCase {
    std::string name;
    std::string request;
    bool served;
  };
  const std::vector<OriginCase> cases = {
      {"foreign origin, no fetch metadata", post("Origin: https://evil.example\r\n"), false},
      {"another loopback port", post("Origin: http://127.0.0.1:1\r\nSec-Fetch-Site: same-site\r\n"), false},
      {"null origin", post("Origin: null\r\n"), false},
      {"localhost origin", post("Origin: http://localhost:" + std::to_string(bridge.port()) + "\r\n"), false},
      {"same-site without origin", post("Sec-Fetch-Site: same-site\r\n"), false},
      {"same-site no-cors GET", "GET /img HTTP/1.1\r\n" + host_line(bridge) +
                                    "Sec-Fetch-Site: same-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n\r\n",
       false},
      {"own origin", post("Origin: " + own + "\r\nSec-Fetch-Site: same-origin\r\n"), true},
      {"no origin, no fetch metadata", post(""), true},
      {"typed into the address bar", post("Sec-Fetch-Site: none\r\n"), true},
      {"a link followed from another port", "GET /page HTTP/1.1\r\n" + host_line(bridge) +
                                                "Sec-Fetch-Site: same-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n\r\n",
       true},
  };
  std::size_t served = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = bridge.raw(c.request);
    if (c.served) {
      ++served;
      EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\ncontent-length: 2\r\nconnection: close\r\n\r\nok");
    } else {
      EXPECT_EQ(answer, local(403, "forbidden"));
    }
    // Checked after each row: a refused request must leave the home's count as it was, and a
    // served one must raise it by exactly one.
    EXPECT_EQ(bridge.home.requests().size(), served);
  }
  // Ten rows with four served leave six refusals, each recorded once under the same reason,
  // whether the Origin or the fetch metadata gave it away.
  EXPECT_EQ(bridge.events.get()->with("reason", "cross_site").size(), cases.size() - served);
}

// With a capability the bridge hands the secret over once through the bootstrap path, as a cookie,
// and accepts fewer methods and headers than in the first test. Any row but the last that reached
// the home would break the count at the end.
TEST(JournalBridgeRequests, AnsweredWithCapability) {
  BridgeHarness bridge;
  auto config = default_config(bridge.opener);
  // Must be set before start: the capability is read from the handle and dereferenced without a
  // check right after it.
  config.without_capability = false;
  bridge.start(std::move(config));
  const std::string cap = *bridge.handle_->capability();
  const std::string cookie = "Cookie: __tarnwick_link_cap=" + cap + "\r\n";
  // DELETE gets 405 even with the right cookie, although the first test has it served when there
  // is no capability. A bootstrap with the right value but sent by POST is 405 too, so the value
  // alone does not decide. An Authorization header is refused beside a valid cookie.
  const std::vector<RawCase> cases = {
      {"bootstrap", [&](const auto& b) { return "GET /_bridge/bootstrap?cap=" + cap + " HTTP/1.1\r\n" + host_line(b) + "\r\n"; },
       [&](const auto&) {
         // The redirect to / takes the browser off the address that holds the capability. HttpOnly
         // keeps the cookie from page scripts, and SameSite=Strict keeps the browser from
         // attaching it to requests that other sites start.
         return "HTTP/1.1 302 Found\r\nSet-Cookie: __tarnwick_link_cap=" + cap +
                "; Path=/; HttpOnly; SameSite=Strict\r\nLocation: /\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
       }},
      {"bootstrap with a wrong value", [](const auto& b) { return "GET /_bridge/bootstrap?cap=nope HTTP/1.1\r\n" + host_line(b) + "\r\n"; },
       [](const auto&) { return local(403, "forbidden"); }},
      {"bootstrap over POST", [&](const auto& b) { return "POST /_bridge/bootstrap?cap=" + cap + " HTTP/1.1\r\n" + host_line(b) + "Content-Length: 0\r\n\r\n"; },
       [](const auto&) { return local(405, "forbidden"); }},
      {"DELETE with the cookie", [&](const auto& b) { return "DELETE /x HTTP/1.1\r\n" + host_line(b) + cookie + "\r\n"; },
       [](const auto&) { return local(405, "forbidden"); }},
      {"an Authorization header", [&](const auto& b) { return "GET /x HTTP/1.1\r\n" + host_line(b) + cookie + "Authorization: Bearer x\r\n\r\n"; },
       [](const auto&) { return local(403, "forbidden"); }},
      {"GET with the cookie", [&](const auto& b) { return "GET /x HTTP/1.1\r\n" + host_line(b) + cookie + "\r\n"; },
       [](const auto&) { return std::string("HTTP/1.1 200 OK\r\nconnection: close\r\n\r\nok"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bridge.raw(c.request(bridge)), c.expected(bridge));
  }
  // The capability cookie never reaches the home.
  const auto requests = bridge.home.requests();
  // Only the final GET is forwarded. The assertion also has to stop the test here, since the next
  // check reads requests[0].
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].head.find("__tarnwick_link_cap"), std::string::npos);
}

TEST(JournalBridgeRequests, LocalRoutesAndExtraHeaders) {
  BridgeHarness bridge;
  auto config = default_config(bridge.opener);
  // An empty optional means the route does not claim the request, which then goes on to the home,
  // as /up does below.
  config.local_route = [](const vorn_core::bridge::RequestHead& head, const jb::JournalBridgeStatus&) {
    if (head.path() != "/local") return std::optional<jb::LocalResponse>();
    // The content type smuggles in a second header line. The expected reply has
    // application/octet-stream in its place, so the whole value is replaced and nothing after the
    // CRLF gets into the head.
    return std::optional<jb::LocalResponse>(jb::LocalResponse{"text/html\r\nX-Evil: 1", "<p>", 200});
  };
  // Four different fates: Cookie is dropped, X-Bad is dropped for the CR in its value, Accept
  // replaces the client's own, and X-Good is simply added.
  config.extra_headers = [](const vorn_core::bridge::RequestHead&) {
    return vorn_core::bridge::Headers{{"Cookie", "a=b"}, {"X-Bad", "a\rb"}, {"Accept", "text/extra"}, {"X-Good", "1"}};
  };
  bridge.start(std::move(config));
  for (const std::string method : {"GET", "HEAD"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(bridge.raw(method + " /local HTTP/1.1\r\n" + host_line(bridge) + "\r\n"),
              jb::local_response_bytes(200, "application/octet-stream", "<p>"));
  }
  EXPECT_EQ(bridge.home.connections(), 0);  // answered locally: no carrier

  // Sends its own Accept and Cookie so that both collide with the extra headers.
  bridge.raw("GET /up HTTP/1.1\r\n" + host_line(bridge) + "Accept: text/own\r\nCookie: c=d\r\n\r\n");
  const auto requests = bridge.home.requests();
  ASSERT_EQ(requests.size(), 1u);
  std::vector<std::string> names;
  // Joined as name=value so that one search checks both. The home lists names in lower case, hence
  // "accept" below for a header sent as Accept.
  for (const auto& [name, value] : requests[0].headers) names.push_back(name + "=" + value);
  EXPECT_NE(std::ranges::find(names, "accept=text/extra"), names.end());
  EXPECT_EQ(std::ranges::find(names, "accept=text/own"), names.end());
  // The reverse of Accept: for cookies the client's value stays and the configured one is lost.
  EXPECT_NE(std::ranges::find(names, "cookie=c=d"), names.end());
  EXPECT_EQ(std::ranges::find(names, "cookie=a=b"), names.end());
  EXPECT_NE(std::ranges::find(names, "x-good=1"), names.end());
  EXPECT_EQ(requests[0].head.find("X-Bad"), std::string::npos);
  // One event for each of the two methods sent to /local; the forwarded /up adds none.
  EXPECT_EQ(bridge.events->with("route", "local").size(), 2u);
}

TEST(JournalBridgeHelpers, HeaderEndAndReasons) {
  EXPECT_EQ(jb::find_header_end(""), std::nullopt);
  EXPECT_EQ(jb::find_header_end("\r\n\r"), std::nullopt);
  EXPECT_EQ(jb::find_header_end("\r\n\r\n"), 0u);
  // The result is the offset where the first blank-line sequence starts, not where the body
  // begins: "GET / HTTP/1.1" is 14 bytes long. The second sequence, inside the body, is ignored.
  EXPECT_EQ(jb::find_header_end("GET / HTTP/1.1\r\n\r\nbody\r\n\r\n"), 14u);
  EXPECT_EQ(jb::reason_phrase(413), "Payload Too Large");
  // A code without a phrase of its own gets the generic word, so a status line is still complete.
  EXPECT_EQ(jb::reason_phrase(418), "Status");
  EXPECT_EQ(jb::safe_content_type("text/plain"), "text/plain");
  EXPECT_EQ(jb::safe_content_type("a\nb"), "application/octet-stream");
}

}  // namespace
}  // namespace vorn_transport_test
