// A queue between tasks that may run on different threads, with an optional capacity, for the
// carrier's channels. Any number of senders, one receiver. Two ways to end it:
// - `close` (the senders are done): later sends fail, the receiver still takes what is queued,
//   then sees the end;
// - `close_receiver` (the receiver is gone): queued items are dropped and later sends fail.
// A send that fails leaves the item with the caller, so a command can be taken back.
// Waiting is a doorbell of one slot, rung after every change; a waiter always checks the state
// before it waits, so a ring is never needed twice and a cancelled wait loses no item.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tarnwick_core_net/runtime.h"

namespace vorn_transport::async_queue {

namespace asio = boost::asio;

inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

enum class Push { Sent, Full, Closed };

// A wake-up of capacity one: ringing twice before a wait wakes it once. A ring never resumes the
// waiter inside the ringing call: it is posted, so a coroutine that rings never runs another
// coroutine of its own strand in the middle of its step.
class Doorbell {
 public:
  explicit Doorbell(const tarnwick_core_net::runtime::Executor& ex)
      : executor_(ex), channel_(std::make_shared<Channel>(ex, 1)) {}
  void ring() {
    asio::post(executor_, [channel = channel_] { channel->try_send(boost::system::error_code{}); });
  }
  // Throws when cancelled, which ends the waiting coroutine.
  asio::awaitable<void> wait() { co_await channel_->async_receive(asio::use_awaitable); }

 private:
  using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  tarnwick_core_net::runtime::Executor executor_;
  std::shared_ptr<Channel> channel_;
};

template <class T>
class AsyncQueue {
 public:
  AsyncQueue(const tarnwick_core_net::runtime::Executor& ex, std::size_t capacity)
      : capacity_(capacity), items_bell_(ex), room_bell_(ex) {}

  Push try_push(T& item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return Push::Closed;
      if (items_.size() >= capacity_) return Push::Full;
      items_.push_back(std::move(item));
    }
    items_bell_.ring();
    return Push::Sent;
  }

  // Waits for room; Full is never the result.
  asio::awaitable<Push> push(T& item) {
    for (;;) {
      const Push pushed = try_push(item);
      if (pushed != Push::Full) {
        if (pushed == Push::Sent && has_room()) room_bell_.ring();  // another sender may wait
        co_return pushed;
      }
      co_await room_bell_.wait();
    }
  }

  std::optional<T> try_pop() {
    std::optional<T> item;
    {
      std::lock_guard lock(mutex_);
      if (items_.empty()) return std::nullopt;
      item.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    room_bell_.ring();
    return item;
  }

  // Something to take, or the end.
  bool ready() const {
    std::lock_guard lock(mutex_);
    return !items_.empty() || closed_;
  }
  bool ended() const {
    std::lock_guard lock(mutex_);
    return items_.empty() && closed_;
  }

  // Completes once `ready` holds; takes nothing.
  asio::awaitable<void> wait_ready() {
    while (!ready()) co_await items_bell_.wait();
  }

  // The next item, or none at the end.
  asio::awaitable<std::optional<T>> pop() {
    for (;;) {
      if (auto item = try_pop()) co_return item;
      if (ended()) co_return std::nullopt;
      co_await items_bell_.wait();
    }
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    items_bell_.ring();
    room_bell_.ring();
  }

  void close_receiver() {
    std::deque<T> dropped;  // destroyed outside the lock: an item's destructor may send elsewhere
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      dropped.swap(items_);
    }
    items_bell_.ring();
    room_bell_.ring();
  }

  bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  bool has_room() const {
    std::lock_guard lock(mutex_);
    return !closed_ && items_.size() < capacity_;
  }

  mutable std::mutex mutex_;
  std::deque<T> items_;
  std::size_t capacity_;
  bool closed_ = false;
  Doorbell items_bell_;
  Doorbell room_bell_;
};

template <class T>
using QueueRef = std::shared_ptr<AsyncQueue<T>>;

template <class T>
QueueRef<T> make_queue(const tarnwick_core_net::runtime::Executor& ex, std::size_t capacity) {
  return std::make_shared<AsyncQueue<T>>(ex, capacity);
}

// The sending end of a one-shot channel: one value at most; dropping it unsent ends the channel.
template <class T>
class OneShotSender {
 public:
  OneShotSender() = default;
  explicit OneShotSender(QueueRef<T> queue) : queue_(std::move(queue)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      end();
      queue_ = std::move(other.queue_);
    }
    return *this;
  }
  ~OneShotSender() { end(); }

  bool valid() const { return queue_ != nullptr; }
  // False when the receiver has gone; `value` then stays with the caller.
  bool send(T& value) {
    if (!queue_) return false;
    const bool sent = queue_->try_push(value) == Push::Sent;
    end();
    return sent;
  }

 private:
  void end() {
    if (queue_) std::exchange(queue_, nullptr)->close();
  }
  QueueRef<T> queue_;
};

// The receiving end; dropping it makes a later send fail.
template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver() = default;
  explicit OneShotReceiver(QueueRef<T> queue) : queue_(std::move(queue)) {}
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&&) = delete;
  ~OneShotReceiver() {
    if (queue_) queue_->close_receiver();
  }
  // The value, or none when the sender went without sending.
  asio::awaitable<std::optional<T>> recv() { return queue_->pop(); }

 private:
  QueueRef<T> queue_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot(const tarnwick_core_net::runtime::Executor& ex) {
  auto queue = make_queue<T>(ex, 1);
  return {OneShotSender<T>(queue), OneShotReceiver<T>(queue)};
}

}  // namespace vorn_transport::async_queue
