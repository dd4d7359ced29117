// The receiving side of a connection that carries exactly one request/response exchange: it
// collects the one stream's response and parses it once the stream has ended. Credit is
// returned as soon as bytes arrive, so the limit is the 4 MiB response size.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "vorn_core/frame.h"
#include "vorn_core/http.h"
#include "vorn_core/mux/mux_error.h"
#include "vorn_core/mux/recv_window.h"

namespace vorn_core::mux {

struct AssemblerOutput {
  std::optional<MuxError> failure;          // ProtocolViolation when the peer overran the credit
  std::vector<Bytes> pong_replies;          // encoded PONGs
  std::vector<std::uint32_t> window_increments;  // WINDOW increments received for the stream
  std::vector<Bytes> frames_to_write;       // encoded WINDOW grants, or the RESET
};

class ResponseAssembler {
 public:
  explicit ResponseAssembler(std::uint32_t stream_id) : stream_id_(stream_id) {}

  [[nodiscard]] std::expected<AssemblerOutput, MuxError> feed(std::span<const std::byte> bytes);

  // The parsed response once the stream has ended.
  [[nodiscard]] std::expected<http::HttpResponse, MuxError> into_response() &&;

  // The caller stops reading once the stream has ended.
  bool ended() const { return ended_; }

 private:
  frame::FrameDecoder decoder_;
  std::vector<frame::Frame> frames_;  // this feed's frames; kept to reuse its capacity
  Bytes collected_;
  RecvWindow window_;
  std::uint32_t stream_id_;
  bool ended_ = false;
  bool reset_ = false;
  bool failed_ = false;
};

}  // namespace vorn_core::mux
