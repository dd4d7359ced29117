#include "tarnwick_core_net/runtime.h"

#include <pthread.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarnwick_core_net::runtime {

using namespace asio::experimental::awaitable_operators;

Runtime::Runtime(std::size_t workers, std::optional<std::string> thread_name) : work_(io_.get_executor()) {
  if (workers == 0) workers = 1;
  for (std::size_t i = 0; i < workers; ++i) {
    running_.fetch_add(1);
    threads_.emplace_back([this, thread_name] {
      if (thread_name) ::pthread_setname_np(::pthread_self(), thread_name->c_str());
      for (;;) {
        try {
          io_.run();
          break;
        } catch (...) {
          // Drops the exception of one completion handler that threw (ours report failures as
          // values; a library's might still throw). Letting it out would end the worker thread
          // and, uncaught, the whole service; the other handlers are unaffected, so keep serving.
        }
      }
      running_.fetch_sub(1);
    });
  }
}

Runtime::~Runtime() { finish(std::chrono::milliseconds(0)); }

void Runtime::finish(std::chrono::milliseconds grace) {
  if (threads_.empty()) return;
  work_.reset();
  const auto until = std::chrono::steady_clock::now() + grace;
  while (running_.load() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  io_.stop();
  for (auto& t : threads_) t.join();
  threads_.clear();
}

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept {
  if (this != &other) {
    abort();
    state_ = std::move(other.state_);
  }
  return *this;
}

bool TaskHandle::is_finished() const { return state_ && state_->finished.load(std::memory_order_acquire); }

void TaskHandle::abort() {
  if (state_) state_->stop.close();
}

asio::awaitable<void> TaskHandle::join() const {
  if (!state_ || state_->finished.load(std::memory_order_acquire)) co_return;
  auto state = state_;
  co_await wait_closed(state->done);
}

asio::awaitable<void> wait_closed(Signal& signal) {
  // Nothing is ever sent on these channels: a receive ends only with the close (or a cancel).
  (void)co_await signal.async_receive(asio::as_tuple(asio::use_awaitable));
}

namespace {

asio::awaitable<void> task_main(std::shared_ptr<detail::TaskState> state, asio::awaitable<void> body) {
  try {
    co_await (std::move(body) || wait_closed(state->stop));
  } catch (...) {
    // Drops the task's cancellation (the stop signal or the runtime shutting down) and any
    // exception its body let out. The owner only waits for the end: a body reports what its
    // caller must know through its own results before it returns, so there is nothing to pass on.
  }
  state->finished.store(true, std::memory_order_release);
  state->done.close();
}

}  // namespace

TaskHandle spawn_task(const Executor& ex, asio::awaitable<void> body) {
  auto strand = asio::make_strand(ex);
  auto state = std::make_shared<detail::TaskState>(ex);
  asio::co_spawn(strand, task_main(state, std::move(body)), asio::detached);
  return TaskHandle(std::move(state));
}

asio::awaitable<void> sleep_for(std::chrono::nanoseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(duration);
  co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<void> expire_after(std::chrono::steady_clock::duration limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(limit);
  (void)co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

asio::awaitable<bool> aborted() {
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

asio::awaitable<void> AsyncLock::lock() { co_await slot_.async_send(boost::system::error_code{}, asio::use_awaitable); }

asio::awaitable<AsyncLock::Guard> AsyncLock::acquire() {
  co_await lock();
  co_return Guard(*this);
}

void AsyncLock::unlock() {
  slot_.try_receive([](boost::system::error_code) {});
}

}  // namespace tarnwick_core_net::runtime
