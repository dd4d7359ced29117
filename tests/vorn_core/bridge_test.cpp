#include "vorn_core/bridge.h"

#include <gtest/gtest.h>

namespace {

using namespace vorn_core::bridge;

// Authorize looks for the capability cookie under its plain name, without the "j_" prefix, and
// refuses requests that carry either of the two headers named last.
const BridgeSettings kSettings{"__tarnwick_link_cap", "j_", "x-tarnwick-observer", "x-tarnwick-protocol-version"};

// A head of exactly `total` bytes, blank line included, padded inside one header value.
std::string head_of_size(std::size_t total) {
  // The fixed text is 23 bytes before the padding and 4 after it, which is where the 27 in the
  // "exactly the limit" case comes from. A total below 27 would wrap the unsigned subtraction and
  // ask for an impossibly long string.
  const std::string start = "GET / HTTP/1.1\r\nx-pad: ";
  const std::string end = "\r\n\r\n";
  return start + std::string(total - start.size() - end.size(), 'a') + end;
}

// Expected holds either the parsed head with its body length, which is 0 when no content-length is
// given, or the one error that must win.
struct ParseCase {
  const char* name;
  std::string bytes;
  std::expected<ParsedRequestHead, RequestHeadError> expected;
};

TEST(ParseRequestHead, Table) {
  const auto err = [](RequestHeadError e) { return std::unexpected(e); };
  // Exactly at the limit with no blank line the parser may still ask for more; one further byte
  // settles that the head cannot fit, so the answer turns from NeedMore to HeadTooLarge.
  const std::string big_unfinished(kMaxRequestHead, 'a');
  // Several rows hold two faults to fix which is reported. A malformed header line beats
  // transfer-encoding, transfer-encoding beats repeated content-lengths, and a bad content-length
  // beats expect. Content-length takes digits only, up to 18446744073709551615; one more overflows
  // and is refused, as are "+5", "5x" and an empty value. Two equal lengths are refused as well.
  // Lines end only at CR LF, so "a: 1\nb: 2" is a single header with the value "1\nb: 2". Bytes
  // after the blank line are body: they neither count towards the limit nor need to be UTF-8.
  const ParseCase cases[] = {
      {"simple",
       "GET /a?b HTTP/1.1\r\nHost: 127.0.0.1:80\r\nContent-Length: 5\r\n\r\nhello",
       ParsedRequestHead{{"GET", "/a?b", {{"host", "127.0.0.1:80"}, {"content-length", "5"}}}, 5}},
      {"no version", "GET /x\r\n\r\n", ParsedRequestHead{{"GET", "/x", {}}, 0}},
      {"method case kept, white space runs", "get \t /x  HTTP/1.1 extra\r\n\r\n", ParsedRequestHead{{"get", "/x", {}}, 0}},
      {"Unicode white space separates and trims", "GET\u00a0/x\u3000HTTP/1.1\r\nX-A\u2003: \u00a0v\u00a0\r\n\r\n",
       ParsedRequestHead{{"GET", "/x", {{"x-a", "v"}}}, 0}},
      {"names lower-cased, names and values trimmed", "GET / HTTP/1.1\r\nX-Thing\t:  a b \r\nEmpty:\r\n\r\n",
       ParsedRequestHead{{"GET", "/", {{"x-thing", "a b"}, {"empty", ""}}}, 0}},
      {"value keeps later colons", "GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n",
       ParsedRequestHead{{"GET", "/", {{"host", "127.0.0.1:1"}}}, 0}},
      {"lone LF stays in its line", "GET / HTTP/1.1\r\na: 1\nb: 2\r\n\r\n",
       ParsedRequestHead{{"GET", "/", {{"a", "1\nb: 2"}}}, 0}},
      {"content-length zero", "POST / HTTP/1.1\r\ncontent-length: 0\r\n\r\n", ParsedRequestHead{{"POST", "/", {{"content-length", "0"}}}, 0}},
      {"content-length u64 max", "POST / HTTP/1.1\r\ncontent-length: 18446744073709551615\r\n\r\n",
       ParsedRequestHead{{"POST", "/", {{"content-length", "18446744073709551615"}}}, UINT64_MAX}},
      {"exactly the limit", head_of_size(kMaxRequestHead),
       ParsedRequestHead{{"GET", "/", {{"x-pad", std::string(kMaxRequestHead - 27, 'a')}}}, 0}},
      {"one past the limit", head_of_size(kMaxRequestHead + 1), err(RequestHeadError::HeadTooLarge)},
      {"limit without blank line", big_unfinished, err(RequestHeadError::NeedMore)},
      {"past limit without blank line", big_unfinished + "a", err(RequestHeadError::HeadTooLarge)},
      {"nothing yet", "", err(RequestHeadError::NeedMore)},
      {"partial", "GET / HTTP/1.1\r\nHost: x\r\n", err(RequestHeadError::NeedMore)},
      {"not UTF-8", "GET /\xff HTTP/1.1\r\n\r\n", err(RequestHeadError::NotUtf8)},
      {"body need not be UTF-8", "GET / HTTP/1.1\r\n\r\n\xff", ParsedRequestHead{{"GET", "/", {}}, 0}},
      {"method only", "GET\r\n\r\n", err(RequestHeadError::BadRequestLine)},
      {"empty head", "\r\n\r\n", err(RequestHeadError::BadRequestLine)},
      {"header without colon", "GET / HTTP/1.1\r\nnocolon\r\n\r\n", err(RequestHeadError::BadHeaderLine)},
      // A line that starts with a space or a tab folds onto the one before it.
      {"folded with a space", "GET / HTTP/1.1\r\nx-a: 1\r\n cookie: tarnwick_cap=x\r\n\r\n", err(RequestHeadError::BadHeaderLine)},
      {"folded with a tab", "GET / HTTP/1.1\r\nx-a: 1\r\n\tauthorization: Bearer x\r\n\r\n", err(RequestHeadError::BadHeaderLine)},
      {"folded without a colon", "GET / HTTP/1.1\r\nx-a: 1\r\n more\r\n\r\n", err(RequestHeadError::BadHeaderLine)},
      {"first header line indented", "GET / HTTP/1.1\r\n  X-Thing: a\r\n\r\n", err(RequestHeadError::BadHeaderLine)},
      {"header without colon after transfer-encoding",
       "GET / HTTP/1.1\r\ntransfer-encoding: chunked\r\nnocolon\r\n\r\n", err(RequestHeadError::BadHeaderLine)},
      {"transfer-encoding", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", err(RequestHeadError::TransferEncoding)},
      {"transfer-encoding before content-length checks",
       "POST / HTTP/1.1\r\ncontent-length: 5\r\ncontent-length: 5\r\ntransfer-encoding: chunked\r\n\r\n",
       err(RequestHeadError::TransferEncoding)},
      {"two equal content-lengths", "POST / HTTP/1.1\r\ncontent-length: 5\r\nContent-Length: 5\r\n\r\n",
       err(RequestHeadError::DuplicateContentLength)},
      {"content-length +5", "POST / HTTP/1.1\r\ncontent-length: +5\r\n\r\n", err(RequestHeadError::BadContentLength)},
      {"content-length 5x", "POST / HTTP/1.1\r\ncontent-length: 5x\r\n\r\n", err(RequestHeadError::BadContentLength)},
      {"content-length empty", "POST / HTTP/1.1\r\ncontent-length:\r\n\r\n", err(RequestHeadError::BadContentLength)},
      {"content-length past u64", "POST / HTTP/1.1\r\ncontent-length: 18446744073709551616\r\n\r\n",
       err(RequestHeadError::BadContentLength)},
      {"expect with bad content-length", "POST / HTTP/1.1\r\nexpect: 100-continue\r\ncontent-length: 5x\r\n\r\n",
       err(RequestHeadError::BadContentLength)},
      {"expect with good content-length", "POST / HTTP/1.1\r\nexpect: 100-continue\r\ncontent-length: 5\r\n\r\n",
       err(RequestHeadError::ExpectHeader)},
      {"expect alone", "POST / HTTP/1.1\r\nExpect:\r\n\r\n", err(RequestHeadError::ExpectHeader)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_request_head(c.bytes), c.expected);
  }
}

// Bypasses the parser, so callers write header names in the lower case that parse_request_head
// would have produced.
RequestHead head(std::string method, std::string target, Headers headers) {
  return RequestHead{std::move(method), std::move(target), std::move(headers)};
}

// The path ends at the first question mark, so later ones belong to the query, and a target that
// starts with one has an empty path.
TEST(RequestHead, PathAndCookie) {
  EXPECT_EQ(head("GET", "/a/b?c=d?e", {}).path(), "/a/b");
  EXPECT_EQ(head("GET", "/a/b", {}).path(), "/a/b");
  EXPECT_EQ(head("GET", "?x", {}).path(), "");

  // Cookies are searched across both headers in order, and the first match wins: "c" gives "3",
  // not "4". Blanks before a piece are skipped, but those around the equals sign are kept, so "b =
  // 2" is a cookie named "b " with the value " 2", and looking up "b" finds nothing.
  const RequestHead h = head("GET", "/", {{"cookie", "a=1; __tarnwick_link_cap=SECRET"}, {"cookie", "b = 2; c=3; c=4"}});
  struct Case {
    const char* name;
    std::optional<std::string_view> value;
  } cases[] = {
      {"a", "1"}, {"__tarnwick_link_cap", "SECRET"}, {"b", std::nullopt}, {"b ", " 2"},
      {"c", "3"}, {"A", std::nullopt}, {"missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.cookie(c.name), c.value);
  }
  // A cookie with an empty value is present and gives an empty string; a piece without an equals
  // sign is no cookie and gives no value. Callers can tell the two apart.
  EXPECT_EQ(head("GET", "/", {{"cookie", "flag; e="}}).cookie("e"), "");
  EXPECT_EQ(head("GET", "/", {{"cookie", "flag; e="}}).cookie("flag"), std::nullopt);
  EXPECT_EQ(head("GET", "/", {{"x-cookie", "a=1"}}).cookie("a"), std::nullopt);
}

TEST(CheckLoopbackHost, Table) {
  struct Case {
    Headers headers;
    std::uint16_t port;
    bool expected;
  } cases[] = {
      {{{"host", "127.0.0.1:8080"}}, 8080, true},
      {{{"host", "localhost:8080"}}, 8080, false},
      {{{"host", "127.0.0.1"}}, 8080, false},
      {{{"host", "127.0.0.1:8081"}}, 8080, false},
      {{{"host", "127.0.0.1:08080"}}, 8080, false},
      {{}, 8080, false},
      {{{"host", "evil"}, {"host", "127.0.0.1:8080"}}, 8080, false},
      {{{"host", "127.0.0.1:8080"}, {"host", "evil"}}, 8080, true},
      {{{"host", "127.0.0.1:0"}}, 0, true},
  };
  for (const auto& c : cases) {
    // These cases have no name, so the printed headers identify the failing one.
    SCOPED_TRACE(testing::PrintToString(c.headers));
    EXPECT_EQ(check_loopback_host(head("GET", "/", c.headers), c.port), c.expected);
  }
}

// The checks run in a fixed order: host, method, caller credentials, capability. The rows with two
// faults prove it, such as a DELETE with an authorization header, which reports BadMethod. Methods
// match by exact case, which matters because the parser keeps "get" as sent. A caller's own
// authorization, observer or protocol header is refused even beside a good cookie.
TEST(Authorize, EveryDecision) {
  // The "wrong value" row differs from this only in the case of its last letter, so a comparison
  // that ignores case or stops early would fail there.
  const std::string cap = "0123456789abcdef";
  // The port must be the one passed to authorize below; otherwise every row would end in BadHost.
  const std::pair<std::string, std::string> host{"host", "127.0.0.1:9000"};
  // The capability comes second in the header, so the accepted rows also show that it is found
  // behind another cookie. Under a repeated name the first value decides, even when the second is
  // right.
  const std::pair<std::string, std::string> good_cookie{"cookie", "a=1; __tarnwick_link_cap=" + cap};
  using R = RejectReason;
  struct Case {
    const char* name;
    RequestHead head;
    std::expected<void, RejectReason> expected;
  } cases[] = {
      {"GET allowed", head("GET", "/", {host, good_cookie}), {}},
      {"HEAD allowed", head("HEAD", "/", {host, good_cookie}), {}},
      {"POST allowed", head("POST", "/", {host, good_cookie}), {}},
      {"bad host and no cookie", head("GET", "/", {{"host", "localhost:9000"}}), std::unexpected(R::BadHost)},
      {"bad host beats bad method", head("PUT", "/", {{"host", "127.0.0.1:1"}}), std::unexpected(R::BadHost)},
      {"lower-case get", head("get", "/", {host, good_cookie}), std::unexpected(R::BadMethod)},
      {"PUT", head("PUT", "/", {host, good_cookie}), std::unexpected(R::BadMethod)},
      {"bad method beats caller auth", head("DELETE", "/", {host, {"authorization", "x"}}),
       std::unexpected(R::BadMethod)},
      {"authorization with good cookie", head("GET", "/", {host, {"authorization", "Bearer t"}, good_cookie}),
       std::unexpected(R::CallerAuth)},
      {"observer header", head("GET", "/", {host, {"x-tarnwick-observer", "me"}, good_cookie}),
       std::unexpected(R::CallerAuth)},
      {"protocol header", head("GET", "/", {host, {"x-tarnwick-protocol-version", "2"}, good_cookie}),
       std::unexpected(R::CallerAuth)},
      {"caller auth beats capability", head("GET", "/", {host, {"authorization", "x"}}), std::unexpected(R::CallerAuth)},
      {"no cookie", head("GET", "/", {host}), std::unexpected(R::BadCapability)},
      {"wrong value", head("GET", "/", {host, {"cookie", "__tarnwick_link_cap=0123456789abcdeF"}}),
       std::unexpected(R::BadCapability)},
      {"shorter value", head("GET", "/", {host, {"cookie", "__tarnwick_link_cap=0123"}}),
       std::unexpected(R::BadCapability)},
      {"empty value", head("GET", "/", {host, {"cookie", "__tarnwick_link_cap="}}), std::unexpected(R::BadCapability)},
      {"spaced name", head("GET", "/", {host, {"cookie", "__tarnwick_link_cap =" + cap}}),
       std::unexpected(R::BadCapability)},
      {"first of repeated cookie decides", head("GET", "/", {host, {"cookie", "__tarnwick_link_cap=x; __tarnwick_link_cap=" + cap}}),
       std::unexpected(R::BadCapability)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(authorize(c.head, cap, 9000, kSettings), c.expected);
  }
}

// A request with neither an origin nor a sec-fetch-site header passes, as programs other than
// browsers send neither. Any origin present must be the bridge's own, and any site value must be
// "same-origin" or "none". The one exception is a GET that navigates a whole tab: following a link
// from elsewhere may open a page, but a POST, a framed page or a subresource may not. A good first
// header does not excuse a foreign second one, unlike the host check, where the first decides.
TEST(CheckRequestOrigin, OnlyTheBridgesOwnPagesAct) {
  using R = RejectReason;
  const std::expected<void, RejectReason> pass{};
  // The bare error converts to the expected type in each row, so the table can use it as it
  // stands.
  const auto refused = std::unexpected(R::CrossSite);
  // Compared as exact text with the port passed below: another scheme, an upper-case scheme or a
  // trailing slash makes it foreign.
  const std::pair<std::string, std::string> own{"origin", "http://127.0.0.1:9000"};
  // Mode and destination have to appear together. Navigation alone is not enough, as the last row
  // shows, because a frame navigates too.
  const std::pair<std::string, std::string> navigate{"sec-fetch-mode", "navigate"};
  const std::pair<std::string, std::string> document{"sec-fetch-dest", "document"};
  const auto site = [](std::string value) { return std::pair<std::string, std::string>{"sec-fetch-site", value}; };
  const auto origin = [](std::string value) { return std::pair<std::string, std::string>{"origin", value}; };
  struct Case {
    const char* name;
    RequestHead head;
    std::expected<void, RejectReason> expected;
  } cases[] = {
      {"a program: neither header", head("POST", "/", {}), pass},
      {"own origin", head("POST", "/", {own}), pass},
      {"own origin, same-origin", head("POST", "/", {own, site("same-origin")}), pass},
      {"the user's own navigation", head("POST", "/", {site("none")}), pass},
      {"fetch metadata values ignore case", head("POST", "/", {site("Same-Origin")}), pass},
      {"another port", head("POST", "/", {origin("http://127.0.0.1:9001")}), refused},
      {"another site", head("POST", "/", {origin("https://evil.example")}), refused},
      {"null", head("POST", "/", {origin("null")}), refused},
      {"empty", head("POST", "/", {origin("")}), refused},
      {"https on the own authority", head("POST", "/", {origin("https://127.0.0.1:9000")}), refused},
      {"a trailing slash", head("POST", "/", {origin("http://127.0.0.1:9000/")}), refused},
      {"upper-case scheme", head("POST", "/", {origin("HTTP://127.0.0.1:9000")}), refused},
      {"localhost, which the host check refuses", head("POST", "/", {origin("http://localhost:9000")}), refused},
      {"a second origin header", head("POST", "/", {own, origin("http://127.0.0.1:9001")}), refused},
      {"same-site", head("POST", "/", {own, site("same-site")}), refused},
      {"cross-site", head("GET", "/", {site("cross-site")}), refused},
      {"an unknown site value", head("GET", "/", {site("elsewhere")}), refused},
      {"a second site header", head("GET", "/", {site("same-origin"), site("cross-site")}), refused},
      {"same-site GET subresource", head("GET", "/", {site("same-site"), {"sec-fetch-mode", "no-cors"}}), refused},
      {"top-level GET navigation from another site", head("GET", "/", {site("cross-site"), navigate, document}), pass},
      {"top-level GET navigation with another origin", head("GET", "/", {origin("null"), navigate, document}), pass},
      {"POST navigation from another site", head("POST", "/", {site("same-site"), navigate, document}), refused},
      {"framed navigation from another site", head("GET", "/", {site("cross-site"), navigate, {"sec-fetch-dest", "iframe"}}),
       refused},
      {"navigation without its destination", head("GET", "/", {site("cross-site"), navigate}), refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_request_origin(c.head, 9000), c.expected);
  }
}

// A reason added to the enum is not caught here by itself and needs its own line.
TEST(RejectReason, Texts) {
  EXPECT_EQ(describe(RejectReason::BadHost), "bad_host");
  EXPECT_EQ(describe(RejectReason::BadMethod), "bad_method");
  EXPECT_EQ(describe(RejectReason::CallerAuth), "caller_auth");
  EXPECT_EQ(describe(RejectReason::BadCapability), "bad_capability");
  EXPECT_EQ(describe(RejectReason::CrossSite), "cross_site");
}

// Strings of different length are unequal even when one begins with the other, and two empty
// strings are equal.
TEST(CtEq, Table) {
  EXPECT_TRUE(ct_eq("", ""));
  EXPECT_TRUE(ct_eq("abc", "abc"));
  EXPECT_FALSE(ct_eq("abc", "abd"));
  EXPECT_FALSE(ct_eq("abc", "ab"));
  EXPECT_FALSE(ct_eq("", "a"));
  // The explicit length keeps the embedded zero byte and what follows it. Built from a plain
  // literal, both views would end at "a", and the unequal pair below would compare equal.
  EXPECT_TRUE(ct_eq(std::string_view("a\0b", 3), std::string_view("a\0b", 3)));
  EXPECT_FALSE(ct_eq(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

// The path must be exactly "/_bridge/bootstrap"; a trailing slash or a longer name gives no value.
// The query starts at the first question mark and splits only at ampersands, so "x=1?cap=abc" is
// one parameter named "x", while "y=2?&cap=q" still yields "q". The first "cap" with an equals
// sign wins, and one without is passed over. The value is returned as written, so "%20" stays
// encoded and later equals signs are kept.
TEST(BootstrapCap, Table) {
  struct Case {
    const char* target;
    // An empty string means the parameter was given without content, which differs from no value
    // at all.
    std::optional<std::string_view> expected;
  } cases[] = {
      {"/_bridge/bootstrap?x=1&cap=abc", "abc"},
      {"/_bridge/bootstrap?cap=abc&cap=def", "abc"},
      {"/_bridge/bootstrap?cap=", ""},
      {"/_bridge/bootstrap?cap=a%20b=c", "a%20b=c"},
      {"/_bridge/bootstrap?cap", std::nullopt},
      {"/_bridge/bootstrap?cap&cap=z", "z"},
      {"/_bridge/bootstrap?Cap=abc", std::nullopt},
      {"/_bridge/bootstrap?", std::nullopt},
      {"/_bridge/bootstrap", std::nullopt},
      {"/_bridge/bootstrap/?cap=abc", std::nullopt},
      {"/_bridge/bootstrapx?cap=abc", std::nullopt},
      {"/other?cap=abc", std::nullopt},
      {"/_bridge/bootstrap?x=1?cap=abc", std::nullopt},
      {"/_bridge/bootstrap?x=1&y=2?&cap=q", "q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(bootstrap_cap(c.target), c.expected);
  }
}

}  // namespace
