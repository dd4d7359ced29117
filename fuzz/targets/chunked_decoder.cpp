// Decodes arbitrary chunked bodies incrementally, in pieces. When the decoder reaches the end,
// the whole-body decoder must agree on the data.
#include <cstdlib>

#include "vorn_core/http_chunked.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn_core;
  if (size == 0) return 0;
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  const std::size_t piece = 1 + data[0] % 32;
  const std::span<const std::byte> body(bytes + 1, size - 1);
  http::ChunkedDecoder decoder;
  Bytes released;
  for (std::size_t at = 0; at < body.size(); at += piece) {
    auto got = decoder.push(body.subspan(at, std::min(piece, body.size() - at)));
    if (!got) return 0;
    released.insert(released.end(), got->begin(), got->end());
  }
  if (decoder.is_done()) {
    const auto whole = http::dechunk(body);
    if (!whole || *whole != released) std::abort();
  }
  return 0;
}
