// The journal's event stream, fed in pieces of varying size: however the bytes are split, the
// same events come out.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/sse.h"

namespace {

std::vector<tarnwick_core_tarn_client::JsonValue> decode(std::string_view bytes, std::size_t piece) {
  tarnwick_core_tarn_client::SseDecoder decoder;
  std::vector<tarnwick_core_tarn_client::JsonValue> events;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    decoder.push_chunk(bytes.substr(at, piece));
    while (auto event = decoder.pop_event()) {
      if (!event->is_object()) std::abort();  // only objects are delivered
      events.push_back(std::move(*event));
    }
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size, so one input exercises many split points.
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (decode(bytes, piece) != decode(bytes, std::max<std::size_t>(bytes.size(), 1))) std::abort();
  return 0;
}
