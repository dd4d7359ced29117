// The service's asynchronous runtime: worker threads around one io_context, and tasks that
// end when their owning handle asks them to or goes away. Included only by the service's own
// modules (it brings in Asio).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>

namespace tarnwick_core_vorn::runtime {

namespace asio = boost::asio;
using Executor = asio::any_io_executor;
// A channel used only by closing it: waiters wake with an error once it is closed.
using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// Worker threads (named `thread_name`) running one io_context until `finish`.
class Runtime {
 public:
  Runtime(std::size_t workers, const std::string& thread_name);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Executor executor() { return io_.get_executor(); }
  // Lets the workers run out of work (at most `grace`), then stops and joins them.
  void finish(std::chrono::milliseconds grace);

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> running_{0};
};

namespace detail {
struct TaskState {
  explicit TaskState(const Executor& ex) : stop(ex), done(ex) {}
  Signal stop;  // closed to abort the task
  Signal done;  // closed once the task's body has ended and its frame is gone
  std::atomic<bool> finished{false};
};
}  // namespace detail

// Owns one spawned task. Dropping the handle aborts the task (it does not wait for it).
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}
  TaskHandle(TaskHandle&&) noexcept = default;
  TaskHandle& operator=(TaskHandle&& other) noexcept;
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;
  ~TaskHandle() { abort(); }

  bool valid() const { return state_ != nullptr; }
  bool is_finished() const;
  // Cancels whatever the task is waiting on; its state (guards included) is dropped as it unwinds.
  void abort();
  // Completes once the task has ended. The handle stays valid.
  asio::awaitable<void> join() const;

 private:
  std::shared_ptr<detail::TaskState> state_;
};

// Runs `body` on its own strand of `ex`. Exceptions and cancellation end the task quietly.
TaskHandle spawn_task(const Executor& ex, asio::awaitable<void> body);

// Sleeps on the monotonic clock; cancellable.
asio::awaitable<void> sleep_for(std::chrono::nanoseconds duration);

// Waits until `signal` is closed (or the wait is cancelled).
asio::awaitable<void> wait_closed(Signal& signal);

// A lock for coroutines that may wait; one holder at a time, cancellable while waiting.
class AsyncLock {
 public:
  explicit AsyncLock(const Executor& ex) : slot_(ex, 1) {}
  asio::awaitable<void> lock();
  void unlock();

 private:
  asio::experimental::concurrent_channel<void(boost::system::error_code)> slot_;
};

}  // namespace tarnwick_core_vorn::runtime
