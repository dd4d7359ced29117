#include "tarnwick_core_net/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/system/system_error.hpp>

namespace tarnwick_core_net::runtime {
namespace {

using namespace std::chrono_literals;

// Lets the task's executor run something else before the task goes on.
asio::awaitable<void> yield() { co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable); }

// Runs `body` on `ex` and waits for it from the test's thread.
template <class T>
T run_on(const Executor& ex, asio::awaitable<T> body) {
  return asio::co_spawn(ex, std::move(body), asio::use_future).get();
}

// The threads one task's steps ran on, across timers, posts and a sleep.
asio::awaitable<void> record_threads(std::shared_ptr<std::set<std::thread::id>> seen, std::promise<void>* done) {
  for (int i = 0; i < 50; ++i) {
    seen->insert(std::this_thread::get_id());
    if (i % 10 == 0) co_await sleep_for(100us);
    co_await yield();
  }
  seen->insert(std::this_thread::get_id());
  done->set_value();
}

TEST(RuntimeTest, WithoutLanesEveryPlacementIsTheSharedContext) {
  Runtime rt(2);
  EXPECT_EQ(rt.lane_count(), 0u);
  EXPECT_FALSE(on_lane(rt.executor()));
  EXPECT_TRUE(rt.next_lane() == rt.executor());
  EXPECT_TRUE(rt.next_lane() == rt.executor());
}

TEST(RuntimeTest, LanesAreDealtOutInTurn) {
  Runtime rt(1, "lanes", 3);
  ASSERT_EQ(rt.lane_count(), 3u);
  std::vector<Executor> first, second;
  for (int i = 0; i < 3; ++i) first.push_back(rt.next_lane());
  for (int i = 0; i < 3; ++i) second.push_back(rt.next_lane());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(on_lane(first[i]));
    EXPECT_TRUE(on_lane(asio::make_strand(first[i])));
    EXPECT_FALSE(first[i] == rt.executor());
    EXPECT_TRUE(first[i] == second[i]) << "lane " << i << " came round again in the same place";
    for (int j = 0; j < i; ++j) EXPECT_FALSE(first[i] == first[j]);
  }
}

TEST(RuntimeTest, ATaskOnALaneStaysOnOneThreadAndLanesHaveTheirOwn) {
  Runtime rt(2, std::nullopt, 2);
  const Executor lanes[] = {rt.next_lane(), rt.next_lane()};
  std::shared_ptr<std::set<std::thread::id>> seen[] = {std::make_shared<std::set<std::thread::id>>(),
                                                        std::make_shared<std::set<std::thread::id>>()};
  std::promise<void> done[2];
  TaskHandle tasks[] = {spawn_task(lanes[0], record_threads(seen[0], &done[0])),
                        spawn_task(lanes[1], record_threads(seen[1], &done[1]))};
  for (auto& d : done) d.get_future().wait();
  ASSERT_EQ(seen[0]->size(), 1u);
  ASSERT_EQ(seen[1]->size(), 1u);
  EXPECT_NE(*seen[0]->begin(), *seen[1]->begin());
}

// Tasks that share state on the shared context keep to one strand; spawning them there must not
// scatter them (each task's strand runs inside the one it was given).
TEST(RuntimeTest, TasksSpawnedOnOneStrandNeverOverlap) {
  Runtime rt(4);
  const Executor strand = asio::make_strand(rt.executor());
  std::atomic<bool> busy{false};
  std::atomic<int> overlaps{0};
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  constexpr int kTasks = 4;
  auto step_a_lot = [&]() -> asio::awaitable<void> {
    for (int i = 0; i < 200; ++i) {
      if (busy.exchange(true)) overlaps.fetch_add(1);
      std::this_thread::sleep_for(1us);
      busy.store(false);
      co_await yield();
    }
    if (finished.fetch_add(1) + 1 == kTasks) all_done.set_value();
  };
  std::vector<TaskHandle> tasks;
  for (int i = 0; i < kTasks; ++i) tasks.push_back(spawn_task(strand, step_a_lot()));
  all_done.get_future().wait();
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(RuntimeTest, ALaneTaskIsAbortedAndJoinedFromTheSharedContext) {
  Runtime rt(2, std::nullopt, 2);
  TaskHandle task = spawn_task(rt.next_lane(), sleep_for(1h));
  const bool joined = run_on(rt.executor(), [](TaskHandle& t) -> asio::awaitable<bool> {
    t.abort();
    co_await t.join();
    co_return t.is_finished();
  }(task));
  EXPECT_TRUE(joined);
  rt.finish(1s);
}

// What escapes a task or a handler ends the process with its text; cancellation does not.
// Every case runs in a child process, with a runtime of its own.

asio::awaitable<void> throw_logic_error() {
  co_await yield();
  throw std::logic_error("tunnel table lost a tunnel it still routes to");
}

// Waits until aborted, then fails the way an I/O step of an aborted task may.
asio::awaitable<void> reset_after_abort() {
  try {
    co_await sleep_for(1h);
  } catch (const boost::system::system_error&) {
  }
  throw boost::system::system_error(asio::error::connection_reset);
}

asio::awaitable<void> throw_connection_reset() {
  co_await yield();
  throw boost::system::system_error(asio::error::connection_reset);
}

asio::awaitable<void> throw_operation_aborted() {
  co_await yield();
  throw boost::system::system_error(asio::error::operation_aborted);
}

// The first of `first` and a long sleep, in one group whose operations hand back what they let
// out; the task then passes on what is not a cancellation (the sleep's, as the loser, is one).
asio::awaitable<void> first_of_a_group(asio::awaitable<void> first) {
  const auto ex = co_await asio::this_coro::executor;
  auto [order, first_escaped, sleep_escaped] =
      co_await asio::experimental::make_parallel_group(asio::co_spawn(ex, std::move(first), asio::deferred),
                                                       asio::co_spawn(ex, sleep_for(1h), asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)order;
  rethrow_failure({first_escaped, sleep_escaped});
}

// Spawns `body` on `ex`, then joins it (aborting it first when `abort` is set).
void spawn_and_join(Runtime& rt, const Executor& ex, asio::awaitable<void> body, bool abort) {
  TaskHandle task = spawn_task(ex, std::move(body));
  if (abort) task.abort();
  run_on(rt.executor(), [](TaskHandle& t) -> asio::awaitable<void> { co_await t.join(); }(task));
}

struct EscapeCase {
  const char* name;
  std::function<void(Runtime&, const Executor&)> run;
  const char* fatal_text;  // empty: the process carries on quietly
};

const EscapeCase kEscapes[] = {
    {"a task throwing an ordinary exception",
     [](Runtime& rt, const Executor& ex) { spawn_and_join(rt, ex, throw_logic_error(), false); },
     "uncaught exception in a task: tunnel table lost a tunnel it still routes to"},
    {"a task failing with a system error of its own",
     [](Runtime& rt, const Executor& ex) { spawn_and_join(rt, ex, throw_connection_reset(), false); },
     "uncaught exception in a task: .*reset"},
    {"a completion handler throwing",
     [](Runtime&, const Executor& ex) {
       asio::post(ex, [] { throw std::runtime_error("handler state out of step"); });
       std::this_thread::sleep_for(1h);  // the worker ends the process
     },
     "uncaught exception in a runtime worker: handler state out of step"},
    {"an operation of a group throwing inside a task",
     [](Runtime& rt, const Executor& ex) { spawn_and_join(rt, ex, first_of_a_group(throw_logic_error()), false); },
     "uncaught exception in a task: tunnel table lost a tunnel it still routes to"},
    {"a body the calling thread blocks on throwing",
     [](Runtime& rt, const Executor&) { block_on(rt, throw_logic_error(), "the test's start-up"); },
     "uncaught exception in the test's start-up: tunnel table lost a tunnel it still routes to"},
    {"a group whose losing operation is cancelled",
     [](Runtime& rt, const Executor& ex) { spawn_and_join(rt, ex, first_of_a_group(yield()), false); }, ""},
    {"a body the calling thread blocks on ending well",
     [](Runtime& rt, const Executor&) { block_on(rt, yield(), "the test's start-up"); }, ""},
    {"a task aborted by its owner",
     [](Runtime& rt, const Executor& ex) { spawn_and_join(rt, ex, sleep_for(1h), true); }, ""},
    {"a task failing with a system error after its abort",
     [](Runtime& rt, const Executor& ex) { spawn_and_join(rt, ex, reset_after_abort(), true); }, ""},
    {"a task whose own operation was cancelled",
     [](Runtime& rt, const Executor& ex) { spawn_and_join(rt, ex, throw_operation_aborted(), false); }, ""},
    {"a task still waiting when the runtime stops",
     [](Runtime& rt, const Executor& ex) {
       TaskHandle task = spawn_task(ex, sleep_for(1h));
       rt.finish(0ms);
     },
     ""},
};

TEST(RuntimeTest, AnEscapedExceptionIsFatalWithItsTextAndCancellationIsQuiet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& c : kEscapes) {
    for (const bool lane : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (lane ? " on a lane" : " on the shared context"));
      const auto scenario = [&] {
        Runtime rt(2, std::nullopt, 1);
        c.run(rt, lane ? rt.next_lane() : rt.executor());
        rt.finish(1s);
      };
      if (*c.fatal_text != '\0') {
        EXPECT_DEATH(scenario(), c.fatal_text);
      } else {
        EXPECT_EXIT(
            {
              scenario();
              std::exit(0);
            },
            testing::ExitedWithCode(0), "^$");
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick_core_net::runtime
