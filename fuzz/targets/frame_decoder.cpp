// Cuts arbitrary bytes into frames, fed in pieces of varying size. Every frame that decodes
// must encode back to exactly the bytes it came from.
#include <cstdlib>
#include <cstring>

#include "vorn_core/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn_core;
  if (size == 0) return 0;
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  // The first byte picks the piece size, so one input exercises many split points.
  const std::size_t piece = 1 + data[0] % 64;
  Bytes consumed;
  Bytes re_encoded;
  frame::FrameDecoder decoder;
  for (std::size_t at = 1; at < size; at += piece) {
    const std::size_t n = std::min(piece, size - at);
    decoder.feed({bytes + at, n});
    consumed.insert(consumed.end(), bytes + at, bytes + at + n);
    auto frames = decoder.drain();
    if (!frames) return 0;
    for (const auto& f : *frames) {
      if (!f.encode_into(re_encoded)) std::abort();
    }
  }
  // What was decoded, followed by what is still buffered, is exactly what was fed.
  const auto rest = decoder.buffered();
  re_encoded.insert(re_encoded.end(), rest.begin(), rest.end());
  if (re_encoded != consumed) std::abort();
  return 0;
}
