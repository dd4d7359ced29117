/*
 * Decodes chunked bodies in two ways that share the size-line parser and the CR LF helpers.
 * dechunk walks a complete body and treats running out of input as an error. push runs the same
 * grammar as a state machine, from SizeLine to ChunkData to ChunkEnd and back, where running out
 * means waiting: the unused tail stays in buffer_ and the next push resumes in the saved state. A
 * zero size leads to Trailers and then Done, while an error leads to Failed, which push never
 * leaves.
 */
#include "vorn_core/http_chunked.h"

#include <algorithm>
#include <limits>
#include <string>

#include "tarnwick_core_support/utf8.h"
#include "vorn_core/http_text.h"
#include "vorn_core/settings.h"

namespace vorn_core::http {
namespace {

constexpr std::string_view kCrLf = "\r\n";

mux::MuxError chunked_error(std::string message) { return mux::MuxError{mux::MuxError::Chunked{std::move(message)}}; }

// A chunk-size line without its CR LF: extensions after ";" are ignored, the rest is trimmed
// hexadecimal.
[[nodiscard]] std::expected<std::uint64_t, mux::MuxError> parse_size_line(std::span<const std::byte> line) {
  // For "1A;x=1" the text before the semicolon is "1A", so the size is 26.
  const std::string text = tarnwick_core_support::utf8::to_lossy(as_text(line));
  const std::string_view size_text = trim(std::string_view(text).substr(0, text.find(';')));
  const auto size = parse_unsigned(size_text, 16, std::numeric_limits<std::uint64_t>::max());
  if (!size) return std::unexpected(chunked_error("bad chunk size " + std::string(size_text)));
  if (*size > kMaxChunkSize) {
    return std::unexpected(
        chunked_error("chunk size " + std::to_string(*size) + " exceeds max " + std::to_string(kMaxChunkSize)));
  }
  return *size;
}

// Offset of the first CR LF in `bytes` at or after `from`, or npos.
std::size_t find_crlf(std::span<const std::byte> bytes, std::size_t from) {
  return as_text(bytes).find(kCrLf, from);
}

bool starts_with_crlf(std::span<const std::byte> bytes) { return as_text(bytes).starts_with(kCrLf); }

}  // namespace

std::expected<Bytes, mux::MuxError> dechunk(std::span<const std::byte> body) {
  Bytes out;
  std::size_t pos = 0;
  while (true) {
    if (pos >= body.size()) return std::unexpected(chunked_error("missing terminal chunk"));
    const std::size_t line_end = body.size() - pos < 2 ? std::string_view::npos : find_crlf(body, pos);
    if (line_end == std::string_view::npos) return std::unexpected(chunked_error("missing size line"));
    const auto size = parse_size_line(body.subspan(pos, line_end - pos));
    if (!size) return std::unexpected(std::move(size.error()));
    if (*size == 0) return out;
    const std::size_t data_start = line_end + kCrLf.size();
    // The CR LF was found whole inside the body, so data_start is at most body.size() and this
    // subtraction cannot wrap.
    if (*size > body.size() - data_start) return std::unexpected(chunked_error("truncated chunk"));
    const std::size_t data_end = data_start + static_cast<std::size_t>(*size);
    if (!starts_with_crlf(body.subspan(data_end))) return std::unexpected(chunked_error("missing chunk terminator"));
    out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(data_start),
               body.begin() + static_cast<std::ptrdiff_t>(data_end));
    pos = data_end + kCrLf.size();
  }
}

std::expected<Bytes, mux::MuxError> ChunkedDecoder::push(std::span<const std::byte> bytes) {
  if (state_ == State::Failed) return std::unexpected(chunked_error("decoder previously failed"));
  if (state_ == State::Done) return Bytes{};

  // Work on the new bytes in place when nothing is buffered, so a body that arrives in whole
  // chunks is copied only once, into the released data.
  const bool from_buffer = !buffer_.empty();
  if (from_buffer) buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  // This may view buffer_ itself, so buffer_ must not change until the loop has ended; pos alone
  // records how much is used.
  const std::span<const std::byte> in = from_buffer ? std::span<const std::byte>(buffer_) : bytes;

  // Data that this push had already collected in out is lost with the error. Clearing buffer_ can
  // leave the input view stale, so each use returns at once.
  const auto fail = [this](mux::MuxError error) -> std::expected<Bytes, mux::MuxError> {
    state_ = State::Failed;
    buffer_.clear();
    return std::unexpected(std::move(error));
  };

  Bytes out;
  std::size_t pos = 0;
  bool need_more = false;
  while (!need_more) {
    const std::span<const std::byte> rest = in.subspan(pos);
    switch (state_) {
      case State::SizeLine: {
        const std::size_t line_end = rest.size() < 2 ? std::string_view::npos : find_crlf(rest, 0);
        // A CR at the very end is left unused, so a CR LF split between two pushes is still found.
        if (line_end == std::string_view::npos) {
          need_more = true;
          break;
        }
        auto size = parse_size_line(rest.first(line_end));
        if (!size) return fail(std::move(size.error()));
        pos += line_end + kCrLf.size();
        chunk_remaining_ = *size;
        state_ = *size == 0 ? State::Trailers : State::ChunkData;
        break;
      }
      case State::ChunkData: {
        if (rest.size() >= chunk_remaining_) {
          const auto whole = static_cast<std::size_t>(chunk_remaining_);
          out.insert(out.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(whole));
          pos += whole;
          chunk_remaining_ = 0;
          state_ = State::ChunkEnd;
        } else {
          // With 100 bytes outstanding, 40 at hand and a threshold of 32, the 40 go out and 60
          // remain. With only 20 at hand nothing is released and they wait in buffer_. The last
          // piece leaves through the branch above, whatever its size.
          if (rest.size() >= settings::chunk_partial_release_bytes) {
            out.insert(out.end(), rest.begin(), rest.end());
            pos += rest.size();
            chunk_remaining_ -= rest.size();
          }
          need_more = true;
        }
        break;
      }
      case State::ChunkEnd:
        if (rest.size() < 2) {
          need_more = true;
        } else if (starts_with_crlf(rest)) {
          pos += kCrLf.size();
          state_ = State::SizeLine;
        } else {
          return fail(chunked_error("missing chunk terminator"));
        }
        break;
      case State::Trailers:
        // Trailers end at once with a CR LF, or at the first blank line after some trailer lines.
        // Until then pos stays put, so the whole section is searched again with the next bytes.
        // Once found, everything left in the input is discarded.
        if (rest.size() >= 2 && (starts_with_crlf(rest) || (rest.size() >= 4 && as_text(rest).find("\r\n\r\n") != std::string_view::npos))) {
          pos = in.size();
          state_ = State::Done;
        }
        need_more = true;
        break;
      case State::Done:
      case State::Failed:
        pos = in.size();
        need_more = true;
        break;
    }
  }

  if (from_buffer) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
  } else {
    // The caller's bytes are only borrowed for this call, so the unused tail has to be copied.
    buffer_.assign(in.begin() + static_cast<std::ptrdiff_t>(pos), in.end());
  }
  return out;
}

}  // namespace vorn_core::http
