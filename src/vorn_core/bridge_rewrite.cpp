/*
 * Filters and rewrites headers passing between a local client and the journal. Requests go through
 * upstream_request_headers, which drops headers by name and sends cookies through
 * translate_cookie; responses go through response_headers, which hands location and set-cookie to
 * their own rewriters. The two cookie directions mirror each other: rewrite_set_cookie adds the
 * prefix that translate_cookie later requires and strips. Redirect matching reduces both the
 * location and the configured origins to a host and port with read_absolute_url and
 * split_authority. Nothing is kept between calls.
 */
#include "vorn_core/bridge_rewrite.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/white_space.h"

namespace vorn_core::bridge {
namespace {

namespace ascii = tarnwick_core_support::ascii;

using tarnwick_core_support::trim_unicode_white_space;

// Besides the hop-by-hop names, host and content-length are listed because they describe the local
// connection: host carries the bridge's loopback address, not the journal's.
constexpr std::array<std::string_view, 10> kHopByHop = {
    "te",         "host",           "upgrade",           "trailer",           "keep-alive",
    "connection", "content-length", "transfer-encoding", "proxy-authenticate", "proxy-authorization"};

// Entries must be lower-case, because response_headers lower-cases the received name and then
// compares exactly.
constexpr std::array<std::string_view, 24> kResponseAllowList = {
    "etag",
    "vary",
    "expires",
    "location",
    "set-cookie",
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
    "content-security-policy-report-only",
};

// Gives at least one piece even for empty text, which is why rewrite_set_cookie may call front()
// unchecked. Neighbouring separators give empty pieces: "a;;b" becomes "a", "" and "b". The pieces
// are views into the caller's text.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  return fmt::format("{}", fmt::join(pieces, separator));
}

template <std::size_t N>
bool contains_ignoring_case(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::ranges::any_of(names, [&](std::string_view n) { return ascii::iequals(n, name); });
}

// The local `cookie` header for the journal: pieces under the prefix, with the prefix removed.
std::optional<std::string> translate_cookie(std::string_view value, const BridgeSettings& settings) {
  std::vector<std::string> kept;
  for (std::string_view piece : split(value, ';')) {
    piece = trim_unicode_white_space(piece);
    const std::size_t eq = piece.find('=');
    if (piece.empty() || eq == std::string_view::npos) continue;
    const std::string_view name = trim_unicode_white_space(piece.substr(0, eq));
    const std::string_view cookie_value = trim_unicode_white_space(piece.substr(eq + 1));
    // Browsers share cookies between the ports of one host, so cookies of other local servers can
    // arrive here; lacking the prefix, they are dropped. The capability cookie is also tested by
    // its full name, so it stays behind even if that name begins with the prefix.
    if (name == settings.cap_cookie_name || !name.starts_with(settings.cookie_prefix)) continue;
    // With the prefix "j_", the piece "j_sid=abc" goes on as "sid=abc".
    kept.push_back(fmt::format("{}={}", name.substr(settings.cookie_prefix.size()), cookie_value));
  }
  // No result, rather than an empty string, lets the caller leave the cookie header out
  // altogether.
  if (kept.empty()) return std::nullopt;
  return join(kept, "; ");
}

// An http(s) URL cut into its scheme's default port, authority and the rest from the first
// '/', '?' or '#'. Nothing for any other text.
struct AbsoluteUrl {
  std::uint16_t default_port;
  std::string_view authority;
  std::string_view rest;
};
std::optional<AbsoluteUrl> read_absolute_url(std::string_view text) {
  const std::size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = text.substr(0, sep);
  std::uint16_t port = 0;
  if (ascii::iequals(scheme, "http")) {
    port = 80;
  } else if (ascii::iequals(scheme, "https")) {
    port = 443;
  } else {
    return std::nullopt;
  }
  const std::string_view after = text.substr(sep + 3);
  // Without a delimiter the search gives npos; capping it at the size makes `rest` empty, where
  // substr(npos) would throw.
  const std::size_t cut = std::min(after.find_first_of("/?#"), after.size());
  return AbsoluteUrl{port, after.substr(0, cut), after.substr(cut)};
}

struct HostPort {
  std::string host;  // lower-cased
  // Empty when no port was written or read_port refused it.
  std::optional<std::uint16_t> port;
};

// Accepts one leading plus sign, so "+8080" reads as 8080. from_chars reports a value that does
// not fit 16 bits, so "65536" gives nothing instead of wrapping to 0.
std::optional<std::uint16_t> read_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (!ascii::all_digits(text)) return std::nullopt;
  std::uint16_t port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return port;
}

// User information is cut off at the last '@'. "[::1]:8080" gives host "::1" and port 8080, the
// brackets removed.
HostPort split_authority(std::string_view authority) {
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close != std::string_view::npos) {
      const std::string_view after = authority.substr(close + 1);
      std::optional<std::uint16_t> port;
      if (after.starts_with(':')) port = read_port(after.substr(1));
      return {ascii::to_lower(authority.substr(1, close - 1)), port};
    }
  }
  // Only a single colon can separate a port here. An unbracketed IPv6 address such as "::1" has
  // several and is kept whole as the host.
  if (std::ranges::count(authority, ':') == 1) {
    const std::size_t colon = authority.find(':');
    return {ascii::to_lower(authority.substr(0, colon)), read_port(authority.substr(colon + 1))};
  }
  return {ascii::to_lower(authority), std::nullopt};
}

bool origin_matches(std::string_view origin, const HostPort& location) {
  if (const auto url = read_absolute_url(origin)) {
    const HostPort o = split_authority(url->authority);
    return o.host == location.host && o.port.value_or(url->default_port) == location.port;
  }
  const HostPort o = split_authority(origin);
  return o.host == location.host && (!o.port || o.port == location.port);
}

}  // namespace

Headers upstream_request_headers(const RequestHead& head, const BridgeSettings& settings,
                                 std::optional<std::span<const std::string>> allowed) {
  Headers out;
  for (const auto& [name, value] : head.headers) {
    // RequestHead keeps names lower-case, so plain equality is enough. Each cookie header is
    // translated by itself, and several stay several.
    if (name == "cookie") {
      if (auto cookie = translate_cookie(value, settings)) out.emplace_back("cookie", std::move(*cookie));
      continue;
    }
    if (name == "authorization" || ascii::iequals(name, settings.observer_header) ||
        ascii::iequals(name, settings.protocol_version_header) || contains_ignoring_case(kHopByHop, name)) {
      continue;
    }
    // An absent list sets no limit, whereas a present but empty one lets nothing but cookies
    // through.
    if (allowed && std::ranges::none_of(*allowed, [&](const std::string& a) { return ascii::iequals(a, name); })) {
      continue;
    }
    out.emplace_back(name, value);
  }
  return out;
}

Headers response_headers(const Headers& response, std::span<const std::string> upstream_origins,
                         std::string_view local_origin, const BridgeSettings& settings) {
  Headers out;
  for (const auto& [raw_name, value] : response) {
    std::string name = ascii::to_lower(raw_name);
    if (std::ranges::find(kResponseAllowList, name) == kResponseAllowList.end()) continue;
    if (name == "location") {
      out.emplace_back(std::move(name), rewrite_redirect(value, upstream_origins, local_origin));
    } else if (name == "set-cookie") {
      // Each set-cookie header stays a header of its own; cookies cannot be joined with commas,
      // since an Expires date contains one.
      out.emplace_back(std::move(name), rewrite_set_cookie(value, settings));
    } else {
      out.emplace_back(std::move(name), value);
    }
  }
  return out;
}

std::string rewrite_redirect(std::string_view location, std::span<const std::string> upstream_origins,
                             std::string_view local_origin) {
  const auto url = read_absolute_url(location);
  if (!url) return std::string(location);
  HostPort target = split_authority(url->authority);
  if (!target.port) target.port = url->default_port;
  for (const std::string& origin : upstream_origins) {
    if (!origin_matches(origin, target)) continue;
    while (local_origin.ends_with('/')) local_origin.remove_suffix(1);
    return fmt::format("{}{}", local_origin, url->rest);
  }
  return std::string(location);
}

// With the prefix "j_", "sid=abc; Path=/; Secure" becomes "j_sid=abc; Path=/". The prefix must be
// the one translate_cookie strips, or the journal would not get its cookie back.
std::string rewrite_set_cookie(std::string_view value, const BridgeSettings& settings) {
  if (value.empty()) return {};
  const std::vector<std::string_view> pieces = split(value, ';');
  std::vector<std::string> kept;
  const std::string_view pair = trim_unicode_white_space(pieces.front());
  // Only the first '=' divides name from value, so a value ending in base64 padding survives
  // intact.
  if (const std::size_t eq = pair.find('='); eq != std::string_view::npos) {
    kept.push_back(fmt::format("{}{}={}", settings.cookie_prefix, trim_unicode_white_space(pair.substr(0, eq)),
                               pair.substr(eq + 1)));
  } else {
    kept.emplace_back(pair);
  }
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string_view attribute = trim_unicode_white_space(pieces[i]);
    if (attribute.empty()) continue;
    const std::string_view attribute_name = trim_unicode_white_space(attribute.substr(0, attribute.find('=')));
    // A browser refuses a cookie whose Domain does not cover the host that sent it, and may not
    // keep a Secure cookie received over plain HTTP, so either attribute could lose the cookie on
    // the loopback origin.
    if (ascii::iequals(attribute_name, "secure") || ascii::iequals(attribute_name, "domain")) continue;
    kept.emplace_back(attribute);
  }
  return join(kept, "; ");
}

}  // namespace vorn_core::bridge
