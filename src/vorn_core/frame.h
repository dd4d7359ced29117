// Link frames: the unit the carrier's ordered byte stream is cut into. An 8-byte header
// (stream id u32, flags u8, payload length u24, all big-endian) followed by the payload.
// This module only builds, encodes and decodes frames; which frame may arrive on which
// stream is the multiplexer's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <variant>
#include <vector>

#include "vorn_core/wire_bytes.h"

namespace vorn_core::frame {

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kMaxPayload = 0xFF'FFFF;  // u24
inline constexpr std::uint32_t kControlStream = 0;
inline constexpr std::size_t kPingPayloadSize = 8;

// Flag bits; one frame may carry several.
namespace flag {
inline constexpr std::uint8_t OPEN = 0x01;    // first frame of a stream, always with DATA
inline constexpr std::uint8_t DATA = 0x02;    // next bytes of the stream's HTTP/1.1 message
inline constexpr std::uint8_t END = 0x04;     // the sender's direction is complete
inline constexpr std::uint8_t RESET = 0x08;   // the stream is aborted; payload is the code
inline constexpr std::uint8_t WINDOW = 0x10;  // payload: u32 credit increment
inline constexpr std::uint8_t PING = 0x20;    // control stream only, 8 opaque bytes
inline constexpr std::uint8_t PONG = 0x40;    // control stream only, the PING's 8 bytes
inline constexpr std::uint8_t RESERVED = 0x80;  // never sent, refused on receipt
}  // namespace flag

// Reset codes this side sends. On receipt only 1 and 2 are told apart.
inline constexpr std::uint8_t kResetProtocolViolation = 1;
inline constexpr std::uint8_t kResetFlowControl = 2;
inline constexpr std::uint8_t kResetCancel = 5;

struct PayloadTooLarge {
  std::size_t length;
  bool operator==(const PayloadTooLarge&) const = default;
};
struct ReservedFlag {
  std::uint8_t flags;
  bool operator==(const ReservedFlag&) const = default;
};
using FrameError = std::variant<PayloadTooLarge, ReservedFlag>;

// A received frame that broke the stream rules, kept for logging.
struct FrameViolation {
  std::size_t length;  // the frame's payload length
  std::uint32_t stream_id;
  std::uint8_t flags;
  bool operator==(const FrameViolation&) const = default;
};

using PingPayload = std::array<std::byte, kPingPayloadSize>;

struct Frame {
  Bytes payload;
  std::uint32_t stream_id = 0;
  std::uint8_t flags = 0;

  bool operator==(const Frame&) const = default;

  [[nodiscard]] std::expected<Bytes, FrameError> encode() const;
  // Appends the wire bytes to `out`; on failure `out` is unchanged.
  [[nodiscard]] std::expected<void, FrameError> encode_into(Bytes& out) const;

  static Frame control_ping(const PingPayload& payload);
  static Frame reset(std::uint32_t stream_id, std::uint8_t code);
  static Frame window(std::uint32_t stream_id, std::uint32_t increment);
};

// Appends just the 8-byte header; the caller appends `length` payload bytes after it.
// `length` must be at most kMaxPayload and `flags` must not carry the reserved bit.
void append_header(Bytes& out, std::uint32_t stream_id, std::uint8_t flags, std::size_t length);

// The 16 wire bytes of the PONG answering a PING with `payload`.
Bytes encode_pong(std::span<const std::byte, kPingPayloadSize> payload);

// The 9 wire bytes of RESET and the 12 of WINDOW, built without a Frame in between.
Bytes encode_reset(std::uint32_t stream_id, std::uint8_t code);
Bytes encode_window(std::uint32_t stream_id, std::uint32_t increment);

// Received carrier bytes not yet cut into frames. The owner appends every chunk it reads
// with `feed` and then calls `drain`.
class FrameDecoder {
 public:
  void feed(std::span<const std::byte> bytes);

  // Every complete frame at the front of the buffer, in order (possibly none). A header with
  // the reserved bit fails at once, before its payload has arrived; the frames taken earlier in
  // the same call are dropped and the bad frame stays at the front, so every later drain fails
  // the same way.
  [[nodiscard]] std::expected<std::vector<Frame>, FrameError> drain();
  // The same, into `frames` (cleared first), so an owner that drains after every read reuses
  // one list instead of growing a new one each time.
  [[nodiscard]] std::expected<void, FrameError> drain_into(std::vector<Frame>& frames);

  // The bytes still buffered (an incomplete frame, or the frame that failed).
  std::span<const std::byte> buffered() const { return buffer_; }

 private:
  // `drain` walks the buffer with a local read offset and compacts once at its end: moving
  // the rest to the front after every frame would be quadratic in a read full of small frames.
  Bytes buffer_;
};

// Removes from `frames` (encoded, not yet written) the WINDOW frames of `stream_id`, keeping
// the order of the rest. Used when a stream ends while its batch of outgoing frames is built.
void purge_window_frames(std::vector<Bytes>& frames, std::uint32_t stream_id);

}  // namespace vorn_core::frame
