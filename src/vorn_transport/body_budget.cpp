/*
 * Counts permits, one per body byte, to bound how much of one request's body is under way at a
 * time. `reserve` takes permits before the bytes are read, `retain` cuts them down to what was
 * read, and the resulting lease moves with its bytes in a `BodyChunk`. Dropping a lease gives its
 * permits back and wakes a waiting `reserve`. `BodyTx` queues the chunk first and the stream id
 * second, so the coordinator finds the chunk when the id reaches it.
 */
#include "vorn_transport/body_budget.h"

#include <algorithm>

namespace vorn_transport::body_budget {

namespace asio = boost::asio;

TransportError broken_pipe(std::string message) {
  return transport_error::Io{IoErrorKind::BrokenPipe, std::move(message)};
}

TransportError invalid_input(std::string message) {
  return transport_error::Io{IoErrorKind::InvalidInput, std::move(message)};
}

// Takes all `n` permits or none. A woken waiter checks the count again, so a ring with too few
// permits free only leads back to waiting.
asio::awaitable<bool> Semaphore::acquire(std::uint64_t n) {
  for (;;) {
    bool taken = false;
    bool more_free = false;
    {
      std::lock_guard lock(mutex_);
      if (closed_) co_return false;
      if (permits_ >= n) {
        permits_ -= n;
        taken = true;
        more_free = permits_ > 0;
      }
    }
    if (taken) {
      if (more_free) bell_.ring();  // the next waiter may fit as well
      co_return true;
    }
    co_await bell_.wait();
  }
}

void Semaphore::release(std::uint64_t n) {
  if (n == 0) return;
  {
    std::lock_guard lock(mutex_);
    permits_ += n;
  }
  bell_.ring();
}

void Semaphore::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  bell_.ring();
}

std::uint64_t Semaphore::available() const {
  std::lock_guard lock(mutex_);
  return permits_;
}

bool Semaphore::is_closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

BodyBudget new_budget(const tarnwick_core_net::runtime::Executor& ex) {
  return std::make_shared<Semaphore>(ex, kBodyBudgetBytes);
}

BodyLease& BodyLease::operator=(BodyLease&& other) noexcept {
  if (this != &other) {
    give_back();
    budget_ = std::move(other.budget_);
    permits_ = std::exchange(other.permits_, 0);
  }
  return *this;
}

void BodyLease::give_back() {
  if (budget_ && permits_ > 0) budget_->release(permits_);
  permits_ = 0;
}

// Both leases point to the same budget: 1,000 permits split by 300 leave 700 here, and the two
// parts return separately.
BodyLease BodyLease::split(std::uint32_t n) {
  n = std::min(n, permits_);
  permits_ -= n;
  return BodyLease(budget_, n);
}

std::expected<BodyLease, TransportError> BodyReservation::retain(std::uint64_t n) && {
  if (n > lease_.permits()) {
    BodyLease returned = std::move(lease_);  // every permit goes back as it is dropped
    return std::unexpected(invalid_input("request body exceeds its reservation"));
  }
  // The cast keeps the value, since `n` is at most the 32-bit permit count by now. With 65,536
  // reserved and 1,000 read, 64,536 go back.
  BodyLease kept = lease_.split(static_cast<std::uint32_t>(n));
  BodyLease rest = std::move(lease_);  // the unused permits go back at once
  return kept;
}

asio::awaitable<std::expected<BodyReservation, TransportError>> reserve(const BodyBudget& budget,
                                                                         std::uint64_t length) {
  // Leases count in 32 bits, so larger lengths are refused before the cast below.
  if (length >= (std::uint64_t{1} << 32)) {
    co_return std::unexpected(invalid_input("request body reservation exceeds transport capacity"));
  }
  if (length == 0) co_return std::unexpected(invalid_input("request body reservation must be nonzero"));
  const bool acquired = co_await budget->acquire(length);
  if (!acquired) co_return std::unexpected(broken_pipe("request body stream closed"));
  co_return BodyReservation(budget, static_cast<std::uint32_t>(length));
}

BodyTx::~BodyTx() {
  // The chunk queue closes before the id goes out, so the coordinator finds the body ended when it
  // looks. A moved-from sender holds null in both and does nothing.
  if (auto chunks = std::exchange(chunks_, nullptr)) chunks->close();
  if (ready_) {
    std::uint32_t id = stream_id_;
    (void)ready_->try_push(id);
  }
}

asio::awaitable<std::expected<void, TransportError>> BodyTx::send(BodyReservation reservation,
                                                                   vorn_core::Bytes bytes) {
  auto lease = std::move(reservation).retain(bytes.size());
  if (!lease) co_return std::unexpected(lease.error());
  if (!chunks_) co_return std::unexpected(broken_pipe("request body sender closed"));
  BodyChunk chunk{std::move(bytes), std::move(*lease)};
  const async_queue::Push pushed = co_await chunks_->push(chunk);
  // The unsent chunk is still here, and its permits return as it is destroyed.
  if (pushed != async_queue::Push::Sent) {
    co_return std::unexpected(broken_pipe("request body receiver stopped"));
  }
  co_return notify();
}

std::expected<void, TransportError> BodyTx::notify() {
  std::uint32_t id = stream_id_;
  if (ready_->try_push(id) != async_queue::Push::Sent) {
    return std::unexpected(broken_pipe("carrier coordinator stopped"));
  }
  return {};
}

}  // namespace vorn_transport::body_budget
