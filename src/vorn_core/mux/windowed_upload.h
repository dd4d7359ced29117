// The sending side of one request stream: turns a request head and a body of declared length
// into OPEN|DATA, DATA and END frames, never more DATA payload in flight than the peer's credit.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "vorn_core/frame.h"
#include "vorn_core/wire_bytes.h"

namespace vorn_core::mux {

// Largest DATA payload this side sends.
inline constexpr std::size_t kMaxDataPayload = 65'536;
// Body bytes held per request between the local client and the carrier.
inline constexpr std::uint64_t kUploadStageCapacity = 262'144;
// The send credit must stay below this; a grant that would reach it is refused.
inline constexpr std::uint64_t kSendCreditCeiling = 2'147'483'648;

enum class UploadBodyError { DeclaredLengthExceeded, StageCapacityExceeded };

std::string_view describe(UploadBodyError e);

class WindowedUpload {
 public:
  // `head` is the complete request head; `declared_length` the body length it announces.
  WindowedUpload(std::uint32_t stream_id, std::span<const std::byte> head, std::uint64_t declared_length);

  // How many body bytes `feed_body` accepts now.
  std::uint64_t body_capacity() const;

  // Stages body bytes; a failed feed changes nothing.
  [[nodiscard]] std::expected<void, UploadBodyError> feed_body(std::span<const std::byte> bytes);

  // The wire bytes of the next frame to write, or nothing when nothing may be sent now (no
  // credit, or the body is still expected, or END was produced).
  [[nodiscard]] std::expected<std::optional<Bytes>, frame::FrameError> poll_send();

  // Adds a received WINDOW increment to the send credit. False (credit unchanged) when the sum
  // would reach 2^31: the caller resets the stream for a flow-control violation.
  bool grant_window(std::uint32_t increment);

  std::uint32_t stream_id() const { return stream_id_; }
  std::uint64_t send_credit() const { return send_credit_; }
  bool ended() const { return ended_; }
  // Body bytes that have left in DATA frames.
  std::uint64_t body_sent() const { return sent_; }
  bool head_complete() const { return head_sent_ == head_.size(); }
  std::size_t staged() const { return stage_.size(); }

 private:
  // Body bytes fed but not yet sent. A ring reserved once at creation, so feeding and sending
  // never reallocate.
  class Stage {
   public:
    void reserve(std::size_t capacity) { ring_.resize(capacity); }
    std::size_t size() const { return size_; }
    void push(std::span<const std::byte> bytes);
    // Moves the first `n` bytes to the end of `out`.
    void pop_into(Bytes& out, std::size_t n);

   private:
    Bytes ring_;
    std::size_t head_ = 0;  // index of the first byte
    std::size_t size_ = 0;
  };

  Bytes head_;
  std::size_t head_sent_ = 0;
  Stage stage_;
  std::uint64_t declared_;
  std::uint64_t fed_ = 0;
  std::uint64_t sent_ = 0;
  std::uint64_t send_credit_;
  std::uint32_t stream_id_;
  bool opened_ = false;
  bool ended_ = false;
};

}  // namespace vorn_core::mux
