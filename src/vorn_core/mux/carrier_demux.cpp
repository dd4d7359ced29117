#include "vorn_core/mux/carrier_demux.h"

#include <algorithm>

#include "tarnwick_core_support/big_endian.h"

namespace vorn_core::mux {
namespace {

using frame::flag::DATA;
using frame::flag::END;
using frame::flag::OPEN;
using frame::flag::PING;
using frame::flag::PONG;
using frame::flag::RESET;
using frame::flag::WINDOW;

// Flag values a request stream's frame may carry at all; OPEN, PING and PONG among them are
// still refused below (the home never opens streams, probes belong to the control stream).
bool is_known_flag_value(std::uint8_t flags) {
  return (flags >= 1 && flags <= 8) || flags == WINDOW || flags == PING || flags == PONG;
}

CloseReason reason_of_reset(const Bytes& payload) {
  if (payload.empty()) return CloseReason::Aborted;
  switch (std::to_integer<std::uint8_t>(payload.front())) {
    case frame::kResetProtocolViolation:
      return CloseReason::Violation;
    case frame::kResetFlowControl:
      return CloseReason::FlowControl;
    default:
      return CloseReason::Aborted;
  }
}

// The peer's END finishes only a response that is whole there: one that stops before its last
// chunk or its declared length is cut, and reads as one the peer gave up on.
CloseReason end_reason(const CarrierStream& stream) {
  return stream.assembler.complete_at_end() ? CloseReason::Finished : CloseReason::Aborted;
}

bool ends_stream_quietly(const MuxError& e) {
  return e.is_http_level() || e.kind == MuxError::Kind::TooLarge;
}

}  // namespace

void CarrierDemux::open_stream(std::uint32_t stream_id) { streams_.insert_or_assign(stream_id, CarrierStream{}); }

void CarrierDemux::remove_stream(std::uint32_t stream_id) { streams_.erase(stream_id); }

std::optional<Bytes> CarrierDemux::consume(std::uint32_t stream_id, std::uint64_t n) {
  const auto it = streams_.find(stream_id);
  if (it == streams_.end()) return std::nullopt;
  const auto increment = it->second.window.consume(n);
  if (!increment) return std::nullopt;
  return frame::encode_window(stream_id, *increment);
}

std::expected<DemuxOutput, MuxError> CarrierDemux::feed(std::span<const std::byte> bytes) {
  if (failure_) return std::unexpected(MuxError{MuxError::CarrierFailed{*failure_}});
  decoder_.feed(bytes);
  if (auto drained = decoder_.drain_into(frames_); !drained) {
    return std::unexpected(MuxError{MuxError::Framing{drained.error()}});
  }

  DemuxOutput out;
  for (frame::Frame& f : frames_) {
    if (f.stream_id != frame::kControlStream) {
      if (auto handled = handle_stream_frame(f, out); !handled) return std::unexpected(std::move(handled.error()));
      continue;
    }
    if (f.payload.size() == frame::kPingPayloadSize && (f.flags == PING || f.flags == PONG)) {
      const auto payload = std::span<const std::byte, frame::kPingPayloadSize>(f.payload.data(), frame::kPingPayloadSize);
      if (f.flags == PING) {
        out.pong_replies.push_back(frame::encode_pong(payload));
      } else {
        frame::PingPayload received;
        std::ranges::copy(payload, received.begin());
        out.pongs.push_back(received);
      }
      continue;
    }
    // A broken control stream means the peer does not speak this protocol: the carrier is dead.
    failure_ = frame::FrameViolation{.length = f.payload.size(), .stream_id = f.stream_id, .flags = f.flags};
    return std::unexpected(MuxError{MuxError::CarrierFailed{*failure_}});
  }
  return out;
}

std::expected<void, MuxError> CarrierDemux::handle_stream_frame(frame::Frame& f, DemuxOutput& out) {
  if (!is_known_flag_value(f.flags) || (f.flags & OPEN) != 0 || f.flags == PING || f.flags == PONG) {
    violation(f, out);
    return {};
  }
  const auto stream = streams_.find(f.stream_id);
  if (stream == streams_.end()) {
    // Late END or RESET of a stream that already ended are harmless; data and credit are not.
    if (f.flags == DATA || f.flags == (DATA | END) || f.flags == WINDOW) violation(f, out);
    return {};
  }
  switch (f.flags) {
    case END:
      close(stream, end_reason(stream->second), out);
      return {};
    case RESET:
      close(stream, reason_of_reset(f.payload), out);
      return {};
    case WINDOW:
      if (f.payload.size() != 4) {
        violation(f, out);
      } else {
        out.window_grants.emplace_back(f.stream_id, tarnwick_core_support::big_endian::read_u32(f.payload.data()));
      }
      return {};
    default:  // DATA, or DATA with END: the only values left
      return handle_data(stream, f, out);
  }
}

std::expected<void, MuxError> CarrierDemux::handle_data(Streams::iterator stream, frame::Frame& f, DemuxOutput& out) {
  const std::uint32_t id = f.stream_id;
  const bool last = (f.flags & END) != 0;
  if (!stream->second.window.debit(f.payload.size())) {
    out.frames_to_write.push_back(frame::encode_reset(id, frame::kResetFlowControl));
    close(stream, CloseReason::FlowControl, out);
    return {};
  }
  auto assembled = stream->second.assembler.feed_data(std::move(f.payload));
  if (!assembled) {
    if (!ends_stream_quietly(assembled.error())) return std::unexpected(std::move(assembled.error()));
    // A response that cannot be parsed ends its stream without a RESET; later frames of the
    // stream then count as frames of an unregistered stream.
    close(stream, CloseReason::Aborted, out);
    return {};
  }
  // Head bytes are never delivered as events, so their credit comes back at once.
  if (assembled->head_bytes > 0) {
    if (const auto increment = stream->second.window.consume(assembled->head_bytes)) {
      out.frames_to_write.push_back(frame::encode_window(id, *increment));
    }
  }
  for (StreamEvent& event : assembled->events) out.events.emplace_back(id, std::move(event));
  if (assembled->failure) {
    // The body ran past its length: what came within it stands, the stream ends as for an answer
    // that cannot be parsed.
    close(stream, CloseReason::Aborted, out);
    return {};
  }
  if (last) close(stream, end_reason(stream->second), out);
  return {};
}

void CarrierDemux::violation(const frame::Frame& f, DemuxOutput& out) {
  const auto stream = streams_.find(f.stream_id);
  out.frames_to_write.push_back(frame::encode_reset(f.stream_id, frame::kResetProtocolViolation));
  if (stream != streams_.end()) close(stream, CloseReason::Violation, out);
  out.violations.push_back(frame::FrameViolation{.length = f.payload.size(), .stream_id = f.stream_id, .flags = f.flags});
}

// Purging after the RESET was queued is the same as before: it removes WINDOW frames only.
void CarrierDemux::close(Streams::iterator stream, CloseReason reason, DemuxOutput& out) {
  const std::uint32_t id = stream->first;
  frame::purge_window_frames(out.frames_to_write, id);
  out.events.emplace_back(id, StreamEvent{.kind = StreamEvent::Closed{reason}, .credit = 0});
  streams_.erase(stream);
}

}  // namespace vorn_core::mux
