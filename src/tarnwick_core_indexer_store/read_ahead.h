// Work for a list of items done on worker threads ahead of one consumer that takes the results
// in list order. At most `window` items are done and not yet taken, and, when the results are
// weighed, no item is begun while the results waiting weigh `budget` or more (the next item the
// consumer needs is always begun): memory stays flat however long the list is and however
// large its items.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarnwick_core_indexer_store::scan {

template <typename Result>
class ReadAhead {
 public:
  // `work(item, worker)` makes item's result; `worker` (below `workers`) names the thread, for
  // state a thread keeps to itself.
  using Work = std::function<Result(std::size_t item, std::size_t worker)>;
  // What a result weighs against the budget (bytes it holds, say).
  using Weigh = std::function<std::size_t(const Result&)>;

  ReadAhead(std::size_t count, std::size_t workers, std::size_t window, Work work, Weigh weigh = {},
            std::size_t budget = 0)
      : count_(count),
        window_(std::max<std::size_t>(window, 1)),
        work_(std::move(work)),
        weigh_(std::move(weigh)),
        budget_(budget),
        slots_(window_) {
    workers = std::min(std::max<std::size_t>(workers, 1), count);
    for (std::size_t w = 0; w < workers; ++w) threads_.emplace_back([this, w] { run(w); });
  }

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  ~ReadAhead() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // The result of the next item, in list order; waits for it. A failure of the work (an
  // exception) is thrown here, on the consumer's thread.
  Result take() {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[taken_ % window_];
    done_.wait(lock, [&] { return slot.ready; });
    slot.ready = false;
    taken_ += 1;
    waiting_weight_ -= slot.weight;
    slot.weight = 0;
    std::optional<Result> result = std::move(slot.result);
    const std::exception_ptr failure = slot.failure;
    slot.result.reset();
    slot.failure = nullptr;
    lock.unlock();
    room_.notify_all();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }

 private:
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    std::size_t weight = 0;
    bool ready = false;
  };

  bool within_budget() const { return !weigh_ || waiting_weight_ < budget_; }

  void run(std::size_t worker) {
    for (;;) {
      std::size_t item = 0;
      {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] {
          return stopping_ || next_ >= count_ || (next_ < taken_ + window_ && (next_ == taken_ || within_budget()));
        });
        if (stopping_ || next_ >= count_) return;
        item = next_++;
      }
      std::optional<Result> result;
      std::exception_ptr failure;
      std::size_t weight = 0;
      try {
        result.emplace(work_(item, worker));
        if (weigh_) weight = weigh_(*result);
      } catch (...) {
        failure = std::current_exception();  // handed to the consumer, who would have run it
      }
      {
        const std::lock_guard lock(mutex_);
        Slot& slot = slots_[item % window_];
        slot.result = std::move(result);
        slot.failure = failure;
        slot.weight = weight;
        slot.ready = true;
        waiting_weight_ += weight;
      }
      done_.notify_all();
    }
  }

  const std::size_t count_;
  const std::size_t window_;
  const Work work_;
  const Weigh weigh_;
  const std::size_t budget_;
  std::mutex mutex_;
  std::condition_variable room_;  // a slot came free, or stop
  std::condition_variable done_;  // an item is ready
  std::vector<Slot> slots_;
  std::size_t next_ = 0;   // the next item a worker takes up
  std::size_t taken_ = 0;  // items the consumer has taken
  std::size_t waiting_weight_ = 0;  // of the results done and not yet taken
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tarnwick_core_indexer_store::scan
