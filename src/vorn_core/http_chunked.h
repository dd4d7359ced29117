// Chunked transfer coding: a whole body at once, or incrementally as a stream's bytes arrive.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "vorn_core/mux/mux_error.h"
#include "vorn_core/wire_bytes.h"

namespace vorn_core::http {

inline constexpr std::uint64_t kMaxChunkSize = 0xFF'FFFF;

// The data of a complete chunked body. Whatever follows the zero-size chunk is ignored.
[[nodiscard]] std::expected<Bytes, mux::MuxError> dechunk(std::span<const std::byte> body);

class ChunkedDecoder {
 public:
  // The data released by these bytes, in order, possibly none. A chunk smaller than
  // settings::chunk_partial_release_bytes is released only once it is whole; a larger one in
  // pieces of at least that size, so that a peer's huge chunk cannot hold all the credit of a
  // flow-controlled stream. After an error every push fails; after the end every push releases
  // nothing.
  [[nodiscard]] std::expected<Bytes, mux::MuxError> push(std::span<const std::byte> bytes);

  bool is_done() const { return state_ == State::Done; }

 private:
  enum class State { SizeLine, ChunkData, ChunkEnd, Trailers, Done, Failed };

  State state_ = State::SizeLine;
  std::uint64_t chunk_remaining_ = 0;  // data bytes of the current chunk not yet released
  Bytes buffer_;                       // input not yet used
};

}  // namespace vorn_core::http
