/*
 * Sends one request on a stream within the peer's credit: a head given at construction, then a
 * body staged in a ring buffer as the caller supplies it. feed_body fills the stage, poll_send
 * drains it into one encoded frame per call, and grant_window adds credit for further sends. fed_
 * counts the body bytes accepted and sent_ those framed; END goes out once both equal declared_.
 */
#include "vorn_core/mux/windowed_upload.h"

#include <algorithm>

#include "vorn_core/mux/recv_window.h"

namespace vorn_core::mux {

std::string_view describe(UploadBodyError e) {
  switch (e) {
    case UploadBodyError::DeclaredLengthExceeded:
      return "request body exceeds its declared length";
    case UploadBodyError::StageCapacityExceeded:
      return "request body exceeds the available upload stage capacity";
  }
  return "request body error";
}

void WindowedUpload::Stage::push(std::span<const std::byte> bytes) {
  // Expects a non-empty ring with room for the bytes; feed_body checks the room and returns early
  // on empty input. In a ring of 8 with head_ 6 and size_ 1, pushing 3 bytes writes one at index 7
  // and two from index 0.
  const std::size_t tail = (head_ + size_) % ring_.size();
  const std::size_t first = std::min(bytes.size(), ring_.size() - tail);
  std::copy_n(bytes.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(tail));
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end(), ring_.begin());
  size_ += bytes.size();
}

void WindowedUpload::Stage::pop_into(Bytes& out, std::size_t n) {
  // Needs n to be at most size_, which poll_send ensures by capping n at the staged bytes.
  const std::size_t first = std::min(n, ring_.size() - head_);
  const auto begin = ring_.begin() + static_cast<std::ptrdiff_t>(head_);
  out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(first));
  out.insert(out.end(), ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(n - first));
  head_ = (head_ + n) % ring_.size();
  size_ -= n;
}

WindowedUpload::WindowedUpload(std::uint32_t stream_id, std::span<const std::byte> head, std::uint64_t declared_length)
    : head_(head.begin(), head.end()), declared_(declared_length), send_credit_(kInitialWindow), stream_id_(stream_id) {
  // feed_body refuses bytes past the declared length, so a short body never needs the full
  // capacity.
  stage_.reserve(static_cast<std::size_t>(std::min(declared_length, kUploadStageCapacity)));
}

std::uint64_t WindowedUpload::body_capacity() const {
  return std::min(declared_ - fed_, kUploadStageCapacity - stage_.size());
}

std::expected<void, UploadBodyError> WindowedUpload::feed_body(std::span<const std::byte> bytes) {
  // Comparing with what is left avoids a sum that could overflow. A refused call takes none of its
  // bytes, so the caller can size its input with body_capacity().
  if (bytes.size() > declared_ - fed_) return std::unexpected(UploadBodyError::DeclaredLengthExceeded);
  if (bytes.size() > kUploadStageCapacity - stage_.size()) return std::unexpected(UploadBodyError::StageCapacityExceeded);
  if (bytes.empty()) return {};
  stage_.push(bytes);
  fed_ += bytes.size();
  return {};
}

std::expected<std::optional<Bytes>, frame::FrameError> WindowedUpload::poll_send() {
  // Head and body bytes never share a frame.
  const std::size_t head_left = head_.size() - head_sent_;
  const std::size_t sendable = head_left > 0 ? head_left : stage_.size();
  if (sendable > 0) {
    if (send_credit_ == 0) return std::nullopt;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>({sendable, send_credit_, kMaxDataPayload}));
    // OPEN goes on the first frame alone, whether that carries head or body bytes.
    const std::uint8_t flags = opened_ ? frame::flag::DATA : (frame::flag::OPEN | frame::flag::DATA);
    Bytes out;
    out.reserve(frame::kHeaderSize + n);
    frame::append_header(out, stream_id_, flags, n);
    if (head_left > 0) {
      const auto begin = head_.begin() + static_cast<std::ptrdiff_t>(head_sent_);
      out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(n));
      head_sent_ += n;
    } else {
      stage_.pop_into(out, n);
      sent_ += n;
    }
    opened_ = true;
    send_credit_ -= n;
    return out;
  }
  // An empty result here means that the body is not yet fully fed or that END was already sent;
  // the one above means that credit ran out.
  if (ended_ || fed_ != declared_ || sent_ != declared_) return std::nullopt;
  // END carries no payload and is not charged to the credit.
  ended_ = true;
  Bytes out;
  frame::append_header(out, stream_id_, frame::flag::END, 0);
  return out;
}

bool WindowedUpload::grant_window(std::uint32_t increment) {
  const std::uint64_t credit = send_credit_ + increment;  // cannot overflow: credit stays below 2^31
  // A refused grant leaves the credit as it was.
  if (credit >= kSendCreditCeiling) return false;
  send_credit_ = credit;
  return true;
}

}  // namespace vorn_core::mux
