// Frame encode and decode against memcpy of the same bytes, and the frame rate of tiny frames.
#include <benchmark/benchmark.h>

#include <cstring>

#include "vorn_core/frame.h"

namespace {

using vorn_core::Bytes;
using vorn_core::frame::Frame;
using vorn_core::frame::FrameDecoder;

constexpr std::size_t k64K = 65'536;

// The baseline: one copy of a 64 KiB payload.
void BM_Memcpy64K(benchmark::State& state) {
  const Bytes src(k64K, std::byte{0x5a});
  Bytes dst(k64K);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), k64K);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k64K));
}
BENCHMARK(BM_Memcpy64K);

// One copy: payload into the wire buffer behind the header.
void BM_FrameEncode64K(benchmark::State& state) {
  const Frame frame{.payload = Bytes(k64K, std::byte{0x5a}), .stream_id = 1, .flags = 0x02};
  Bytes wire;
  wire.reserve(k64K + 8);
  for (auto _ : state) {
    wire.clear();
    if (!frame.encode_into(wire)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(wire.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k64K));
}
BENCHMARK(BM_FrameEncode64K);

// Two copies: the read into the decoder's buffer, the payload out into the frame.
void BM_FrameDecode64K(benchmark::State& state) {
  const Bytes wire = *Frame{.payload = Bytes(k64K, std::byte{0x5a}), .stream_id = 1, .flags = 0x02}.encode();
  FrameDecoder decoder;
  for (auto _ : state) {
    decoder.feed(wire);
    auto frames = decoder.drain();
    benchmark::DoNotOptimize(frames->front().payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k64K));
}
BENCHMARK(BM_FrameDecode64K);

// 12-byte WINDOW frames, one per read.
void BM_FrameDecodeTiny(benchmark::State& state) {
  const Bytes wire = *Frame::window(1, 65'536).encode();
  FrameDecoder decoder;
  for (auto _ : state) {
    decoder.feed(wire);
    auto frames = decoder.drain();
    benchmark::DoNotOptimize(frames->data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FrameDecodeTiny);

// One 64 KiB read full of 12-byte frames: the case that is quadratic when the buffer is
// compacted after every frame.
void BM_FrameDecodeTinyFull64KRead(benchmark::State& state) {
  Bytes read;
  while (read.size() + 12 <= k64K) {
    const Bytes f = *Frame::window(static_cast<std::uint32_t>(read.size()), 1).encode();
    read.insert(read.end(), f.begin(), f.end());
  }
  const std::size_t per_read = read.size() / 12;
  FrameDecoder decoder;
  std::vector<vorn_core::frame::Frame> frames;
  for (auto _ : state) {
    decoder.feed(read);
    if (!decoder.drain_into(frames)) state.SkipWithError("drain failed");
    benchmark::DoNotOptimize(frames.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * per_read));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read.size()));
}
BENCHMARK(BM_FrameDecodeTinyFull64KRead);

// 12-byte frames encoded one at a time into a reused buffer.
void BM_FrameEncodeTiny(benchmark::State& state) {
  const Frame frame = Frame::window(1, 65'536);
  Bytes wire;
  wire.reserve(64);
  for (auto _ : state) {
    wire.clear();
    if (!frame.encode_into(wire)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(wire.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FrameEncodeTiny);

}  // namespace
