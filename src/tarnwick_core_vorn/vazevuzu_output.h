// Delivery of link events to the event bus's Unix socket. Emitting only queues a line and
// wakes the writer task; the writer connects lazily and gives every connect and write at most
// 2 seconds, so a dead or stuck bus costs lines, never the relay's progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_vorn/vazevuzu.h"
#include "tarnwick_core_vorn/vazevuzu_queue.h"

namespace tarnwick_core_vorn {
namespace runtime = tarnwick_core_net::runtime;
}  // namespace tarnwick_core_vorn

namespace tarnwick_core_vorn::vazevuzu {

class VazevuzuOutput final : public VazevuzuEmit {
 public:
  // Spawns the writer on `ex`; connects nothing yet.
  static std::shared_ptr<VazevuzuOutput> start(const runtime::Executor& ex, std::string socket_path);

  void emit(std::string_view event, const Fields& fields) override;

  // Closes the queue, lets the writer drain for at most 500 ms, then cancels it.
  runtime::asio::awaitable<void> shutdown();

  struct Shared;  // the queue and the wake-up, shared with the writer task

 private:
  explicit VazevuzuOutput(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void report_evictions(const PushResult& result);

  std::shared_ptr<Shared> shared_;
  std::atomic<std::uint64_t> dropped_non_lifecycle_{0};
  std::atomic<std::uint64_t> evicted_terminal_{0};
  std::mutex writer_mutex_;
  std::optional<runtime::TaskHandle> writer_;
};

}  // namespace tarnwick_core_vorn::vazevuzu
