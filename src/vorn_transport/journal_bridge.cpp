/*
 * Brings up the local listener on loopback and takes it down again. `start` builds the carrier,
 * mints a capability when asked, binds the socket, gathers everything in one shared runtime and
 * spawns the accept loop on its own strand. The returned handle and the loop share an AcceptTask,
 * through which a stop passes in a fixed order: the handle closes `stop`, the loop returns, its
 * status is stored under the mutex, and `done` is closed last. `wait_until_stopped` awaits `done`
 * and then reads that status; the destructor only closes `stop`.
 */
#include "vorn_transport/journal_bridge.h"

#include <openssl/rand.h>

#include <array>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/strand.hpp>

#include "tarnwick_core_support/hex.h"
#include "vorn_transport/diagnostics.h"
#include "vorn_transport/journal_bridge_request.h"
#include "vorn_transport/openssl_error.h"
#include "vorn_transport/tls.h"

namespace vorn_transport::journal_bridge {

namespace asio = boost::asio;
using asio::ip::tcp;
using tarnwick_core_net::runtime::Signal;

// The accept loop's task: its stop signal, its end, and what it ended with.
struct AcceptTask {
  explicit AcceptTask(const tarnwick_core_net::runtime::Executor& ex) : stop(std::make_shared<Signal>(ex)), done(ex) {}
  std::shared_ptr<Signal> stop;
  Signal done;
  std::mutex mutex;
  std::optional<JournalBridgeStatus> result;
};

std::expected<std::string, TransportError> mint_capability() {
  std::array<std::uint8_t, 32> bytes{};
  // RAND_bytes reports success only as 1, so 0 and -1 both count as failure.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return std::unexpected(transport_error::Crypto{"journal bridge capability rng: " +
                                                   openssl_error::take_message("random generator failed")});
  }
  return tarnwick_core_support::hex::encode_lower(bytes);
}

JournalBridgeHandle::JournalBridgeHandle(Status status, std::shared_ptr<AcceptTask> task,
                                         std::optional<std::string> capability, std::uint16_t port)
    : status_(std::move(status)), task_(std::move(task)), capability_(std::move(capability)), port_(port) {}

JournalBridgeHandle::~JournalBridgeHandle() {
  // A moved-from handle holds no task, so the temporary that `start` moves into its result stops
  // nothing when it is destroyed.
  if (task_) task_->stop->close();
}

asio::awaitable<JournalBridgeStatus> JournalBridgeHandle::wait_until_stopped() {
  // The coroutine's own reference keeps `done` and `mutex` alive during the wait. A moved-from
  // handle must not get here, since its task is null.
  auto task = task_;
  task->stop->close();
  co_await tarnwick_core_net::runtime::wait_closed(task->done);
  std::lock_guard lock(task->mutex);
  // Copied, so a second call gets the same status; the snapshot serves only if no result was
  // stored.
  if (task->result) co_return *task->result;
  co_return status_snapshot(status_);
}

namespace {

// Takes its arguments by value: the coroutine is spawned detached and outlives the call of
// `start`, so its frame must own them.
asio::awaitable<void> run_accept_task(std::shared_ptr<AcceptTask> task, tcp::acceptor listener,
                                      std::shared_ptr<const BridgeRuntime> runtime, ListenerActiveGuard guard,
                                      std::shared_ptr<ShutdownSignal> shutdown) {
  // Nothing cancels the loop (a stop is its own signal), so anything it lets out is a broken
  // invariant and ends the process with its text rather than leave a bridge that accepts nothing.
  try {
    auto result = co_await accept_loop(std::move(listener), std::move(runtime), std::move(guard), task->stop,
                                       std::move(shutdown));
    // The lock ends with the try block, so the mutex is free again before `done` wakes a waiter
    // that takes it.
    std::lock_guard lock(task->mutex);
    task->result = result;
  } catch (...) {
    tarnwick_core_net::runtime::escaped_fatally("the journal bridge's accept loop", std::current_exception());
  }
  task->done.close();
}

void log_bind_failure(const transport_error::Io& error) {
  diagnostics::emit({diagnostics::Level::Error,
                     "journal_bridge",
                     "local bind failed",
                     {{"category", "local_bind_fail"}, {"error_kind", std::string(io_error_kind_name(error.kind))}}});
}

[[nodiscard]] std::expected<tcp::acceptor, transport_error::Io> bind_listener(const tarnwick_core_net::runtime::Executor& ex,
                                                                              std::uint16_t port) {
  tcp::acceptor acceptor(ex);
  boost::system::error_code ec;
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  // Each later step runs only while `ec` is clear, so the first failure is the one returned, and
  // the acceptor's destructor closes the socket.
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected(relay::io_error_of(ec));
  return acceptor;
}

}  // namespace

asio::awaitable<std::expected<JournalBridgeHandle, TransportError>> start(tarnwick_core_net::runtime::Executor executor,
                                                                          JournalBridgeConfig config) {
  std::vector<std::string> upstream_origins{std::string(tls::pinned_server_name)};
  upstream_origins.insert(upstream_origins.end(), config.endpoint_hosts.begin(), config.endpoint_hosts.end());
  Status status = new_status();
  // Building the carrier dials nothing; its first `open_stream` does, so the bridge can start
  // while the home is unreachable.
  auto carrier = std::make_shared<journal_bridge_carrier::MuxCarrier>(executor, config.carrier_opener, status,
                                                                      config.carrier_keepalive);
  std::optional<std::string> capability;
  if (!config.without_capability) {
    auto minted = mint_capability();
    if (!minted) co_return std::unexpected(minted.error());
    capability = std::move(*minted);
  }

  auto listener = bind_listener(executor, config.port);
  if (!listener) {
    log_bind_failure(listener.error());
    co_return std::unexpected(listener.error());
  }
  boost::system::error_code ec;
  // Port 0 lets the system choose, so the real port is read back: if it picked 49152,
  // `local_origin` ends in :49152.
  const auto local = listener->local_endpoint(ec);
  if (ec) co_return std::unexpected(relay::io_error_of(ec));
  const std::uint16_t port = local.port();

  auto runtime = std::make_shared<BridgeRuntime>();
  runtime->upstream_origins = std::move(upstream_origins);
  runtime->local_origin = "http://127.0.0.1:" + std::to_string(port);
  runtime->settings = std::move(config.settings);
  runtime->allowed_request_headers = std::move(config.allowed_request_headers);
  runtime->carrier = std::move(carrier);
  runtime->status = status;
  runtime->stream_response = std::move(config.stream_response);
  runtime->local_route = std::move(config.local_route);
  runtime->extra_headers = std::move(config.extra_headers);
  runtime->capability = capability;
  runtime->max_request_body = config.max_request_body;
  runtime->max_collected_body = config.max_collected_body;
  runtime->port = port;
  runtime->executor = executor;

  auto task = std::make_shared<AcceptTask>(executor);
  auto shutdown = std::make_shared<ShutdownSignal>(executor);
  ListenerActiveGuard guard(status);
  // The strand keeps the loop's handlers from running at once when several threads serve the
  // executor. Nobody awaits the detached coroutine; its end shows only in `task->done`.
  asio::co_spawn(asio::make_strand(executor),
                 run_accept_task(task, std::move(*listener), std::move(runtime), std::move(guard), std::move(shutdown)),
                 asio::detached);
  co_return JournalBridgeHandle(std::move(status), std::move(task), std::move(capability), port);
}

}  // namespace vorn_transport::journal_bridge
