// The link's small HTTP/1.1 codec: request heads for the link's streams, and the responses of
// the home journal and of the relay's control endpoints. Supports what the link's peers send
// and no more; no I/O, no connection state.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn_core/http_headers.h"
#include "vorn_core/mux/mux_error.h"
#include "vorn_core/wire_bytes.h"

namespace vorn_core::http {

struct HttpResponse {
  Headers headers;  // in the order received; names lower-case, names and values trimmed
  Bytes body;
  std::uint16_t status = 0;

  bool operator==(const HttpResponse&) const = default;

  bool is_success() const { return status >= 200 && status <= 299; }
  // The value of the first header named `name`, compared ignoring ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;
};

// A status that ends an exchange: 200 to 599. An interim answer (1xx) or a code outside the
// defined classes is no final answer.
constexpr bool is_final_status(std::uint16_t status) { return status >= 200 && status <= 599; }

struct ParsedHead {
  std::uint16_t status = 0;
  Headers headers;
  bool operator==(const ParsedHead&) const = default;
};

// Request line, the link's fixed host, one accept line (the caller's first, else
// application/json), the caller's other headers in order, content-length, blank line. The
// caller's host, further accept and content-length headers are never written.
Bytes build_request_head(std::string_view method, std::string_view path, std::span<const Header> headers,
                         std::uint64_t content_length);

// `head` is the response head without its final blank line. Lines without a colon are skipped;
// a header line holding a lone CR or LF, or a NUL, fails with BadHeaderLine.
[[nodiscard]] std::expected<ParsedHead, mux::MuxError> parse_head(std::span<const std::byte> head);

// A home's head as the bridge takes it: parse_head, then a status code of exactly three digits
// (else BadStatusLine), a content-length that declared_length reads (else its error), and every
// transfer-encoding exactly "chunked" in any case (else BadTransferCoding).
[[nodiscard]] std::expected<ParsedHead, mux::MuxError> parse_head_strict(std::span<const std::byte> head);

// The body length the content-length headers declare: every value, and every element of a comma
// list, is digits only (no sign) within u64, and all of them agree; none without the header.
// Anything else is BadContentLength: a length read two ways lets two readers cut the body apart.
[[nodiscard]] std::expected<std::optional<std::uint64_t>, mux::MuxError> declared_length(const Headers& headers);

// The length that ends the body of a head parse_head_strict took: the declared one, unless the
// first transfer-encoding selects chunked coding, whose own framing ends the body. None when
// neither applies.
std::optional<std::uint64_t> framed_length(const Headers& headers);

// A complete response: head, blank line, body (chunked or cut to its content-length).
[[nodiscard]] std::expected<HttpResponse, mux::MuxError> parse_response(std::span<const std::byte> response);

}  // namespace vorn_core::http
