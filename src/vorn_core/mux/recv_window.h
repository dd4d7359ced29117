// The receiving side's credit account of one stream: how many DATA payload bytes the peer may
// still send, and how many the local reader has taken since the last grant.
#pragma once

#include <cstdint>
#include <optional>

namespace vorn_core::mux {

// Credit of a new stream in each direction.
inline constexpr std::uint64_t kInitialWindow = 1'048'576;
// Consumed bytes are granted back once at least this many are pending, so the peer gets few,
// large WINDOW frames.
inline constexpr std::uint64_t kWindowGrantThreshold = 524'288;

class RecvWindow {
 public:
  // Takes a received DATA payload of `n` bytes off the credit. False, changing nothing, when it
  // exceeds the credit: the peer broke flow control.
  bool debit(std::uint64_t n);

  // Records `n` bytes taken by the local reader; returns the increment to grant with a WINDOW
  // frame once enough are pending (between 512 KiB and 1 MiB, so it fits a u32).
  std::optional<std::uint32_t> consume(std::uint64_t n);

  std::uint64_t available() const { return available_; }
  std::uint64_t pending() const { return pending_; }

 private:
  // Invariant: available_ + pending_ <= kInitialWindow; the difference is the bytes received
  // and not yet consumed.
  std::uint64_t available_ = kInitialWindow;
  std::uint64_t pending_ = 0;
};

}  // namespace vorn_core::mux
