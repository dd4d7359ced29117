// The request body budget: at most 262,144 body bytes of one forwarded request are anywhere
// between the local socket and the carrier's flush. The request task reserves bytes before it
// reads them; the permits then travel with the bytes (reservation → lease in a BodyChunk → the
// stream's lease queue → the writer's packet) and come back when the writer has flushed them.
// Budgets are per request, never shared between requests.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "tarnwick_core_net/runtime.h"
#include "vorn_core/wire_bytes.h"
#include "vorn_transport/async_queue.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::body_budget {

inline constexpr std::uint32_t kBodyBudgetBytes = 262'144;
inline constexpr std::size_t kBodyChunkQueue = 4;

// Counting permits, one per body byte, that can be closed (every wait and later acquire fails).
// Waiters are woken one at a time; a request has one waiting task at most.
class Semaphore {
 public:
  Semaphore(const tarnwick_core_net::runtime::Executor& ex, std::uint64_t permits) : permits_(permits), bell_(ex) {}

  // False when closed (before or while waiting).
  boost::asio::awaitable<bool> acquire(std::uint64_t n);
  void release(std::uint64_t n);
  void close();
  std::uint64_t available() const;
  bool is_closed() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t permits_;
  bool closed_ = false;
  async_queue::Doorbell bell_;
};

using BodyBudget = std::shared_ptr<Semaphore>;

BodyBudget new_budget(const tarnwick_core_net::runtime::Executor& ex);

// Permits held by body bytes on their way to the carrier; returned when dropped.
class BodyLease {
 public:
  BodyLease() = default;
  BodyLease(BodyBudget budget, std::uint32_t permits) : budget_(std::move(budget)), permits_(permits) {}
  BodyLease(BodyLease&& other) noexcept
      : budget_(std::move(other.budget_)), permits_(std::exchange(other.permits_, 0)) {}
  BodyLease& operator=(BodyLease&& other) noexcept;
  BodyLease(const BodyLease&) = delete;
  BodyLease& operator=(const BodyLease&) = delete;
  ~BodyLease() { give_back(); }

  std::uint32_t permits() const { return permits_; }
  // Takes `n` (at most `permits()`) of this lease's permits into a new lease on the same budget.
  BodyLease split(std::uint32_t n);

 private:
  void give_back();
  BodyBudget budget_;
  std::uint32_t permits_ = 0;
};

// Permits acquired before reading; `retain` turns them into the lease of the bytes read.
class BodyReservation {
 public:
  BodyReservation(BodyBudget budget, std::uint32_t permits) : lease_(std::move(budget), permits) {}
  std::uint32_t permits() const { return lease_.permits(); }
  // A lease of exactly `n` permits, the rest returned at once; "request body exceeds its
  // reservation" (everything returned) when `n` is more than was reserved.
  [[nodiscard]] std::expected<BodyLease, TransportError> retain(std::uint64_t n) &&;

 private:
  BodyLease lease_;
};

// Waits until `length` permits are free. Fails for 0, for 2^32 or more, and on a closed budget.
boost::asio::awaitable<std::expected<BodyReservation, TransportError>> reserve(const BodyBudget& budget,
                                                                                std::uint64_t length);

struct BodyChunk {
  vorn_core::Bytes bytes;
  BodyLease lease;
};

// The request task's body sender. Dropping it ends the body: the coordinator then ends the
// stream's request with END when every declared byte came, or resets it.
class BodyTx {
 public:
  BodyTx(BodyBudget budget, async_queue::QueueRef<std::uint32_t> ready, async_queue::QueueRef<BodyChunk> chunks,
         std::uint32_t stream_id)
      : budget_(std::move(budget)), ready_(std::move(ready)), chunks_(std::move(chunks)), stream_id_(stream_id) {}
  BodyTx(BodyTx&& other) noexcept = default;
  BodyTx& operator=(BodyTx&&) = delete;
  BodyTx(const BodyTx&) = delete;
  ~BodyTx();

  const BodyBudget& budget() const { return budget_; }
  std::uint32_t stream_id() const { return stream_id_; }

  // Keeps exactly `bytes.size()` of the reservation, queues the chunk (waiting for room) and tells
  // the coordinator.
  boost::asio::awaitable<std::expected<void, TransportError>> send(BodyReservation reservation, vorn_core::Bytes bytes);
  [[nodiscard]] std::expected<void, TransportError> notify();

 private:
  BodyBudget budget_;
  async_queue::QueueRef<std::uint32_t> ready_;
  async_queue::QueueRef<BodyChunk> chunks_;  // null once taken
  std::uint32_t stream_id_;
};

// The I/O errors of this module.
TransportError broken_pipe(std::string message);
TransportError invalid_input(std::string message);

}  // namespace vorn_transport::body_budget
