// The asynchronous runtime of the relay service and the link: worker threads around one shared
// io_context (plus, on request, single-threaded lanes), and tasks that end when their owning
// handle asks them to or goes away. Included only by modules that do I/O (it brings in Asio).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace tarnwick_core_net::runtime {

namespace asio = boost::asio;
using Executor = asio::any_io_executor;
// A channel used only by closing it: waiters wake with an error once it is closed.
using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// Worker threads running one shared io_context until `finish`, and optionally lanes: io_contexts
// of their own, each run by exactly one thread. Work on the shared context may run on any worker,
// so tasks that share state there keep to one strand. A lane keeps everything it is given on its
// thread: a connection whose sockets and tasks all live on one lane is served without a hand-off
// between threads. Each thread takes `thread_name` when one is given (at most 15 bytes are kept
// by the system).
class Runtime {
 public:
  explicit Runtime(std::size_t workers, std::optional<std::string> thread_name = std::nullopt,
                   std::size_t lanes = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The shared context's executor.
  Executor executor();
  // The lanes in turn, one per call; the shared executor when the runtime has no lanes.
  Executor next_lane();
  std::size_t lane_count() const { return lanes_.size(); }
  // Lets the threads run out of work (at most `grace`), then stops and joins them.
  void finish(std::chrono::milliseconds grace);

 private:
  struct Context;
  void start_threads(Context& context, std::size_t threads, const std::optional<std::string>& thread_name);

  std::unique_ptr<Context> shared_;
  std::vector<std::unique_ptr<Context>> lanes_;
  std::atomic<std::size_t> next_lane_{0};
  std::vector<std::thread> threads_;
  std::mutex running_mutex_;
  std::condition_variable ran_out_;  // notified as each thread's context runs out of work
  std::size_t running_ = 0;          // threads whose context has work left
};

// True when `ex` runs its work on one lane's thread (strands add nothing there).
bool on_lane(const Executor& ex);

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

// The fatal path: an exception that work of ours let out is a broken invariant (nothing of ours
// throws past its own module), so the process ends with "uncaught exception in {where}: {text}".
[[noreturn]] void escaped_fatally(std::string_view where, const std::exception_ptr& escaped);

// The text of what escaped: its what() when it has one.
std::string escaped_text(const std::exception_ptr& escaped);

// True when `escaped` is an operation ending because it was cancelled: the task's owner aborted
// it, an enclosing wait cancelled it, or its channel was cancelled.
bool is_cancellation(const std::exception_ptr& escaped);

// Rethrows the first of `escaped` that is set and is not a cancellation. The operations of a
// group hand back what they let out instead of throwing it; this sends it on to the task's end.
void rethrow_failure(std::initializer_list<std::exception_ptr> escaped);

// Runs `body` on `runtime` and blocks the calling thread until it ends. What the body lets out
// takes the fatal path as an escape from `where`.
template <class T>
T block_on(Runtime& runtime, asio::awaitable<T> body, std::string_view where) {
  if constexpr (std::is_void_v<T>) {
    auto ended = asio::co_spawn(runtime.executor(), std::move(body), asio::use_future);
    try {
      ended.get();
    } catch (...) {
      escaped_fatally(where, std::current_exception());
    }
  } else {
    // An exception comes with a default-made result, which T need not have: an optional carries it.
    auto carried = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
      co_return co_await std::move(inner);
    };
    auto ended = asio::co_spawn(runtime.executor(), carried(std::move(body)), asio::use_future);
    try {
      return std::move(*ended.get());
    } catch (...) {
      escaped_fatally(where, std::current_exception());
    }
  }
}

// Runs `body` on its own strand of `ex` (on a lane, on the lane itself: its one thread already
// keeps the task's steps apart). Cancellation ends the task quietly; any other exception the body
// lets out is a broken invariant and ends the process through the fatal path, with its text.
// The same holds for an exception that escapes any completion handler the runtime's threads run.
TaskHandle spawn_task(const Executor& ex, asio::awaitable<void> body);

// Sleeps on the monotonic clock; cancellable.
asio::awaitable<void> sleep_for(std::chrono::nanoseconds duration);

// Completes once `limit` has passed on the monotonic clock (a cancelled wait completes too).
asio::awaitable<void> expire_after(std::chrono::steady_clock::duration limit);

// Runs `op` until it completes or `limit` passes, whichever is first; the loser is cancelled.
// None when the time ran out.
template <class T>
asio::awaitable<std::optional<T>> within(std::chrono::steady_clock::duration limit, asio::awaitable<T> op) {
  using namespace asio::experimental::awaitable_operators;
  auto outcome = co_await (std::move(op) || expire_after(limit));
  if (outcome.index() != 0) co_return std::nullopt;
  co_return std::optional<T>(std::move(std::get<0>(outcome)));
}

// True once the awaiting task has been cancelled (its owner aborted it). A step that gave up
// because of that says nothing about the peer, so an aborted task reports nothing and stops.
asio::awaitable<bool> aborted();

// Waits until `signal` is closed (or the wait is cancelled).
asio::awaitable<void> wait_closed(Signal& signal);

// A lock for coroutines that may wait; one holder at a time, cancellable while waiting.
class AsyncLock {
 public:
  // Holds the lock until it goes away.
  class Guard {
   public:
    explicit Guard(AsyncLock& lock) : lock_(&lock) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_ != nullptr) lock_->unlock();
    }

   private:
    AsyncLock* lock_;
  };

  explicit AsyncLock(const Executor& ex) : slot_(ex, 1) {}
  asio::awaitable<void> lock();
  void unlock();
  // Waits for the lock and returns its guard.
  asio::awaitable<Guard> acquire();

 private:
  asio::experimental::concurrent_channel<void(boost::system::error_code)> slot_;
};

}  // namespace tarnwick_core_net::runtime
