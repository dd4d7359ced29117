// Demultiplexer feed throughput: a response body in 64 KiB DATA frames, plain and chunked,
// with the credit of every delivered event handed back as the carrier does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <variant>

#include "vorn_core/frame.h"
#include "vorn_core/mux/carrier_demux.h"

namespace {

using vorn_core::Bytes;
using vorn_core::append_text;
using vorn_core::mux::CarrierDemux;
using vorn_core::mux::StreamEvent;

constexpr std::size_t k64K = 65'536;
constexpr std::uint32_t kStream = 1;

// The header carries the payload's length, so it has to be written from the same payload that
// follows it.
Bytes data_frame(const Bytes& payload) {
  Bytes out;
  vorn_core::frame::append_header(out, kStream, vorn_core::frame::flag::DATA, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A stream whose head has arrived, so every later frame is pure body.
CarrierDemux demux_after_head(std::string_view head) {
  // The stream is opened before its head is fed, and the demultiplexer is returned with that
  // state, ready for body frames.
  CarrierDemux demux;
  demux.open_stream(kStream);
  Bytes h;
  append_text(h, head);
  (void)demux.feed(data_frame(h));
  return demux;
}

// Feeds one read and hands back the credit of each event, whether it is body or not, so unreturned
// credit does not pile up over the iterations. The result counts body data alone.
std::size_t deliver(CarrierDemux& demux, const Bytes& read) {
  auto out = demux.feed(read);
  std::size_t bytes = 0;
  for (const auto& [id, event] : out->events) {
    if (const auto* body = std::get_if<StreamEvent::Body>(&event.kind)) bytes += body->data.size();
    benchmark::DoNotOptimize(demux.consume(id, event.credit));
  }
  return bytes;
}

void BM_DemuxFeedData64K(benchmark::State& state) {
  // The head gives neither a length nor chunked coding, so the body has no end of its own and the
  // same frame can be fed again and again.
  CarrierDemux demux = demux_after_head("HTTP/1.1 200 OK\r\ncontent-type: application/octet-stream\r\n\r\n");
  const Bytes read = data_frame(Bytes(k64K, std::byte{0x5a}));
  std::size_t delivered = 0;
  for (auto _ : state) delivered += deliver(demux, read);
  state.SetBytesProcessed(static_cast<std::int64_t>(delivered));
}
BENCHMARK(BM_DemuxFeedData64K);

// Chunks of state.range(0) bytes with their framing, packed into 64 KiB DATA frames.
void BM_DemuxFeedChunked(benchmark::State& state) {
  const auto chunk = static_cast<std::size_t>(state.range(0));
  CarrierDemux demux = demux_after_head("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n");
  Bytes body;
  char size_line[32];
  // Chunk sizes are hexadecimal in HTTP: 1024 becomes "400", 16384 becomes "4000".
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk);
  // Whole chunks are added until 1 MiB is reached. With 1024-byte chunks each takes 1,031 bytes,
  // so 1,018 of them make 1,049,558. No zero-size chunk closes the body: the reads end on a chunk
  // boundary and can be replayed on the same stream.
  while (body.size() < 16 * k64K) {
    append_text(body, size_line);
    body.insert(body.end(), chunk, std::byte{0x5a});
    append_text(body, "\r\n");
  }
  std::vector<Bytes> reads;
  for (std::size_t at = 0; at < body.size(); at += k64K) {
    // Frames are cut without regard to chunk borders, so a size line may be split between two. The
    // last frame takes the rest, 982 bytes for 1024-byte chunks.
    const std::size_t n = std::min(k64K, body.size() - at);
    reads.push_back(data_frame(Bytes(body.begin() + static_cast<std::ptrdiff_t>(at),
                                     body.begin() + static_cast<std::ptrdiff_t>(at + n))));
  }
  std::size_t delivered = 0;
  for (auto _ : state) {
    for (const auto& read : reads) delivered += deliver(demux, read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(delivered));
}
BENCHMARK(BM_DemuxFeedChunked)->Arg(1024)->Arg(16 * 1024)->Arg(1024 * 1024);

}  // namespace
