// Incremental parser of one carrier stream's HTTP/1.1 response: DATA payloads in, Head and
// Body events out. The response's end is the peer's END; a content-length bounds the body, and
// bytes past it end the stream instead of passing as more body.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "vorn_core/http_chunked.h"
#include "vorn_core/mux/mux_error.h"
#include "vorn_core/mux/stream_event.h"

namespace vorn_core::mux {

// Largest response head, and largest response of a single exchange.
inline constexpr std::size_t kMaxResponseSize = 4'194'304;

struct AssembledData {
  std::vector<StreamEvent> events;
  std::size_t head_bytes = 0;  // bytes of the payload that belonged to the head
  // Set when the payload ran past the declared length: the events hold the body up to it, and
  // the stream ends there.
  std::optional<MuxError> failure;
};

class HttpStreamAssembler {
 public:
  // One DATA payload. Fails with an HTTP-level error (a head read strictly, parse_head_strict) or
  // TooLarge (a head over 4 MiB).
  [[nodiscard]] std::expected<AssembledData, MuxError> feed_data(Bytes payload);

  // Whether the response is whole if the stream ends here: its head came, and its body's own
  // framing ended (the last chunk and the end of its trailers, or the declared length); a body
  // without either ends with the stream.
  bool complete_at_end() const;

 private:
  void add_body(std::vector<StreamEvent>& events, Bytes body);
  [[nodiscard]] std::expected<void, MuxError> add_body_bytes(AssembledData& out, std::span<const std::byte> body);

  http::ChunkedDecoder chunked_decoder_;
  Bytes head_buffer_;            // bytes received before the blank line
  std::uint64_t unreported_ = 0;  // body bytes received and not yet counted in an event
  std::optional<std::uint64_t> due_;  // body bytes the content-length still allows
  bool head_parsed_ = false;
  bool chunked_ = false;
};

}  // namespace vorn_core::mux
