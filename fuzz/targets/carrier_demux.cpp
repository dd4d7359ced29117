// Feeds arbitrary carrier bytes to a demultiplexer with a few open streams, in pieces, and
// hands back the credit of every delivered body as the carrier would.
#include <cstdlib>
#include <variant>

#include "vorn_core/mux/carrier_demux.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn_core;
  if (size == 0) return 0;
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  const std::size_t piece = 1 + data[0] * 97 % 4096;
  mux::CarrierDemux demux;
  for (const std::uint32_t id : {1u, 3u, 5u}) demux.open_stream(id);
  for (std::size_t at = 1; at < size; at += piece) {
    auto out = demux.feed({bytes + at, std::min(piece, size - at)});
    if (!out) return 0;
    for (const auto& [id, event] : out->events) {
      if (std::holds_alternative<mux::StreamEvent::Closed>(event.kind)) {
        if (demux.has_stream(id)) std::abort();  // a closed stream is gone
        continue;
      }
      demux.consume(id, event.credit);
    }
  }
  return 0;
}
