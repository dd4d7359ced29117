/*
 * Parses the head of an HTTP request and decides whether the request may pass the local bridge.
 * parse_request_head turns raw bytes into a method, a target and headers with lower-case names,
 * and the checks work on that RequestHead; they compare names exactly and so depend on the
 * lower-casing. authorize tests host, method, caller headers and capability cookie in that order
 * and reports the first failure. It does not include check_request_origin, which is a separate
 * call. bootstrap_cap works on the bare target instead and only extracts the capability, without
 * comparing it.
 */
#include "vorn_core/bridge.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"
#include "vorn_core/http_text.h"

namespace vorn_core::bridge {
namespace {

namespace ascii = tarnwick_core_support::ascii;

using tarnwick_core_support::split_unicode_white_space;
using tarnwick_core_support::trim_unicode_white_space;

constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr std::string_view kBootstrapPath = "/_bridge/bootstrap";

// Calls `f` on each piece of `text` between `separator`s, stopping early when `f` returns true.
template <typename F>
bool for_each_piece(std::string_view text, char separator, F&& f) {
  // Empty pieces are passed on too: "a;" gives "a" and then "", and an empty text gives one empty
  // piece.
  while (true) {
    const std::size_t at = text.find(separator);
    if (f(text.substr(0, at))) return true;
    if (at == std::string_view::npos) return false;
    text.remove_prefix(at + 1);
  }
}

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  // The digit test refuses forms such as "+5" or "5, 5". from_chars then reports digits that
  // exceed 64 bits, so 18446744073709551616 is refused and not cut down.
  if (!ascii::all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The bridge's own authority, as the host header must name it.
bool is_own_authority(std::string_view authority, std::uint16_t port) {
  return authority == fmt::format("127.0.0.1:{}", port);
}

bool is_own_origin(std::string_view origin, std::uint16_t port) {
  constexpr std::string_view kScheme = "http://";
  return origin.starts_with(kScheme) && is_own_authority(origin.substr(kScheme.size()), port);
}

// The user's own entry into a page of the bridge: fetch metadata of a GET that loads a document
// into a window of its own. Such a request cannot act on the home beyond showing a page.
bool is_top_level_get_navigation(const RequestHead& head) {
  const std::string* mode = http::first_header(head.headers, "sec-fetch-mode");
  const std::string* dest = http::first_header(head.headers, "sec-fetch-dest");
  // A client that sends no fetch metadata gets false here, so its request goes through the header
  // checks of check_request_origin.
  return head.method == "GET" && mode != nullptr && ascii::iequals(*mode, "navigate") && dest != nullptr &&
         ascii::iequals(*dest, "document");
}

}  // namespace

std::string_view describe(RequestHeadError e) {
  switch (e) {
    case RequestHeadError::HeadTooLarge: return "request head too large";
    case RequestHeadError::NeedMore: return "request head incomplete";
    case RequestHeadError::NotUtf8: return "request head is not UTF-8";
    case RequestHeadError::BadRequestLine: return "bad request line";
    case RequestHeadError::BadHeaderLine: return "bad header line";
    case RequestHeadError::TransferEncoding: return "transfer-encoding is not supported";
    case RequestHeadError::DuplicateContentLength: return "duplicate content-length";
    case RequestHeadError::BadContentLength: return "bad content-length";
    case RequestHeadError::ExpectHeader: return "expect is not supported";
  }
  return "bad request head";
}

std::string_view describe(RejectReason r) {
  switch (r) {
    case RejectReason::BadHost: return "bad_host";
    case RejectReason::BadMethod: return "bad_method";
    case RejectReason::CallerAuth: return "caller_auth";
    case RejectReason::BadCapability: return "bad_capability";
    case RejectReason::CrossSite: return "cross_site";
  }
  return "bad_capability";
}

std::string_view RequestHead::path() const {
  // Without a '?' find gives npos and substr keeps the whole target. The view points into
  // `target`, so it must not outlive this head.
  return std::string_view(target).substr(0, std::string_view(target).find('?'));
}

// Goes through the cookie headers in order and stops at the first piece with this name, so the
// earlier of two equal names counts. A piece is split at its first '=' only: in "a=1; b=x=y" the
// value of b is "x=y". The result is a view into this head's headers.
std::optional<std::string_view> RequestHead::cookie(std::string_view name) const {
  std::optional<std::string_view> found;
  for (const auto& [header, value] : headers) {
    if (header != "cookie") continue;
    const bool hit = for_each_piece(value, ';', [&](std::string_view piece) {
      piece = trim_unicode_white_space(piece);
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos || piece.substr(0, eq) != name) return false;
      found = piece.substr(eq + 1);
      return true;
    });
    if (hit) return found;
  }
  return std::nullopt;
}

std::expected<ParsedRequestHead, RequestHeadError> parse_request_head(std::string_view bytes) {
  const std::size_t end = bytes.find(kBlankLine);
  // NeedMore tells the caller to read on, so the size test bounds what it has to buffer. At
  // exactly kMaxRequestHead bytes the answer is still NeedMore, one byte more gives HeadTooLarge.
  if (end == std::string_view::npos) {
    return std::unexpected(bytes.size() > kMaxRequestHead ? RequestHeadError::HeadTooLarge
                                                          : RequestHeadError::NeedMore);
  }
  // The limit counts the blank line but not body bytes that came in the same read. It is tested
  // here too, so an oversized head is refused even when it arrives complete in one piece.
  if (end + kBlankLine.size() > kMaxRequestHead) return std::unexpected(RequestHeadError::HeadTooLarge);
  std::string_view text = bytes.substr(0, end);
  if (!tarnwick_core_support::utf8::is_valid(text)) return std::unexpected(RequestHeadError::NotUtf8);

  const std::size_t line_end = text.find("\r\n");
  // Method and target are enough; a further word such as HTTP/1.1 is accepted and not kept.
  const auto words = split_unicode_white_space(text.substr(0, line_end));
  if (words.size() < 2) return std::unexpected(RequestHeadError::BadRequestLine);
  ParsedRequestHead parsed{RequestHead{std::string(words[0]), std::string(words[1]), {}}, 0};

  bool transfer_encoding = false;
  bool expect = false;
  std::vector<std::string_view> content_lengths;
  text = line_end == std::string_view::npos ? std::string_view{} : text.substr(line_end + 2);
  // `text` stops before the blank line, so the last header has no CRLF behind it. `more` turns
  // false on that line, yet the body still runs for it; a head with only a request line skips the
  // loop.
  for (bool more = line_end != std::string_view::npos; more;) {
    const std::size_t next = text.find("\r\n");
    const std::string_view line = text.substr(0, next);
    more = next != std::string_view::npos;
    if (more) text.remove_prefix(next + 2);
    // A folded line would reach the home as a header of its own, past the checks below.
    if (vorn_core::http::starts_folded(line)) return std::unexpected(RequestHeadError::BadHeaderLine);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::unexpected(RequestHeadError::BadHeaderLine);
    std::string name = ascii::to_lower(trim_unicode_white_space(line.substr(0, colon)));
    const std::string_view value = trim_unicode_white_space(line.substr(colon + 1));
    if (name == "transfer-encoding") transfer_encoding = true;
    if (name == "expect") expect = true;
    if (name == "content-length") content_lengths.push_back(value);
    parsed.head.headers.emplace_back(std::move(name), std::string(value));
  }

  // These tests wait until the loop is done, so the reported error follows their order here and
  // not that of the headers, and a malformed line anywhere takes precedence over them.
  if (transfer_encoding) return std::unexpected(RequestHeadError::TransferEncoding);
  // Two content-length headers are refused even if they agree. With none, content_length stays at
  // the 0 it was built with.
  if (content_lengths.size() > 1) return std::unexpected(RequestHeadError::DuplicateContentLength);
  if (content_lengths.size() == 1) {
    const auto length = parse_content_length(content_lengths.front());
    if (!length) return std::unexpected(RequestHeadError::BadContentLength);
    parsed.content_length = *length;
  }
  if (expect) return std::unexpected(RequestHeadError::ExpectHeader);
  return parsed;
}

bool check_loopback_host(const RequestHead& head, std::uint16_t port) {
  const std::string* host = http::first_header(head.headers, "host");
  return host != nullptr && is_own_authority(*host, port);
}

std::expected<void, RejectReason> check_request_origin(const RequestHead& head, std::uint16_t port) {
  // Has to come first: following a link on another site sends "sec-fetch-site: cross-site", which
  // the loop below would refuse.
  if (is_top_level_get_navigation(head)) return {};
  for (const auto& [name, value] : head.headers) {
    // The loop looks at repeated headers too, so one foreign value is enough to refuse.
    // "same-site" is refused as well, since a page on another port of the same host counts as
    // that. A request with neither header passes.
    const bool foreign = (name == "origin" && !is_own_origin(value, port)) ||
                         (name == "sec-fetch-site" && !ascii::iequals(value, "same-origin") &&
                          !ascii::iequals(value, "none"));
    if (foreign) return std::unexpected(RejectReason::CrossSite);
  }
  return {};
}

std::expected<void, RejectReason> check_caller_auth(const RequestHead& head, const BridgeSettings& settings) {
  for (const auto& [name, value] : head.headers) {
    // Presence alone refuses the request, whatever the value. The two names from `settings` have
    // to be lower-case, since parsed header names are and the comparison is exact.
    if (name == "authorization" || name == settings.observer_header || name == settings.protocol_version_header) {
      return std::unexpected(RejectReason::CallerAuth);
    }
  }
  return {};
}

bool ct_eq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  // CRYPTO_memcmp takes the same time wherever the first difference lies, so the timing does not
  // tell how many leading characters matched. Only a difference in length returns early.
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::expected<void, RejectReason> authorize(const RequestHead& head, std::string_view capability, std::uint16_t port,
                                            const BridgeSettings& settings) {
  // The capability is compared last, so a request with a wrong host, method or caller header is
  // refused for that reason, whatever its cookie holds.
  if (!check_loopback_host(head, port)) return std::unexpected(RejectReason::BadHost);
  if (head.method != "GET" && head.method != "HEAD" && head.method != "POST") {
    return std::unexpected(RejectReason::BadMethod);
  }
  if (auto caller = check_caller_auth(head, settings); !caller) return caller;
  const auto shown = head.cookie(settings.cap_cookie_name);
  if (!shown || !ct_eq(*shown, capability)) return std::unexpected(RejectReason::BadCapability);
  return {};
}

std::optional<std::string_view> bootstrap_cap(std::string_view target) {
  const std::size_t question = target.find('?');
  // The path has to match exactly, so "/_bridge/bootstrap/?cap=x" gives none, as does a target
  // without a query.
  if (question == std::string_view::npos || target.substr(0, question) != kBootstrapPath) return std::nullopt;
  std::optional<std::string_view> cap;
  for_each_piece(target.substr(question + 1), '&', [&](std::string_view piece) {
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos || piece.substr(0, eq) != "cap") return false;
    // The first "cap" wins and its value is returned raw, with percent escapes left as they are:
    // "?x=1&cap=a%2Db" gives "a%2Db". A bare "cap=" gives an empty view, not none.
    cap = piece.substr(eq + 1);
    return true;
  });
  return cap;
}

}  // namespace vorn_core::bridge
