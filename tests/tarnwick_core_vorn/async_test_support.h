// Running the service's coroutines to completion inside a test, and an emitter that records.
#pragma once

#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "tarnwick_core_vorn/vazevuzu.h"

namespace tarnwick_core_vorn::testing_support {

// Runs `body` on a fresh single-threaded io_context until no work is left.
template <class T>
T run_to_completion(boost::asio::io_context& io, boost::asio::awaitable<T> body) {
  auto result = boost::asio::co_spawn(io, std::move(body), boost::asio::use_future);
  io.run();
  return result.get();
}

class RecordingEmit final : public vazevuzu::VazevuzuEmit {
 public:
  void emit(std::string_view event, const vazevuzu::Fields& fields) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), fields);
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.first);
    return out;
  }
  std::vector<std::pair<std::string, vazevuzu::Fields>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, vazevuzu::Fields>> events_;
};

}  // namespace tarnwick_core_vorn::testing_support
