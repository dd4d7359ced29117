/*
 * Keeps lines in three lanes under a common limit of 1000. Terminal lines wait in their own lane,
 * and a health line takes the oldest of them into a pair, which pop_next hands out before plain
 * lines. paired_lines_ counts the lines still held in pairs and has to change with them, as
 * total() relies on it. Nothing here locks, so callers on several threads must serialise their
 * calls.
 */
#include "tarnwick_core_vorn/vazevuzu_queue.h"

#include <limits>

namespace tarnwick_core_vorn::vazevuzu {
namespace {

void add_saturating(std::uint64_t& counter) {
  if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

bool is_terminal(std::string_view event) { return event == "tunnel_close" || event == "disconnect"; }

}  // namespace

std::size_t VazevuzuQueue::total() const { return plain_.size() + paired_lines_ + terminal_.size(); }

void VazevuzuQueue::make_room(std::size_t n, PushResult& result) {
  while (total() + n > kQueueCapacity) {
    if (!plain_.empty()) {
      plain_.pop_front();
      add_saturating(result.plain_evicted);
    } else if (!paired_.empty()) {
      // The front pair may already have given out its terminal line, so its real size, 2 or 1, is
      // taken off.
      paired_lines_ -= paired_.front().size();
      paired_.pop_front();
      add_saturating(result.terminal_evicted);
    } else if (!terminal_.empty()) {
      terminal_.pop_front();
      add_saturating(result.terminal_evicted);
    } else {
      return;
    }
  }
}

PushResult VazevuzuQueue::push(std::string_view event, std::string line) {
  PushResult result{PushOutcome::Queued};
  if (closed_) {
    result.outcome = PushOutcome::Closed;
    return result;
  }
  if (event == "health" && !terminal_.empty()) {
    std::string terminal = std::move(terminal_.front());
    // Taken out before make_room so that it cannot be evicted itself; it then no longer counts in
    // total(), hence room for 2.
    terminal_.pop_front();
    make_room(2, result);
    std::deque<std::string> group;
    group.push_back(std::move(terminal));
    group.push_back(std::move(line));
    paired_lines_ += group.size();
    paired_.push_back(std::move(group));
    return result;
  }
  if (is_terminal(event)) {
    make_room(1, result);
    if (terminal_.size() >= kTerminalCapacity) {
      terminal_.pop_front();
      add_saturating(result.terminal_evicted);
    }
    terminal_.push_back(std::move(line));
    result.outcome = PushOutcome::QueuedTerminal;
    return result;
  }
  // A plain line evicts nothing. At 1000 lines it is dropped, and so is a health line that found
  // no terminal line waiting.
  if (total() < kQueueCapacity) {
    plain_.push_back(std::move(line));
    return result;
  }
  result.outcome = PushOutcome::Dropped;
  return result;
}

std::optional<std::string> VazevuzuQueue::pop_next() {
  if (!paired_.empty()) {
    auto& group = paired_.front();
    std::string line = std::move(group.front());
    group.pop_front();
    --paired_lines_;
    if (group.empty()) paired_.pop_front();
    return line;
  }
  if (!plain_.empty()) {
    std::string line = std::move(plain_.front());
    plain_.pop_front();
    return line;
  }
  return std::nullopt;
}

}  // namespace tarnwick_core_vorn::vazevuzu
