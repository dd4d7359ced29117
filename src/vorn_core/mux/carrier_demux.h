// The receiving side of a long-lived carrier with many concurrent request streams: cuts the
// carrier's bytes into frames, answers keepalive probes, keeps each stream's receive credit,
// parses each stream's response into events and enforces the stream rules with resets.
// Everything a peer sends wrongly on a request stream costs only that stream; only the control
// stream and undecodable bytes end the carrier.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorn_core/frame.h"
#include "vorn_core/mux/http_stream_assembler.h"
#include "vorn_core/mux/mux_error.h"
#include "vorn_core/mux/recv_window.h"
#include "vorn_core/mux/stream_event.h"

namespace vorn_core::mux {

// One stream's receive state.
struct CarrierStream {
  HttpStreamAssembler assembler;
  RecvWindow window;
};

// What one feed asks of its caller: write `pong_replies` and `frames_to_write`, apply the
// window grants to the matching uploads, deliver the events in order, log the violations.
struct DemuxOutput {
  std::vector<Bytes> pong_replies;                                  // encoded PONGs for this batch's PINGs
  std::vector<frame::PingPayload> pongs;                            // payloads of the PONGs received
  std::vector<std::pair<std::uint32_t, StreamEvent>> events;        // in frame order
  std::vector<std::pair<std::uint32_t, std::uint32_t>> window_grants;  // (stream, increment) for open streams
  std::vector<Bytes> frames_to_write;                               // encoded WINDOW and RESET frames
  std::vector<frame::FrameViolation> violations;
};

class CarrierDemux {
 public:
  // Registers a stream with a fresh parser and full receive credit, replacing any entry with
  // that id. Called before the stream's first frame is written.
  void open_stream(std::uint32_t stream_id);
  // Forgets a stream the carrier abandons itself; reports nothing.
  void remove_stream(std::uint32_t stream_id);

  // Everything one read produced, handled in one pass. After a control-stream violation the
  // demultiplexer is dead and every feed fails with CarrierFailed; a decode error is not
  // stored, but the undecodable frame stays buffered and fails every later feed.
  [[nodiscard]] std::expected<DemuxOutput, MuxError> feed(std::span<const std::byte> bytes);

  // Returns the credit of `n` delivered bytes; the WINDOW frame to write once enough are
  // pending. Nothing for an unregistered stream.
  std::optional<Bytes> consume(std::uint32_t stream_id, std::uint64_t n);

  bool has_stream(std::uint32_t stream_id) const { return streams_.contains(stream_id); }
  std::size_t stream_count() const { return streams_.size(); }

 private:
  using Streams = std::unordered_map<std::uint32_t, CarrierStream>;

  // One frame of a request stream; an error ends the whole feed.
  [[nodiscard]] std::expected<void, MuxError> handle_stream_frame(frame::Frame& f, DemuxOutput& out);
  [[nodiscard]] std::expected<void, MuxError> handle_data(Streams::iterator stream, frame::Frame& f, DemuxOutput& out);
  // Resets the frame's stream with code 1 and records the violation.
  void violation(const frame::Frame& f, DemuxOutput& out);
  // Ends a registered stream: drops its pending grants of this batch, reports Closed, forgets it.
  void close(Streams::iterator stream, CloseReason reason, DemuxOutput& out);

  std::optional<frame::FrameViolation> failure_;
  frame::FrameDecoder decoder_;
  std::vector<frame::Frame> frames_;  // this feed's frames; kept to reuse its capacity
  Streams streams_;
};

}  // namespace vorn_core::mux
