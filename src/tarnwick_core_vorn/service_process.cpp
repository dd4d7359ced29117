/*
 * Hosts the relay service in a process: it starts the runtime, connects the service loop to the
 * journal's files, the event output and the signals, and turns the outcome into a result.
 * run_native_service blocks on service_body, which runs the loop with ProcessServiceDeps as its
 * view of the outside. The signal task and the loop meet in a shared shutdown flag: the task sets
 * it and the loop waits on it. The runtime is finished only after the body has returned, because
 * the body's tasks and the tunnel lanes run on it.
 */
#include "tarnwick_core_vorn/service_process.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_vorn/link_state_files.h"
#include "tarnwick_core_vorn/relay_base_url.h"
#include "tarnwick_core_vorn/relay_client.h"
#include "tarnwick_core_vorn/service.h"
#include "tarnwick_core_vorn/shutdown_flag.h"
#include "tarnwick_core_vorn/stderr_line.h"
#include "tarnwick_core_vorn/vazevuzu.h"
#include "tarnwick_core_vorn/vazevuzu_output.h"

namespace tarnwick_core_vorn {
namespace runtime = tarnwick_core_net::runtime;
}  // namespace tarnwick_core_vorn

namespace tarnwick_core_vorn::service_process {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::string_view describe(ServiceFailure failure) {
  switch (failure) {
    case ServiceFailure::Runtime: return "runtime";
    case ServiceFailure::Supervision: return "supervision";
  }
  return "supervision";
}

namespace {

constexpr std::string_view kDefaultHomeLabel = "tarnwick";
constexpr std::uint16_t kLocalLinkPort = 7657;
constexpr std::size_t kSharedWorkers = 2;

std::string join_path(std::string_view dir, std::string_view rel) {
  std::string path(dir);
  // A slash is added only where one is lacking, and an empty `dir` leaves `rel` relative: "/a" and
  // "b" give "/a/b", "" and "b" give "b".
  if (!path.empty() && path.back() != '/') path += '/';
  path += rel;
  return path;
}

// The home's local link endpoint, 127.0.0.1:7657.
class LocalLoopbackDialer final : public relay_client::LoopbackDialer {
 public:
  asio::awaitable<std::expected<relay_client::LoopbackStream, boost::system::error_code>> connect() override {
    tcp::socket socket(co_await asio::this_coro::executor);
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), kLocalLinkPort);
    // as_tuple turns a failed connect into a value, so a listener that is down reaches the caller
    // as an error code and not as an exception.
    auto [ec] = co_await socket.async_connect(endpoint, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return std::unexpected(ec);
    // Each relay message is written in one piece; no reason to hold small TLS records back.
    boost::system::error_code ignored;
    // A failure to set the option is ignored because the connection works without it, only with
    // possible delays.
    socket.set_option(tcp::no_delay(true), ignored);
    co_return std::move(socket);
  }
};

}  // namespace

namespace {

class ProcessServiceDeps final : public service::ServiceDeps {
 public:
  ProcessServiceDeps(std::string journal, std::shared_ptr<vazevuzu::VazevuzuOutput> output,
                     std::shared_ptr<shutdown_flag::ShutdownFlag> flag, std::uint8_t level, runtime::Executor executor,
                     relay_client::TunnelPlacement place_tunnel)
      : journal_(std::move(journal)),
        output_(std::move(output)),
        flag_(std::move(flag)),
        level_(level),
        executor_(std::move(executor)),
        place_tunnel_(std::move(place_tunnel)) {}

  std::expected<std::string, service::PostureUnreadable> read_posture() override {
    auto posture = link_state_files::read_posture(journal_);
    if (!posture) return std::unexpected(service::PostureUnreadable{});
    return std::move(*posture);
  }

  std::optional<std::string> load_service_token() override {
    auto token = link_state_files::load_link_service_token(journal_);
    // Whatever kept the token from loading, the loop sees it as missing, stays idle and asks again
    // on its next pass.
    if (!token) return std::nullopt;
    return std::move(*token);
  }

  std::optional<service::RelayHandle> start_relay(const std::string& token) override {
    auto state = link_state_files::load_link_state(journal_, kDefaultHomeLabel);
    // Unlike a missing token, this is not retried: the loop takes nullopt as a failed start and
    // ends the service.
    if (!state) return std::nullopt;
    relay_client::RelayClientSettings settings;
    settings.instance_id = state->instance_id;
    const char* env = std::getenv("TARN_LINK_RELAY_URL");
    // An unset variable is passed as nullopt and a set but empty one as an empty view, so the
    // callee can tell them apart. The environment is read at each start, not once per process.
    settings.relay_base_url = relay_base_url::settle_relay_base_url(
        env != nullptr ? std::optional<std::string_view>(env) : std::nullopt, journal_);
    settings.service_token = token;
    auto emit = std::make_shared<vazevuzu::LoggingEmit>(output_, level_);
    relay_client::RelayClient client(std::move(settings), std::move(emit), std::make_shared<LocalLoopbackDialer>(),
                                     executor_, place_tunnel_);
    // The run awaitable has to be made before the client is moved into the handle below.
    auto task = runtime::spawn_task(executor_, relay_client::RelayClient::run(client));
    return service::RelayHandle{std::move(client), std::move(task)};
  }

  asio::awaitable<bool> wait_for_shutdown(std::chrono::nanoseconds interval) override {
    co_return co_await flag_->wait_for(interval);
  }

  asio::awaitable<void> finish() override { co_await output_->shutdown(); }

 private:
  std::string journal_;
  std::shared_ptr<vazevuzu::VazevuzuOutput> output_;
  std::shared_ptr<shutdown_flag::ShutdownFlag> flag_;
  std::uint8_t level_;
  runtime::Executor executor_;
  // Refers to the runtime that run_native_service owns, so it must not be called once that is
  // gone.
  relay_client::TunnelPlacement place_tunnel_;
};

asio::awaitable<void> signal_task(std::shared_ptr<shutdown_flag::ShutdownFlag> flag) {
  // Its destructor tells the flag that no writer is left however the task ends, even when an abort
  // unwinds it or it never reaches request().
  struct Writer {
    std::shared_ptr<shutdown_flag::ShutdownFlag> flag;
    ~Writer() { flag->writer_gone(); }
  } writer{flag};
  asio::signal_set signals(co_await asio::this_coro::executor);
  boost::system::error_code term_ec, int_ec;
  signals.add(SIGTERM, term_ec);  // without it, only SIGINT stops the service
  signals.add(SIGINT, int_ec);
  // Without a SIGINT handler the wait is skipped and shutdown is requested at once. The wait's own
  // result is discarded, so one that ends in an error requests shutdown too.
  if (!int_ec) (void)co_await signals.async_wait(asio::as_tuple(asio::use_awaitable));
  flag->request();
}

asio::awaitable<bool> service_body(std::string journal, std::uint8_t level, relay_client::TunnelPlacement place_tunnel) {
  const auto executor = co_await asio::this_coro::executor;
  auto output = vazevuzu::VazevuzuOutput::start(executor, join_path(journal, "health/vazevuzu.sock"));
  if (level > 0) stderr_line::write_stderr("vorn service: starting; watching link posture\n");
  auto flag = std::make_shared<shutdown_flag::ShutdownFlag>(executor);
  runtime::TaskHandle signals = runtime::spawn_task(executor, signal_task(flag));
  auto deps = std::make_unique<ProcessServiceDeps>(journal, output, flag, level, executor, std::move(place_tunnel));
  const auto ended = co_await service::run_service(*deps);
  // The loop can end without a signal, for instance when the relay task ended, and the signal task
  // would then wait on. The join lets it finish with the flag before the body returns.
  signals.abort();
  co_await signals.join();
  deps.reset();
  // Which LoopFailure it was is lost here; the caller learns only whether the loop ended by a
  // shutdown request.
  co_return ended.has_value();
}

}  // namespace

std::expected<void, ServiceFailure> run_native_service(std::string journal, int verbosity) {
  // Writes to a peer that went away must fail as errors, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  // Clamps to 0, 1 or 2: -1 gives 0, 1 gives 1 and 5 gives 2.
  const std::uint8_t level = verbosity <= 0 ? 0 : verbosity == 1 ? 1 : 2;
  std::unique_ptr<runtime::Runtime> rt;
  try {
    // Two workers serve the listen session, the event bus and the signals; each tunnel is placed
    // on a lane of its own thread in turn, so its two sockets and its pump never change threads.
    rt = std::make_unique<runtime::Runtime>(kSharedWorkers, "vorn-service",
                                            std::max(2u, std::thread::hardware_concurrency()));
  } catch (const std::exception&) {
    // Creating the threads can throw, and that is reported as a failure to start, before any
    // service work has begun.
    return std::unexpected(ServiceFailure::Runtime);
  }
  runtime::Runtime& lanes = *rt;
  // The body reports how the service ended; what it lets out is a broken invariant, not an end.
  const bool ok = runtime::block_on(
      *rt, service_body(std::move(journal), level, [&lanes] { return lanes.next_lane(); }), "the relay service");
  // The body is done by now, so this gives leftover work up to one second before the workers are
  // stopped. It runs before `ok` is looked at, so a failed service winds down the same way.
  rt->finish(std::chrono::milliseconds(1000));
  if (!ok) return std::unexpected(ServiceFailure::Supervision);
  return {};
}

}  // namespace tarnwick_core_vorn::service_process
