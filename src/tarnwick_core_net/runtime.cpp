#include "tarnwick_core_net/runtime.h"

#include <pthread.h>

#include <exception>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_net::runtime {

using namespace asio::experimental::awaitable_operators;

namespace {

// Installed in each lane's io_context: marks it as run by exactly one thread.
class LaneMark final : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;
  explicit LaneMark(asio::execution_context& owner) : service(owner) {}

 private:
  void shutdown() override {}
};

asio::execution_context::id LaneMark::id;

}  // namespace

std::string escaped_text(const std::exception_ptr& escaped) {
  try {
    std::rethrow_exception(escaped);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}

bool is_cancellation(const std::exception_ptr& escaped) {
  try {
    std::rethrow_exception(escaped);
  } catch (const asio::multiple_exceptions& e) {
    return is_cancellation(e.first_exception());
  } catch (const boost::system::system_error& e) {
    return e.code() == asio::error::operation_aborted ||
           e.code() == asio::experimental::error::channel_cancelled;
  } catch (...) {
  }
  return false;
}

void escaped_fatally(std::string_view where, const std::exception_ptr& escaped) {
  tarnwick_core_support::fatal(fmt::format("uncaught exception in {}: {}", where, escaped_text(escaped)));
}

void rethrow_failure(std::initializer_list<std::exception_ptr> escaped) {
  for (const auto& e : escaped) {
    if (e && !is_cancellation(e)) std::rethrow_exception(e);
  }
}

struct Runtime::Context {
  explicit Context(int concurrency) : io(concurrency) {}
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
};

Runtime::Runtime(std::size_t workers, std::optional<std::string> thread_name, std::size_t lanes)
    : shared_(std::make_unique<Context>(BOOST_ASIO_CONCURRENCY_HINT_DEFAULT)) {
  for (std::size_t i = 0; i < lanes; ++i) {
    lanes_.push_back(std::make_unique<Context>(1));
    asio::use_service<LaneMark>(lanes_.back()->io);
  }
  start_threads(*shared_, workers == 0 ? 1 : workers, thread_name);
  for (auto& lane : lanes_) start_threads(*lane, 1, thread_name);
}

void Runtime::start_threads(Context& context, std::size_t threads, const std::optional<std::string>& thread_name) {
  for (std::size_t i = 0; i < threads; ++i) {
    {
      std::lock_guard lock(running_mutex_);
      ++running_;
    }
    threads_.emplace_back([this, io = &context.io, thread_name] {
      if (thread_name) ::pthread_setname_np(::pthread_self(), thread_name->c_str());
      try {
        io->run();
      } catch (...) {
        escaped_fatally("a runtime worker", std::current_exception());
      }
      {
        std::lock_guard lock(running_mutex_);
        --running_;
      }
      ran_out_.notify_all();
    });
  }
}

Runtime::~Runtime() {
  finish(std::chrono::milliseconds(0));
  // Lanes go first: what a lane's leftover work still holds (a connection's owner, its event
  // emitter) may reach into the shared context, never the other way round.
  lanes_.clear();
  shared_.reset();
}

Executor Runtime::executor() { return shared_->io.get_executor(); }

Executor Runtime::next_lane() {
  if (lanes_.empty()) return executor();
  const std::size_t i = next_lane_.fetch_add(1, std::memory_order_relaxed) % lanes_.size();
  return lanes_[i]->io.get_executor();
}

void Runtime::finish(std::chrono::milliseconds grace) {
  if (threads_.empty()) return;
  shared_->work.reset();
  for (auto& lane : lanes_) lane->work.reset();
  {
    std::unique_lock lock(running_mutex_);
    ran_out_.wait_for(lock, grace, [this] { return running_ == 0; });
  }
  shared_->io.stop();
  for (auto& lane : lanes_) lane->io.stop();
  for (auto& t : threads_) t.join();
  threads_.clear();
}

bool on_lane(const Executor& ex) {
  asio::execution_context& context = asio::query(ex, asio::execution::context);
  return asio::has_service<LaneMark>(context);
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

// Runs a task's body. A body reports what its caller must know through its own results, so what
// it lets out is either its cancellation (quiet: the owner asked for the end) or a broken invariant.
asio::awaitable<void> guarded(asio::awaitable<void> body) {
  std::exception_ptr escaped;
  try {
    co_await std::move(body);
  } catch (...) {
    escaped = std::current_exception();
  }
  if (!escaped || is_cancellation(escaped)) co_return;
  // An aborted task's sockets close under it, so any I/O failure it meets on the way out is
  // part of the cancellation too.
  const bool system_failure = [&] {
    try {
      std::rethrow_exception(escaped);
    } catch (const boost::system::system_error&) {
      return true;
    } catch (...) {
      return false;
    }
  }();
  if (system_failure && co_await aborted()) co_return;
  escaped_fatally("a task", escaped);
}

asio::awaitable<void> task_main(std::shared_ptr<detail::TaskState> state, asio::awaitable<void> body) {
  // Neither side throws: the body's exceptions end in `guarded`, and the stop wait reports its
  // close as a value. The runtime shutting down destroys a waiting task without resuming it.
  co_await (guarded(std::move(body)) || wait_closed(state->stop));
  state->finished.store(true, std::memory_order_release);
  state->done.close();
}

}  // namespace

TaskHandle spawn_task(const Executor& ex, asio::awaitable<void> body) {
  auto state = std::make_shared<detail::TaskState>(ex);
  if (on_lane(ex)) {
    asio::co_spawn(ex, task_main(state, std::move(body)), asio::detached);
  } else {
    asio::co_spawn(asio::make_strand(ex), task_main(state, std::move(body)), asio::detached);
  }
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
