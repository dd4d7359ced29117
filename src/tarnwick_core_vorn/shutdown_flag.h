// The service's shutdown request: one writer (the signal task), any number of waiters.
#pragma once

#include <atomic>
#include <chrono>

#include <boost/asio/awaitable.hpp>

#include "tarnwick_core_net/runtime.h"

namespace tarnwick_core_vorn {
namespace runtime = tarnwick_core_net::runtime;
}  // namespace tarnwick_core_vorn

namespace tarnwick_core_vorn::shutdown_flag {

class ShutdownFlag {
 public:
  explicit ShutdownFlag(const runtime::Executor& ex) : changed_(ex) {}
  void request();      // sets the flag (only ever to true) and wakes every waiter
  void writer_gone();  // wakes every waiter for good, as a request does
  bool requested() const { return requested_.load(std::memory_order_acquire); }
  // True when shutdown was requested (or the writer went away), false once `interval` passed.
  boost::asio::awaitable<bool> wait_for(std::chrono::nanoseconds interval);

 private:
  std::atomic<bool> requested_{false};
  runtime::Signal changed_;
};

}  // namespace tarnwick_core_vorn::shutdown_flag
