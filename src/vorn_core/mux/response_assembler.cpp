/*
 * Collects one stream's payload bytes from raw connection reads and parses them as a single HTTP
 * response. Each feed decodes frames, answers control-stream PINGs, skips other streams and
 * returns what the caller has to write. The caller feeds until ended() is true, then into_response
 * checks reset_ and failed_ before ended_, because both failures set ended_ as well.
 */
#include "vorn_core/mux/response_assembler.h"

#include "tarnwick_core_support/big_endian.h"
#include "vorn_core/mux/http_stream_assembler.h"

namespace vorn_core::mux {

using frame::flag::DATA;
using frame::flag::END;
using frame::flag::PING;
using frame::flag::RESET;
using frame::flag::WINDOW;

std::expected<AssemblerOutput, MuxError> ResponseAssembler::feed(std::span<const std::byte> bytes) {
  if (failed_) return std::unexpected(MuxError{MuxError::ProtocolViolation{}});
  decoder_.feed(bytes);
  if (auto drained = decoder_.drain_into(frames_); !drained) {
    return std::unexpected(MuxError{MuxError::Framing{drained.error()}});
  }

  AssemblerOutput out;
  for (frame::Frame& f : frames_) {
    if (f.stream_id == frame::kControlStream && f.flags == PING && f.payload.size() == frame::kPingPayloadSize) {
      out.pong_replies.push_back(
          frame::encode_pong(std::span<const std::byte, frame::kPingPayloadSize>(f.payload.data(), frame::kPingPayloadSize)));
      continue;
    }
    if (f.stream_id != stream_id_) continue;

    // Flags are tested as bits, so the order decides: RESET with DATA counts as a reset, and a
    // WINDOW frame whose payload is not 4 bytes falls through to the later branches.
    if ((f.flags & WINDOW) != 0 && f.payload.size() == 4) {
      out.window_increments.push_back(tarnwick_core_support::big_endian::read_u32(f.payload.data()));
    } else if ((f.flags & RESET) != 0) {
      ended_ = true;
      reset_ = true;
      out.frames_to_write.clear();
    } else if ((f.flags & DATA) != 0) {
      const std::size_t n = f.payload.size();
      if (collected_.size() + n > kMaxResponseSize) return std::unexpected(MuxError{MuxError::TooLarge{}});
      if (!window_.debit(n)) {
        ended_ = true;
        failed_ = true;
        out.frames_to_write.push_back(frame::encode_reset(stream_id_, frame::kResetFlowControl));
        // Reported inside the output instead of as an error, so that the queued RESET still
        // reaches the caller; the next feed fails at once.
        out.failure = MuxError{MuxError::ProtocolViolation{}};
        return out;
      }
      collected_.insert(collected_.end(), f.payload.begin(), f.payload.end());
      // Consuming right after the debit means more than 512 KiB of credit remains after each
      // frame.
      if (const auto increment = window_.consume(n)) out.frames_to_write.push_back(frame::encode_window(stream_id_, *increment));
      if ((f.flags & END) != 0) {
        ended_ = true;
        out.frames_to_write.clear();  // no credit grant follows the end
      }
    } else if ((f.flags & END) != 0) {
      ended_ = true;
      out.frames_to_write.clear();
    }
  }
  return out;
}

std::expected<http::HttpResponse, MuxError> ResponseAssembler::into_response() && {
  if (reset_) return std::unexpected(MuxError{MuxError::StreamReset{}});
  if (failed_) return std::unexpected(MuxError{MuxError::ProtocolViolation{}});
  if (!ended_) return std::unexpected(MuxError{MuxError::Incomplete{}});
  return http::parse_response(collected_);
}

}  // namespace vorn_core::mux
