// The journal bridge's request policy: reading a local request head, deciding whether a local
// client may use the bridge, and the capability it must show (handed out once through a bootstrap
// URL, then carried in a cookie). Pure functions without state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn_core/http_headers.h"

namespace vorn_core::bridge {

// A head, blank line included, may hold at most this many bytes.
inline constexpr std::size_t kMaxRequestHead = 65'536;

using http::Headers;

struct RequestHead {
  std::string method;  // as sent, case kept
  std::string target;  // path and query as sent
  Headers headers;     // in order received; names ASCII lower-case; names and values trimmed

  // The target up to its first '?'.
  std::string_view path() const;
  // The value of the first cookie piece named exactly `name`, from the `cookie` headers in order.
  std::optional<std::string_view> cookie(std::string_view name) const;

  bool operator==(const RequestHead&) const = default;
};

struct BridgeSettings {
  std::string cap_cookie_name;          // the capability cookie
  std::string cookie_prefix;            // the journal's cookies live under this prefix locally
  std::string observer_header;          // lower-case; added by the bridge, never by a local client
  std::string protocol_version_header;  // lower-case; likewise
};

enum class RequestHeadError {
  HeadTooLarge,
  NeedMore,
  NotUtf8,
  BadRequestLine,
  BadHeaderLine,
  TransferEncoding,
  DuplicateContentLength,
  BadContentLength,
  ExpectHeader,
};

std::string_view describe(RequestHeadError e);

enum class RejectReason { BadHost, BadMethod, CallerAuth, BadCapability, CrossSite };

// "bad_host", "bad_method", "caller_auth", "bad_capability" or "cross_site", as the bridge's log
// lines name it.
std::string_view describe(RejectReason r);

struct ParsedRequestHead {
  RequestHead head;
  std::uint64_t content_length = 0;  // 0 without a content-length header
  bool operator==(const ParsedRequestHead&) const = default;
};

// `bytes` is everything received so far; only the part up to the first blank line is read.
[[nodiscard]] std::expected<ParsedRequestHead, RequestHeadError> parse_request_head(std::string_view bytes);

// True when the first host header is exactly "127.0.0.1:<port>".
bool check_loopback_host(const RequestHead& head, std::uint16_t port);

// Only the bridge's own pages may act through it. A browser names where a request comes from in
// `origin` and, with fetch metadata, in `sec-fetch-site`: every `origin` must be exactly the
// bridge's own origin ("http://" and a host the host check accepts; "null" never is) and every
// `sec-fetch-site` must be "same-origin" or "none" (the user's own navigation), else the request
// is refused with `CrossSite`. A top-level GET navigation (a link to the bridge followed from
// anywhere) passes; a request with neither header (a program, not a browser) passes too.
[[nodiscard]] std::expected<void, RejectReason> check_request_origin(const RequestHead& head, std::uint16_t port);

// Refuses a local client that sends credentials or the bridge's own attribution headers.
[[nodiscard]] std::expected<void, RejectReason> check_caller_auth(const RequestHead& head, const BridgeSettings& settings);

// Equality in time that depends only on the lengths.
bool ct_eq(std::string_view a, std::string_view b);

// Host, then method, then caller headers, then the capability cookie; the first failure decides.
[[nodiscard]] std::expected<void, RejectReason> authorize(const RequestHead& head, std::string_view capability, std::uint16_t port,
                                                          const BridgeSettings& settings);

// The `cap` query value of a "/_bridge/bootstrap?..." target, not percent-decoded.
std::optional<std::string_view> bootstrap_cap(std::string_view target);

}  // namespace vorn_core::bridge
