// The per-request body budget: reservations, leases and their return, waiting on a full budget.
#include "vorn_transport/body_budget.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

namespace vorn_transport_test {
namespace {

namespace asio = boost::asio;
using namespace vorn_transport::body_budget;

// Any error that is not Io gives a text that no case expects, so the comparison fails readably
// instead of reading through a null pointer.
std::string io_text(const vorn_transport::TransportError& error) {
  const auto* io = std::get_if<vorn_transport::transport_error::Io>(&error);
  return io == nullptr ? "<not io>" : io->message;
}

struct ReserveCase {
  std::uint64_t length;
  std::string failure;
};

TEST(BodyBudget, ReservationsAndRetains) {
  asio::io_context io;
  auto budget = new_budget(io.get_executor());
  // The second length is 2 to the 32nd, the first that no longer fits in 32 bits.
  const ReserveCase cases[] = {
      {0, "request body reservation must be nonzero"},
      {4'294'967'296, "request body reservation exceeds transport capacity"},
  };
  // Named, so that the lambda (which the coroutine's frame refers to) outlives the run.
  auto body = [&]() -> asio::awaitable<void> {
    for (const auto& c : cases) {
      auto reserved = co_await reserve(budget, c.length);
      if (reserved) {
        // ASSERT macros leave with a plain return, which a coroutine does not allow, so the checks
        // that must stop here record a failure and use co_return.
        ADD_FAILURE() << "reserved";
        co_return;
      }
      EXPECT_EQ(io_text(reserved.error()), c.failure);
      EXPECT_EQ(budget->available(), kBodyBudgetBytes);
    }
    auto reservation = co_await reserve(budget, 4096);
    if (!reservation) {
      ADD_FAILURE();
      co_return;
    }
    EXPECT_EQ(budget->available(), kBodyBudgetBytes - 4096);
    auto lease = std::move(*reservation).retain(1000);
    if (!lease) {
      ADD_FAILURE();
      co_return;
    }
    EXPECT_EQ(budget->available(), kBodyBudgetBytes - 1000);  // 3,096 came back at once

    auto second = co_await reserve(budget, 4096);
    if (!second) {
      ADD_FAILURE();
      co_return;
    }
    auto over = std::move(*second).retain(4097);
    if (over) {
      ADD_FAILURE();
      co_return;
    }
    EXPECT_EQ(io_text(over.error()), "request body exceeds its reservation");
    // The refused retain gave back all 4,096 bytes of the second reservation; only the first
    // lease's 1,000 are still out.
    EXPECT_EQ(budget->available(), kBodyBudgetBytes - 1000);

    // Splitting moves 400 of the lease's 1,000 permits to a second lease. Both are locals of the
    // coroutine and are gone when it ends, which the final check after run relies on.
    auto split = lease->split(400);
    EXPECT_EQ(lease->permits(), 600u);
    EXPECT_EQ(split.permits(), 400u);
  };
  asio::co_spawn(io, body(), asio::detached);
  io.run();
  EXPECT_EQ(budget->available(), kBodyBudgetBytes);  // every lease went back
}

TEST(BodyBudget, AReservationWaitsForAFlushOrFailsOnClose) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "flushed");
    asio::io_context io;
    auto budget = new_budget(io.get_executor());
    // Held outside the coroutine: a lease local to fill would go back as soon as fill ended, and
    // the budget would not stay full.
    std::optional<BodyLease> staged;
    auto fill = [&]() -> asio::awaitable<void> {
      auto all = co_await reserve(budget, kBodyBudgetBytes);
      staged.emplace(*std::move(*all).retain(kBodyBudgetBytes));
    };
    asio::co_spawn(io, fill(), asio::detached);
    io.run();
    // run stopped the context when it ran out of work; without restart the later run_for would
    // return at once.
    io.restart();
    ASSERT_EQ(budget->available(), 0u);

    std::optional<std::expected<BodyReservation, vorn_transport::TransportError>> waited;
    auto wait = [&]() -> asio::awaitable<void> { waited.emplace(co_await reserve(budget, 10)); };
    asio::co_spawn(io, wait(), asio::detached);
    io.run_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(waited.has_value());
    // Both ways wake the same waiting coroutine: closing makes it fail, while the returned lease
    // leaves room for its 10 bytes.
    if (close) {
      budget->close();
    } else {
      staged.reset();  // the writer has flushed the staged bytes
    }
    io.run_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(waited.has_value());
    if (close) {
      ASSERT_FALSE(*waited);
      EXPECT_EQ(io_text(waited->error()), "request body stream closed");
    } else {
      EXPECT_TRUE(*waited);
    }
  }
}

}  // namespace
}  // namespace vorn_transport_test
