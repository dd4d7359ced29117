// A loop over many items that each wait on the file system (a stat, a small read), cut into
// contiguous blocks run on a few threads so that the waits overlap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace tarnwick_core_indexer {

// Calls `work(begin, end)` for blocks covering [0, count): one block below `per_thread`
// items, otherwise one per `per_thread` items up to `max_threads` (and the machine's
// threads). Returns when every block is done. `work` must not throw.
template <typename Work>
void for_each_block(std::size_t count, std::size_t per_thread, std::size_t max_threads, const Work& work) {
  const std::size_t available = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::clamp<std::size_t>(count / std::max<std::size_t>(per_thread, 1), 1,
                                                      std::max<std::size_t>(1, std::min(max_threads, available)));
  const std::size_t block = (count + threads - 1) / threads;
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    helpers.emplace_back([&work, t, block, count] { work(t * block, std::min(count, (t + 1) * block)); });
  }
  work(0, std::min(count, block));
}  // the helpers join as they go out of scope

}  // namespace tarnwick_core_indexer
