/*
 * Carries event lines from emitters on any thread to one writer coroutine, which sends them over a
 * Unix stream socket. emit formats a line, pushes it under the queue mutex and signals the wake
 * channel; the writer pops one line at a time under the same mutex, then connects if needed and
 * writes with the lock released. A line whose connect or write fails is lost, not retried.
 * shutdown has to close the queue before it waits, because the writer ends by itself only when the
 * queue is closed and gives no more lines.
 */
#include "tarnwick_core_vorn/vazevuzu_output.h"

#include <sys/un.h>

#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "tarnwick_core_vorn/stderr_line.h"

namespace tarnwick_core_vorn::vazevuzu {

namespace asio = runtime::asio;
using namespace asio::experimental::awaitable_operators;
using Socket = asio::local::stream_protocol::socket;

constexpr auto kIoLimit = std::chrono::seconds(2);
constexpr auto kShutdownGrace = std::chrono::milliseconds(500);

struct VazevuzuOutput::Shared {
  Shared(const runtime::Executor& ex, std::string path) : socket_path(std::move(path)), wake(ex, 1) {}
  std::string socket_path;
  std::mutex mutex;
  VazevuzuQueue queue;
  // Holds at most one pending wake-up, so a wake sent while the writer is busy is remembered.
  asio::experimental::concurrent_channel<void(boost::system::error_code)> wake;

  // try_send fails when a wake-up is already pending, and that can be ignored: the pending one
  // makes the writer look at the queue again.
  void notify() { wake.try_send(boost::system::error_code{}); }
};

namespace {

asio::awaitable<bool> timed_out(std::chrono::steady_clock::duration limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(limit);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  co_return true;
}

asio::awaitable<std::optional<Socket>> connect_bus(std::string path) {
  // A path no Unix address can hold names a bus nobody can listen on: unreachable, as a missing one.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) co_return std::nullopt;
  Socket socket(co_await asio::this_coro::executor);
  // as_tuple turns a refused connect into a normal result, which ends the race at once. As an
  // exception it would not count as success for ||, which would then wait for the timer, the full
  // 2 seconds.
  auto outcome = co_await (socket.async_connect(asio::local::stream_protocol::endpoint(path),
                                                asio::as_tuple(asio::use_awaitable)) ||
                           timed_out(kIoLimit));
  // Index 0 means the connect finished before the limit; the inner get then reads its error code,
  // which is set on failure.
  if (outcome.index() != 0 || std::get<0>(std::get<0>(outcome))) co_return std::nullopt;
  co_return std::optional<Socket>(std::move(socket));
}

// After false the caller has to drop the socket: a write cut off by the limit may have sent part
// of the line, and the next line would run into it.
asio::awaitable<bool> write_line(Socket& socket, const std::string& line) {
  auto outcome = co_await (asio::async_write(socket, asio::buffer(line), asio::as_tuple(asio::use_awaitable)) ||
                           timed_out(kIoLimit));
  co_return outcome.index() == 0 && !std::get<0>(std::get<0>(outcome));
}

asio::awaitable<void> writer_loop(std::shared_ptr<VazevuzuOutput::Shared> shared) {
  std::optional<Socket> connection;
  for (;;) {
    std::optional<std::string> line;
    bool closed;
    {
      // Line and closed flag are read under one lock. No line together with closed is therefore
      // final, since push refuses lines after the close.
      std::lock_guard lock(shared->mutex);
      line = shared->queue.pop_next();
      closed = shared->queue.closed();
    }
    if (!line) {
      // A push that lands between the pop above and the receive below leaves its wake-up in the
      // channel, so the receive returns at once and the line is not stranded.
      if (closed) break;
      (void)co_await shared->wake.async_receive(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    if (!connection) connection = co_await connect_bus(shared->socket_path);
    if (connection && !co_await write_line(*connection, *line)) connection.reset();
  }
}

}  // namespace

std::shared_ptr<VazevuzuOutput> VazevuzuOutput::start(const runtime::Executor& ex, std::string socket_path) {
  auto shared = std::make_shared<Shared>(ex, std::move(socket_path));
  auto output = std::shared_ptr<VazevuzuOutput>(new VazevuzuOutput(shared));
  // The task gets Shared and not the output, which owns the task handle; holding the output there
  // would make a cycle.
  output->writer_.emplace(runtime::spawn_task(ex, writer_loop(shared)));
  return output;
}

void VazevuzuOutput::report_evictions(const PushResult& result) {
  // fetch_add returns the count before the addition, so the warning appears only when the counter
  // leaves 0, even with several threads emitting. The Dropped case in emit uses the same counter
  // and so shares this one warning.
  if (result.plain_evicted > 0 && dropped_non_lifecycle_.fetch_add(result.plain_evicted) == 0) {
    stderr_line::write_stderr("vorn service: Vazevuzu output saturated; dropping non-lifecycle events\n");
  }
  if (result.terminal_evicted > 0 && evicted_terminal_.fetch_add(result.terminal_evicted) == 0) {
    stderr_line::write_stderr("vorn service: Vazevuzu terminal queue saturated; evicting oldest terminal telemetry\n");
  }
}

void VazevuzuOutput::emit(std::string_view event, const Fields& fields) {
  auto line = event_line(event, fields);
  if (!line) return;
  PushResult result;
  {
    std::lock_guard lock(shared_->mutex);
    result = shared_->queue.push(event, std::move(*line));
  }
  switch (result.outcome) {
    case PushOutcome::Queued:
      report_evictions(result);
      shared_->notify();
      return;
    // No wake-up here: pop_next does not hand out a terminal line until a health line has paired
    // with it.
    case PushOutcome::QueuedTerminal:
      report_evictions(result);
      return;
    case PushOutcome::Dropped:
      if (dropped_non_lifecycle_.fetch_add(1) == 0) {
        stderr_line::write_stderr("vorn service: Vazevuzu output saturated; dropping non-lifecycle events\n");
      }
      return;
    case PushOutcome::Closed:
      return;
  }
}

asio::awaitable<void> VazevuzuOutput::shutdown() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.close();
  }
  shared_->notify();
  std::optional<runtime::TaskHandle> writer;
  {
    std::lock_guard lock(writer_mutex_);
    // Taking the handle out under the mutex lets one call do the waiting; a later call finds none
    // and returns at once.
    writer.swap(writer_);
  }
  if (!writer) co_return;
  auto outcome = co_await (writer->join() || timed_out(kShutdownGrace));
  if (outcome.index() != 0) {
    writer->abort();
    co_await writer->join();
  }
}

}  // namespace tarnwick_core_vorn::vazevuzu
