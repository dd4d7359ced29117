/*
 * Pairs an atomic flag with a closable signal: request sets and closes, while writer_gone only
 * closes, so wait_for can end early with true although requested() still gives false.
 */
#include "tarnwick_core_vorn/shutdown_flag.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

namespace tarnwick_core_vorn::shutdown_flag {

using namespace boost::asio::experimental::awaitable_operators;

void ShutdownFlag::request() {
  // Stored before the close, so a waiter it wakes already finds requested() true.
  requested_.store(true, std::memory_order_release);
  changed_.close();
}

void ShutdownFlag::writer_gone() { changed_.close(); }

boost::asio::awaitable<bool> ShutdownFlag::wait_for(std::chrono::nanoseconds interval) {
  if (requested()) co_return true;
  auto outcome = co_await (runtime::wait_closed(changed_) || runtime::sleep_for(interval));
  co_return outcome.index() == 0;
}

}  // namespace tarnwick_core_vorn::shutdown_flag
