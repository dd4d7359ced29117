/*
 * Moves received bytes through a stream's credit: debit takes them from available_, and consume
 * gathers them in pending_ until a grant returns them.
 */
#include "vorn_core/mux/recv_window.h"

#include "tarnwick_core_support/fatal.h"

namespace vorn_core::mux {

bool RecvWindow::debit(std::uint64_t n) {
  if (n > available_) return false;
  available_ -= n;
  return true;
}

std::optional<std::uint32_t> RecvWindow::consume(std::uint64_t n) {
  // Has to hold before the next check, whose unsigned subtraction would otherwise wrap.
  tarnwick_core_support::check_invariant(available_ <= kInitialWindow && available_ + pending_ <= kInitialWindow,
                  "receive-window accounting invariant");
  // Every consumed byte was debited first, so no input from the peer reaches this.
  tarnwick_core_support::check_invariant(n <= kInitialWindow - available_ - pending_, "cannot consume more bytes than were debited");
  pending_ += n;
  // With 1,048,576 debited, consuming 300,000 grants nothing; 300,000 more grants 600,000.
  if (pending_ < kWindowGrantThreshold) return std::nullopt;
  const auto increment = static_cast<std::uint32_t>(pending_);
  available_ += pending_;
  pending_ = 0;
  return increment;
}

}  // namespace vorn_core::mux
