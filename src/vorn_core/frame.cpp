/*
 * Encodes frames to bytes and cuts received bytes back into frames. On the wire a frame is a
 * 4-byte big-endian stream id, a flag byte, a 3-byte big-endian payload length and the payload;
 * append_header writes that header and drain_into reads it. A receiver feeds chunks of any size to
 * FrameDecoder and then drains it, while buffer_ holds whatever does not yet make a whole frame.
 * The free encode functions build small control frames directly, without a Frame in between.
 */
#include "vorn_core/frame.h"

#include <algorithm>

#include "tarnwick_core_support/big_endian.h"
#include "tarnwick_core_support/fatal.h"

namespace vorn_core::frame {

namespace big_endian = tarnwick_core_support::big_endian;

// Callers must keep the length and flags in range; Frame::encode_into turns both violations into
// errors before it gets here.
void append_header(Bytes& out, std::uint32_t stream_id, std::uint8_t flags, std::size_t length) {
  tarnwick_core_support::check_invariant(length <= kMaxPayload && (flags & flag::RESERVED) == 0, "frame header out of range");
  big_endian::append(out, stream_id, 4);
  out.push_back(static_cast<std::byte>(flags));
  big_endian::append(out, length, 3);
}

std::expected<void, FrameError> Frame::encode_into(Bytes& out) const {
  // The length test comes first: an oversized frame with the reserved bit reports its size.
  if (payload.size() > kMaxPayload) return std::unexpected(PayloadTooLarge{payload.size()});
  // Both refusals come before `out` is touched, so frames already gathered in it stay as they
  // were.
  if ((flags & flag::RESERVED) != 0) return std::unexpected(ReservedFlag{flags});
  out.reserve(out.size() + kHeaderSize + payload.size());
  append_header(out, stream_id, flags, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
  return {};
}

std::expected<Bytes, FrameError> Frame::encode() const {
  Bytes out;
  if (auto done = encode_into(out); !done) return std::unexpected(done.error());
  return out;
}

Frame Frame::control_ping(const PingPayload& payload) {
  return Frame{.payload = Bytes(payload.begin(), payload.end()), .stream_id = kControlStream, .flags = flag::PING};
}

Frame Frame::reset(std::uint32_t stream_id, std::uint8_t code) {
  return Frame{.payload = Bytes{static_cast<std::byte>(code)}, .stream_id = stream_id, .flags = flag::RESET};
}

Frame Frame::window(std::uint32_t stream_id, std::uint32_t increment) {
  Frame f{.payload = {}, .stream_id = stream_id, .flags = flag::WINDOW};
  big_endian::append(f.payload, increment, 4);
  return f;
}

Bytes encode_pong(std::span<const std::byte, kPingPayloadSize> payload) {
  Bytes out;
  out.reserve(kHeaderSize + kPingPayloadSize);
  append_header(out, kControlStream, flag::PONG, kPingPayloadSize);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Yields the same bytes as encoding Frame::reset, without a separate payload buffer.
Bytes encode_reset(std::uint32_t stream_id, std::uint8_t code) {
  Bytes out;
  out.reserve(kHeaderSize + 1);
  append_header(out, stream_id, flag::RESET, 1);
  out.push_back(static_cast<std::byte>(code));
  return out;
}

// For stream 3 and increment 65536 the bytes are 00 00 00 03, the flag byte, 00 00 04, then 00 01
// 00 00.
Bytes encode_window(std::uint32_t stream_id, std::uint32_t increment) {
  Bytes out;
  out.reserve(kHeaderSize + 4);
  append_header(out, stream_id, flag::WINDOW, 4);
  big_endian::append(out, increment, 4);
  return out;
}

// Only copies; nothing is checked until the next drain, so a chunk may end in the middle of a
// header.
void FrameDecoder::feed(std::span<const std::byte> bytes) { buffer_.insert(buffer_.end(), bytes.begin(), bytes.end()); }

std::expected<std::vector<Frame>, FrameError> FrameDecoder::drain() {
  std::vector<Frame> frames;
  if (auto drained = drain_into(frames); !drained) return std::unexpected(drained.error());
  return frames;
}

// Replaces the contents of `frames`. After a reserved-flag error the same frame is met again, so
// every later call fails too.
std::expected<void, FrameError> FrameDecoder::drain_into(std::vector<Frame>& frames) {
  frames.clear();
  std::size_t offset = 0;
  const std::size_t size = buffer_.size();
  std::expected<void, FrameError> result;
  // `offset` advances only over frames that are fully present, so the subtraction cannot wrap.
  while (size - offset >= kHeaderSize) {
    const std::byte* header = buffer_.data() + offset;
    const auto flags = std::to_integer<std::uint8_t>(header[4]);
    // Tested before the length, so a bad frame is refused as soon as its header is in, without
    // waiting for its payload.
    if ((flags & flag::RESERVED) != 0) {
      result = std::unexpected(ReservedFlag{flags});
      break;
    }
    const auto length = static_cast<std::size_t>(big_endian::read(header + 5, 3));
    // An incomplete payload is not an error. With 20 bytes buffered and a length of 5, one 13-byte
    // frame is taken and the other 7 bytes wait for more input.
    if (size - offset - kHeaderSize < length) break;
    const std::byte* payload = header + kHeaderSize;
    // The payload is copied out, so the compaction below cannot disturb it.
    frames.push_back(Frame{.payload = Bytes(payload, payload + length), .stream_id = big_endian::read_u32(header), .flags = flags});
    offset += kHeaderSize + length;
  }
  // One compaction per call; on failure this leaves the bad frame at the front, and the frames
  // taken before it are dropped with the error.
  if (offset == size) {
    buffer_.clear();
  } else if (offset > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  if (!result) frames.clear();
  return result;
}

// Each entry must begin with an encoded frame header, as only its stream id and flag byte are
// read.
void purge_window_frames(std::vector<Bytes>& frames, std::uint32_t stream_id) {
  std::erase_if(frames, [stream_id](const Bytes& f) {
    // The size test covers the four id bytes and the flag byte, so shorter entries are kept
    // unread. An entry matches if the WINDOW bit is set, whatever other flags it has.
    return f.size() >= 5 && big_endian::read_u32(f.data()) == stream_id && (std::to_integer<std::uint8_t>(f[4]) & flag::WINDOW) != 0;
  });
}

}  // namespace vorn_core::frame
