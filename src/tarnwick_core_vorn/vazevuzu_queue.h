// The bounded line queue between emitters and the event-bus writer. Lines that close a
// tunnel or a relay connection ("tunnel_close", "disconnect") wait in a terminal lane until
// the next "health" line carries them out as a pair, so a watcher always sees a close
// together with the state after it; plain lines are the first to go when the bus lags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_vorn::vazevuzu {

inline constexpr std::size_t kQueueCapacity = 1000;
inline constexpr std::size_t kTerminalCapacity = 32;

enum class PushOutcome { Queued, QueuedTerminal, Dropped, Closed };

struct PushResult {
  PushOutcome outcome;
  std::uint64_t plain_evicted = 0;     // plain lines evicted to make room
  std::uint64_t terminal_evicted = 0;  // pairs and terminal lines evicted
};

class VazevuzuQueue {
 public:
  PushResult push(std::string_view event, std::string line);
  // Pairs first (terminal line, then its health line), then plain lines; terminal lines
  // never leave on their own.
  std::optional<std::string> pop_next();
  void close() { closed_ = true; }
  bool closed() const { return closed_; }
  std::size_t total() const;
  std::size_t terminal_waiting() const { return terminal_.size(); }

 private:
  void make_room(std::size_t n, PushResult& result);

  std::deque<std::string> plain_;
  std::deque<std::deque<std::string>> paired_;
  std::deque<std::string> terminal_;
  std::size_t paired_lines_ = 0;
  bool closed_ = false;
};

}  // namespace tarnwick_core_vorn::vazevuzu
