/*
 * Checks how headers are rewritten between a browser on a local origin and the upstream behind it.
 * Requests lose their credentials and the cookie prefix; responses are filtered by name, and their
 * redirects and cookies are turned to fit the local origin, with the finer rules of those two
 * rewrites in the last two tables. The prefix ties both directions together: rewrite_set_cookie
 * puts it on a cookie's name and upstream_request_headers takes it off again, so a change on one
 * side needs its match on the other. The tests share no state and can run in any order.
 */
#include "vorn_core/bridge_rewrite.h"

#include <gtest/gtest.h>

namespace {

using namespace vorn_core::bridge;

// The strings fill BridgeSettings by position, so reordering its fields would silently swap their
// meaning here. Only the cookie prefix varies between cases; an empty one leaves cookie names as
// they are.
BridgeSettings settings_with_prefix(std::string prefix) {
  return BridgeSettings{"__tarnwick_link_cap", std::move(prefix), "x-tarnwick-observer", "x-tarnwick-protocol-version"};
}

struct UpstreamCase {
  const char* name;
  std::string prefix;
  Headers headers;
  // No value means no limit by name, while an empty list lets no ordinary header through. The two
  // must stay distinct.
  std::optional<std::vector<std::string>> allowed;
  Headers expected;
};

// Cookie headers are taken apart at each semicolon and rebuilt. With prefix "j_", " ; j_a = 1
// ;;j_b=2=3; " loses its blank pieces, "j_a = 1" is trimmed around its first equals sign to "a=1",
// and "j_b=2=3" becomes "b=2=3". Pieces without an equals sign or without the prefix go, and a
// header left with no pieces is not sent at all.
TEST(UpstreamRequestHeaders, Table) {
  // The capability cookie is matched by its full name before the prefix is looked at: under prefix
  // "__" it would otherwise go upstream as "tarnwick_link_cap". The allow list ignores case
  // ("Accept" admits "accept") and does not apply to cookie, which has its own filtering.
  const UpstreamCase cases[] = {
      {"capability and bare pieces dropped", "", {{"cookie", "a=1; __tarnwick_link_cap=S; b"}}, std::nullopt,
       {{"cookie", "a=1"}}},
      {"only the capability: no cookie header", "", {{"cookie", "__tarnwick_link_cap=S"}}, std::nullopt, {}},
      {"prefix removed, foreign cookies dropped", "j_", {{"cookie", "j_sid=1; other=2"}}, std::nullopt,
       {{"cookie", "sid=1"}}},
      {"pieces trimmed and empty ones skipped", "j_", {{"cookie", " ; j_a = 1 ;;j_b=2=3; "}}, std::nullopt,
       {{"cookie", "a=1; b=2=3"}}},
      {"capability dropped even under the prefix", "__", {{"cookie", "__tarnwick_link_cap=S; __x=1"}}, std::nullopt,
       {{"cookie", "x=1"}}},
      {"each cookie header on its own", "", {{"cookie", "a=1"}, {"accept", "*/*"}, {"cookie", "b=2"}}, std::nullopt,
       {{"cookie", "a=1"}, {"accept", "*/*"}, {"cookie", "b=2"}}},
      {"credentials, attribution and hop-by-hop dropped", "",
       {{"authorization", "Bearer x"},
        {"x-tarnwick-observer", "me"},
        {"X-Tarnwick-Protocol-Version", "2"},
        {"host", "127.0.0.1:1"},
        {"connection", "keep-alive"},
        {"content-length", "5"},
        {"te", "trailers"},
        {"upgrade", "websocket"},
        {"trailer", "x"},
        {"keep-alive", "1"},
        {"transfer-encoding", "chunked"},
        {"proxy-authenticate", "x"},
        {"proxy-authorization", "x"},
        {"accept", "text/html"}},
       std::nullopt,
       {{"accept", "text/html"}}},
      {"allowed names limit all but cookie", "", {{"x-custom", "1"}, {"accept", "a"}, {"cookie", "s=1"}},
       std::vector<std::string>{"Accept"}, {{"accept", "a"}, {"cookie", "s=1"}}},
      {"empty allow list", "", {{"accept", "a"}}, std::vector<std::string>{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RequestHead head{"GET", "/", c.headers};
    std::optional<std::span<const std::string>> allowed;
    // The span only views the strings owned by the case, which outlives the call. An empty vector
    // still sets the optional, and that is what separates the last row from those with no list.
    if (c.allowed) allowed = std::span<const std::string>(*c.allowed);
    EXPECT_EQ(upstream_request_headers(head, settings_with_prefix(c.prefix), allowed), c.expected);
  }
}

// Names come out in lower case, and those not on the allow list vanish, among them Content-Length
// and Transfer-Encoding, which describe the upstream connection's framing. Both Set-Cookie headers
// must survive as separate entries, since cookies cannot be joined into one header.
TEST(ResponseHeaders, AllowListAndRewrites) {
  const std::vector<std::string> origins = {"https://home.example"};
  const Headers response = {
      {"Content-Length", "5"},
      {"Connection", "close"},
      {"Server", "x"},
      {"X-Powered-By", "y"},
      {"Content-Type", "text/html"},
      {"Location", "https://home.example/a?b#c"},
      {"Set-Cookie", "sid=1; Secure"},
      {"set-cookie", "t=2; Domain=home.example; Path=/"},
      {"ETag", "\"v1\""},
      {"Content-Security-Policy-Report-Only", "x"},
      {"Transfer-Encoding", "chunked"},
  };
  // The location keeps its path, query and fragment and changes only its origin. The cookies gain
  // "j_" and lose Secure and Domain; a browser would reject a cookie whose Domain names a host
  // other than the one it is talking to.
  const Headers expected = {
      {"content-type", "text/html"},
      {"location", "http://127.0.0.1:4000/a?b#c"},
      {"set-cookie", "j_sid=1"},
      {"set-cookie", "j_t=2; Path=/"},
      {"etag", "\"v1\""},
      {"content-security-policy-report-only", "x"},
  };
  EXPECT_EQ(response_headers(response, origins, "http://127.0.0.1:4000", settings_with_prefix("j_")), expected);
}

// With no origins, an empty prefix and a plain value, nothing is left to rewrite, so a failure
// means the name itself was dropped. Location and Set-Cookie are covered above because their
// values change. A name newly added to the allow list goes unnoticed here until it is listed too.
TEST(ResponseHeaders, EveryAllowedNamePasses) {
  const char* names[] = {"etag",
                         "vary",
                         "expires",
                         "retry-after",
                         "content-type",
                         "cache-control",
                         "last-modified",
                         "accept-ranges",
                         "content-range",
                         "referrer-policy",
                         "x-frame-options",
                         "content-encoding",
                         "www-authenticate",
                         "x-xss-protection",
                         "permissions-policy",
                         "x-content-type-options",
                         "content-security-policy",
                         "strict-transport-security",
                         "cross-origin-opener-policy",
                         "cross-origin-resource-policy",
                         "cross-origin-embedder-policy",
                         "content-security-policy-report-only"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(response_headers({{name, "v"}}, {}, "http://127.0.0.1:1", settings_with_prefix("")),
              (Headers{{name, "v"}}));
  }
}

struct RedirectCase {
  const char* name;
  std::vector<std::string> origins;
  std::string local;
  std::string location;
  std::string expected;
};

TEST(RewriteRedirect, Table) {
  const std::string local = "http://127.0.0.1:4000";
  const std::vector<std::string> https_h = {"https://h.example"};
  const RedirectCase cases[] = {
      {"same origin", https_h, local, "https://h.example/a?b#c", local + "/a?b#c"},
      {"explicit default port", https_h, local, "https://h.example:443/a", local + "/a"},
      {"other port", https_h, local, "https://h.example:8443/a", "https://h.example:8443/a"},
      {"http default 80 against https origin", https_h, local, "http://h.example/a", "http://h.example/a"},
      {"other host", https_h, local, "https://other.example/a", "https://other.example/a"},
      {"relative", https_h, local, "/a", "/a"},
      {"scheme-relative", https_h, local, "//h.example/a", "//h.example/a"},
      {"other scheme", https_h, local, "ftp://h.example/a", "ftp://h.example/a"},
      {"scheme and host case ignored", https_h, local, "HTTPS://H.EXAMPLE/x", local + "/x"},
      {"no path", https_h, local, "https://h.example", local},
      {"query right after authority", https_h, local, "https://h.example?q=1", local + "?q=1"},
      {"user info dropped", https_h, local, "https://u:p@h.example/a", local + "/a"},
      {"bad port counts as absent", https_h, local, "https://h.example:99999/a", local + "/a"},
      {"plus port", {"h.example:8443"}, local, "https://h.example:+8443/a", local + "/a"},
      {"bare host matches any port", {"h.example"}, local, "http://h.example:9999/a", local + "/a"},
      {"bare host with port", {"h.example:8443"}, local, "https://h.example/a", "https://h.example/a"},
      {"bare host with matching port", {"h.example:8443"}, local, "https://h.example:8443/a", local + "/a"},
      {"origin with explicit port", {"https://h.example:8443/"}, local, "https://h.example:8443/z", local + "/z"},
      {"ipv6 literal", {"https://[::1]:8443"}, local, "https://[::1]:8443/a", local + "/a"},
      {"ipv6 literal other port", {"[::1]:8443"}, local, "https://[::1]/a", "https://[::1]/a"},
      {"second origin matches", {"https://x.example", "https://h.example"}, local, "https://h.example/a", local + "/a"},
      {"local origin trailing slashes", https_h, local + "//", "https://h.example/a", local + "/a"},
      {"no origins", {}, local, "https://h.example/a", "https://h.example/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rewrite_redirect(c.location, c.origins, c.local), c.expected);
  }
}

// The first piece is the cookie and the rest are attributes. In " sid = a b ;; secure=1 ; DOMAIN ;
// SameSite=Lax " the name is trimmed before "j_" goes on, but the value keeps its leading space,
// giving "j_sid= a b". Secure and Domain are dropped in any case, with or without a value. A first
// piece without an equals sign has no name to prefix and stays as it is.
TEST(RewriteSetCookie, Table) {
  struct Case {
    std::string prefix;
    std::string value;
    std::string expected;
  } cases[] = {
      {"", "sid=abc; Domain=H; Path=/; Secure; HttpOnly", "sid=abc; Path=/; HttpOnly"},
      {"j_", "sid=abc; Domain=H; Path=/; Secure; HttpOnly", "j_sid=abc; Path=/; HttpOnly"},
      {"j_", "", ""},
      {"j_", " sid = a b ;; secure=1 ; DOMAIN ; SameSite=Lax ", "j_sid= a b; SameSite=Lax"},
      {"j_", "flag; Path=/", "flag; Path=/"},
      {"j_", "a=b=c", "j_a=b=c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(rewrite_set_cookie(c.value, settings_with_prefix(c.prefix)), c.expected);
  }
}

}  // namespace
