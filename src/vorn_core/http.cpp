#include "vorn_core/http.h"

#include <algorithm>
#include <limits>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/utf8.h"
#include "vorn_core/http_chunked.h"
#include "vorn_core/http_text.h"
#include "vorn_core/settings.h"

namespace vorn_core::http {
namespace {

namespace ascii = tarnwick_core_support::ascii;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr std::string_view kLineBreakOrNul{"\r\n\0", 3};

void append_header_line(Bytes& out, std::string_view name, std::string_view value) {
  append_text(out, name);
  append_text(out, ": ");
  append_text(out, value);
  append_text(out, kCrLf);
}

// The status code's text of a status line: split at single spaces into at most three parts, the
// second one. Version and reason are not examined.
std::optional<std::string_view> status_text(std::string_view line) {
  const auto first_space = line.find(' ');
  if (first_space == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(first_space + 1);
  return rest.substr(0, rest.find(' '));
}

// The status code of a status line: its text must be a u16.
std::optional<std::uint16_t> status_of(std::string_view line) {
  const auto code = status_text(line);
  if (!code) return std::nullopt;
  const auto value = parse_unsigned(*code, 10, std::numeric_limits<std::uint16_t>::max());
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

}  // namespace

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  const std::string wanted = ascii::to_lower(name);
  if (const std::string* value = first_header(headers, wanted)) return std::string_view(*value);
  return std::nullopt;
}

Bytes build_request_head(std::string_view method, std::string_view path, std::span<const Header> headers,
                         std::uint64_t content_length) {
  Bytes out;
  append_text(out, method);
  append_text(out, " ");
  append_text(out, path);
  append_text(out, " HTTP/1.1\r\n");
  append_header_line(out, "host", settings::pinned_server_name);

  const auto accept = std::ranges::find_if(headers, [](const Header& h) { return ascii::iequals(h.first, "accept"); });
  if (accept != headers.end()) {
    append_header_line(out, accept->first, accept->second);
  } else {
    append_header_line(out, "accept", "application/json");
  }
  for (const auto& [name, value] : headers) {
    if (ascii::iequals(name, "host") || ascii::iequals(name, "accept") ||
        ascii::iequals(name, "content-length")) {
      continue;
    }
    append_header_line(out, name, value);
  }
  append_header_line(out, "content-length", std::to_string(content_length));
  append_text(out, kCrLf);
  return out;
}

std::expected<ParsedHead, mux::MuxError> parse_head(std::span<const std::byte> head) {
  const std::string text = tarnwick_core_support::utf8::to_lossy(as_text(head));
  const std::string_view all = text;

  std::size_t line_end = all.find(kCrLf);
  const std::string_view status_line = all.substr(0, line_end);
  const auto status = status_of(status_line);
  if (!status) return std::unexpected(mux::MuxError{mux::MuxError::BadStatusLine{std::string(status_line)}});

  ParsedHead parsed{.status = *status, .headers = {}};
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + kCrLf.size();
    line_end = all.find(kCrLf, start);
    const std::string_view line = all.substr(start, line_end == std::string_view::npos ? std::string_view::npos : line_end - start);
    // A line that starts with a space or a tab continues the one before it (obsolete line
    // folding): taken as a header of its own it would pass a check made on the line before.
    if (starts_folded(line)) return std::unexpected(mux::MuxError{mux::MuxError::BadHeaderLine{}});
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Lines end only at CR LF, so a lone CR or LF (or a NUL) is inside the header: a client that
    // takes either alone as a line end would read a header of the peer's making in it.
    if (line.find_first_of(kLineBreakOrNul) != std::string_view::npos) {
      return std::unexpected(mux::MuxError{mux::MuxError::BadHeaderLine{}});
    }
    parsed.headers.emplace_back(ascii::to_lower(trim(line.substr(0, colon))),
                                std::string(trim(line.substr(colon + 1))));
  }
  return parsed;
}

std::expected<ParsedHead, mux::MuxError> parse_head_strict(std::span<const std::byte> head) {
  auto parsed = parse_head(head);
  if (!parsed) return parsed;
  // parse_head took the line already, so it holds a status text; only its spelling is left to
  // judge. "0200" or "+200" is a status another reader may take otherwise.
  const std::string line = tarnwick_core_support::utf8::to_lossy(as_text(head).substr(0, as_text(head).find(kCrLf)));
  const std::string_view code = status_text(line).value_or("");
  if (code.size() != 3 || !ascii::all_digits(code)) {
    return std::unexpected(mux::MuxError{mux::MuxError::BadStatusLine{line}});
  }
  if (auto length = declared_length(parsed->headers); !length) return std::unexpected(std::move(length.error()));
  // Chunked applies once and last, and the bridge undoes no other coding: any other list would
  // reach the client as a body still in the home's framing.
  for (const auto& [name, value] : parsed->headers) {
    if (name == "transfer-encoding" && !is_chunked_coding(value)) {
      return std::unexpected(mux::MuxError{mux::MuxError::BadTransferCoding{}});
    }
  }
  return parsed;
}

std::expected<std::optional<std::uint64_t>, mux::MuxError> declared_length(const Headers& headers) {
  std::optional<std::uint64_t> declared;
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    std::string_view rest = value;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::string_view element = trim(rest.substr(0, comma));
      // parse_unsigned alone would take a "+".
      const auto length = ascii::all_digits(element)
                              ? parse_unsigned(element, 10, std::numeric_limits<std::uint64_t>::max())
                              : std::nullopt;
      if (!length || (declared && *declared != *length)) {
        return std::unexpected(mux::MuxError{mux::MuxError::BadContentLength{}});
      }
      declared = length;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return declared;
}

std::optional<std::uint64_t> framed_length(const Headers& headers) {
  if (const std::string* coding = first_header(headers, "transfer-encoding"); coding && is_chunked_coding(*coding)) {
    return std::nullopt;
  }
  return declared_length(headers).value_or(std::nullopt);
}

std::expected<HttpResponse, mux::MuxError> parse_response(std::span<const std::byte> response) {
  const std::string_view text = as_text(response);
  const auto blank = response.size() < 4 ? std::string_view::npos : text.find(kBlankLine);
  if (blank == std::string_view::npos) return std::unexpected(mux::MuxError{mux::MuxError::HeadIncomplete{}});

  auto head = parse_head(response.first(blank));
  if (!head) return std::unexpected(std::move(head.error()));
  HttpResponse out{.headers = std::move(head->headers), .body = {}, .status = head->status};
  const auto body = response.subspan(blank + kBlankLine.size());

  if (const std::string* coding = first_header(out.headers, "transfer-encoding"); coding && is_chunked_coding(*coding)) {
    auto decoded = dechunk(body);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    out.body = std::move(*decoded);
    return out;
  }
  std::size_t body_length = body.size();
  if (const std::string* declared = first_header(out.headers, "content-length")) {
    // A value that does not parse is ignored and the whole rest is the body.
    if (const auto length = parse_unsigned(*declared, 10, std::numeric_limits<std::uint64_t>::max())) {
      if (*length > body.size()) return std::unexpected(mux::MuxError{mux::MuxError::BodyTruncated{}});
      body_length = static_cast<std::size_t>(*length);
    }
  }
  out.body.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(body_length));
  return out;
}

}  // namespace vorn_core::http
