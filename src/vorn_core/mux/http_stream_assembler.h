// Incremental parser of one carrier stream's HTTP/1.1 response: DATA payloads in, Head and
// Body events out. The response's end is the peer's END, so content-length is not used.
#pragma once

#include <cstdint>
#include <expected>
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
};

class HttpStreamAssembler {
 public:
  // One DATA payload. Fails with an HTTP-level error or TooLarge (a head over 4 MiB).
  [[nodiscard]] std::expected<AssembledData, MuxError> feed_data(Bytes payload);

 private:
  void add_body(std::vector<StreamEvent>& events, Bytes body);
  [[nodiscard]] std::expected<void, MuxError> add_body_bytes(std::vector<StreamEvent>& events, std::span<const std::byte> body);

  http::ChunkedDecoder chunked_decoder_;
  Bytes head_buffer_;            // bytes received before the blank line
  std::uint64_t unreported_ = 0;  // body bytes received and not yet counted in an event
  bool head_parsed_ = false;
  bool chunked_ = false;
};

}  // namespace vorn_core::mux
