/*
 * Keeps a listen session open to the relay and serves the tunnels announced on it. run loops
 * through attempt, connected session, disconnect report and back-off sleep; dispatch_tunnel turns
 * an announcement into a run_tunnel task. A tunnel opens its own relay socket, waits under the
 * admission gate for its first bytes, then dials the local endpoint and pumps until one direction
 * ends. Copies of RelayClient share one RelayClientInner, whose health record is changed under
 * health_mutex and emitted after unlocking. shutdown clears running before it drains the task
 * list.
 */
#include "tarnwick_core_vorn/relay_client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "tarnwick_core_support/hex.h"
#include "tarnwick_core_vorn/backoff.h"
#include "tarnwick_core_vorn/loopback_pipe.h"
#include "tarnwick_core_vorn/relay_control.h"
#include "tarnwick_core_vorn/relay_websocket.h"
#include "tarnwick_core_vorn/wall_clock.h"
#include "tarnwick_core_vorn/ws_buffer.h"

namespace tarnwick_core_vorn::relay_client {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using relay_health::RelayState;
using vazevuzu::Fields;

struct RelayClientInner {
  RelayClientInner(RelayClientSettings s, std::shared_ptr<vazevuzu::VazevuzuEmit> e, std::shared_ptr<LoopbackDialer> d,
                   runtime::Executor ex, TunnelPlacement p, std::optional<tls_roots::TrustAnchors> a)
      : settings(std::move(s)),
        emit(std::move(e)),
        dialer(std::move(d)),
        admission(std::make_shared<admission::RelayAdmissionGate>(settings.admission_limit)),
        executor(std::move(ex)),
        place_tunnel(std::move(p)),
        anchors(std::move(a)) {}

  // Must stay declared ahead of admission: members are initialised in declaration order, and the
  // gate's limit is read from here after the constructor argument has been moved away.
  const RelayClientSettings settings;
  std::shared_ptr<vazevuzu::VazevuzuEmit> emit;
  std::shared_ptr<LoopbackDialer> dialer;
  std::shared_ptr<admission::RelayAdmissionGate> admission;
  // Lock order: health_mutex before the gate's own mutex, never the reverse.
  mutable std::mutex health_mutex;
  // Guarded by health_mutex; reports are built from a payload taken under that lock.
  relay_health::RelayHealth health;
  std::mutex tunnels_mutex;
  // Guarded by tunnels_mutex. Handles of finished tasks stay here until the next dispatch or
  // shutdown removes them.
  std::list<runtime::TaskHandle> tunnels;
  std::atomic<bool> running{true};
  // Allows one "disconnect" per attempt: begin_listen_attempt clears it, and whichever of run and
  // shutdown sets it first sends the event.
  std::atomic<bool> disconnect_emitted{false};
  runtime::Executor executor;
  TunnelPlacement place_tunnel;
  std::optional<tls_roots::TrustAnchors> anchors;
};

RelayClient::RelayClient(RelayClientSettings settings, std::shared_ptr<vazevuzu::VazevuzuEmit> emit,
                         std::shared_ptr<LoopbackDialer> dialer, runtime::Executor executor,
                         TunnelPlacement place_tunnel, std::optional<tls_roots::TrustAnchors> anchors)
    : inner_(std::make_shared<RelayClientInner>(std::move(settings), std::move(emit), std::move(dialer),
                                                std::move(executor), std::move(place_tunnel), std::move(anchors))) {}

// The settings are const and live in the shared state, so the reference holds as long as some copy
// of the client does; run and run_tunnel each keep their own copy.
const RelayClientSettings& RelayClient::settings() const { return inner_->settings; }

void RelayClient::emit_health() {
  Fields payload;
  {
    std::lock_guard lock(inner_->health_mutex);
    // The gate does its own counting, so its total is copied in just before the payload is built.
    // This takes the gate's mutex inside health_mutex, the permitted order.
    inner_->health.relay_admission_saturated_count = inner_->admission->rejected();
    payload = inner_->health.payload();
  }
  inner_->emit->emit("health", payload);
}

void RelayClient::begin_listen_attempt() {
  // Cleared before anything is reported, so that this attempt can send a "disconnect" of its own.
  inner_->disconnect_emitted.store(false, std::memory_order_release);
  {
    std::lock_guard lock(inner_->health_mutex);
    inner_->health.begin_listen_attempt();
  }
  inner_->emit->emit("connecting", Fields::object());
  emit_health();
}

// The state is stored before either event goes out, so the health report that follows the event
// already carries the change.
void RelayClient::set_state(RelayState state, std::string_view event) {
  {
    std::lock_guard lock(inner_->health_mutex);
    inner_->health.state = state;
  }
  inner_->emit->emit(event, Fields::object());
  emit_health();
}

void RelayClient::emit_tunnel_pair(std::string_view tunnel_id) {
  Fields fields = Fields::object();
  fields["tunnel_id"] = std::string(tunnel_id);
  inner_->emit->emit("tunnel_pair", fields);
}

void RelayClient::emit_tunnel_close(std::string_view tunnel_id) {
  Fields fields = Fields::object();
  fields["tunnel_id"] = std::string(tunnel_id);
  inner_->emit->emit("tunnel_close", fields);
  emit_health();
}

void RelayClient::record_tunnel_success() {
  {
    std::lock_guard lock(inner_->health_mutex);
    inner_->health.record_success(wall_clock::now_unix_millis());
  }
  emit_health();
}

void RelayClient::record_failure(std::string_view code, std::uint16_t status) {
  {
    std::lock_guard lock(inner_->health_mutex);
    inner_->health.record_failure(code, status, wall_clock::now_unix_millis());
  }
  emit_health();
}

void RelayClient::record_admission_saturated() {
  // Read before health_mutex is taken. emit_health reads the gate again, so its report can show a
  // higher count than this event if another tunnel is refused in between.
  const std::uint64_t rejected = inner_->admission->rejected();
  {
    std::lock_guard lock(inner_->health_mutex);
    inner_->health.relay_admission_saturated_count = rejected;
  }
  Fields fields = Fields::object();
  fields["reason"] = "relay_admission_saturated";
  fields["count"] = rejected;
  inner_->emit->emit("admission_saturated", fields);
  emit_health();
}

void RelayClient::emit_unknown_prefix(std::string_view prefix) {
  Fields fields = Fields::object();
  // The prefix is raw bytes from the tunnel, so it is reported as hex: "GET " becomes "47455420".
  fields["prefix"] = tarnwick_core_support::hex::encode_lower(prefix);
  inner_->emit->emit("tunnel_unknown_prefix", fields);
}

asio::awaitable<void> RelayClient::health_loop(RelayClient client, std::chrono::nanoseconds interval) {
  for (;;) {
    // Sleeps first because set_state has just sent a health report when the session connected. The
    // loop has no exit of its own and runs until run aborts or drops its task.
    co_await runtime::sleep_for(interval);
    client.emit_health();
  }
}

// "tunnel_pair" goes out first, and each path then leads to one "tunnel_close": sent from here
// when no task starts, otherwise by the task's TunnelGuard.
void RelayClient::dispatch_tunnel(const std::string& tunnel_id) {
  emit_tunnel_pair(tunnel_id);
  // An early way out without the lock; the second test, under tunnels_mutex, is the one that
  // decides.
  if (!inner_->running.load(std::memory_order_acquire)) {
    emit_tunnel_close(tunnel_id);
    return;
  }
  bool started = false;
  {
    std::lock_guard lock(inner_->tunnels_mutex);
    // Pruning on each dispatch keeps the list to running tunnels plus those that finished since
    // the last one.
    inner_->tunnels.remove_if([](const runtime::TaskHandle& task) { return task.is_finished(); });
    // Shutdown clears `running` before it takes this lock, so no task starts after its drain.
    if (inner_->running.load(std::memory_order_acquire)) {
      // The tunnel's task makes its sockets on its own executor, so all of the tunnel stays where
      // it is placed.
      const runtime::Executor place = inner_->place_tunnel ? inner_->place_tunnel() : inner_->executor;
      // The guard is built here and moved into the coroutine's parameters, so it exists before the
      // body runs and reports the close even if the task is dropped before its first step.
      inner_->tunnels.push_back(runtime::spawn_task(place, run_tunnel(*this, tunnel_id, TunnelGuard(tunnel_id, *this))));
      started = true;
    }
  }
  if (!started) emit_tunnel_close(tunnel_id);
}

asio::awaitable<void> RelayClient::run(RelayClient client) {
  const RelayClientSettings& settings = client.settings();
  // Zero selects the 1 s base for the first sleep. With a sub-second fraction of 0.5 the sleeps
  // then run 1 s, 2 s, 4 s and so on up to 60 s.
  std::chrono::nanoseconds stored_delay{0};
  for (;;) {
    client.begin_listen_attempt();
    const std::string url = relay_control::relay_tunnel_url(settings.relay_base_url, relay_control::kListenPath,
                                                            settings.instance_id, settings.service_token);
    relay_websocket::ConnectOptions options;
    options.keepalive = true;
    options.anchors = client.inner_->anchors;
    // The socket lives only in this block: the listen session never sends a Close of its own.
    if (auto socket = co_await relay_websocket::connect_relay(url, settings.service_token, std::move(options))) {
      client.set_state(RelayState::Connected, "connected");
      // Owned by this attempt: dropped (and so aborted) when the attempt ends or this task is aborted.
      runtime::TaskHandle health = runtime::spawn_task(client.inner_->executor,
                                                       health_loop(client, settings.health_interval));
      // Ends when the socket yields no further payload. Payloads that announce no tunnel are
      // skipped, and dispatch_tunnel only starts a task, so a slow tunnel does not hold up the
      // next announcement.
      while (auto payload = co_await relay_websocket::next_payload(socket->second)) {
        if (auto tunnel_id = relay_control::announced_tunnel_id(*payload)) client.dispatch_tunnel(*tunnel_id);
      }
      health.abort();
    }
    // Reached after a failed connect as well as after a lost session, so both report "disconnect".
    // The exchange keeps shutdown from sending a second one for the same attempt.
    if (!client.inner_->disconnect_emitted.exchange(true, std::memory_order_acq_rel)) {
      client.set_state(RelayState::Reconnecting, "disconnect");
    }
    const auto step = backoff::next_backoff(stored_delay,
                                            wall_clock::subsecond_fraction(std::chrono::system_clock::now()));
    stored_delay = step.next_delay;
    co_await runtime::sleep_for(step.sleep);
  }
}

namespace {

// Pairs a health code with a status that is kept only for the general rejection: 503 gives
// kRelayTunnelRejected with 503, while 401 gives kServiceTokenRejected with 0 because the code
// already tells the cause.
std::pair<std::string_view, std::uint16_t> failure_code(const relay_websocket::RelayConnectError& error) {
  using relay_websocket::RelayConnectErrorKind;
  if (error.kind != RelayConnectErrorKind::HttpStatus) return {relay_health::kRelayTunnelUnreachable, 0};
  if (error.status == 401 || error.status == 403) return {relay_health::kServiceTokenRejected, 0};
  if (error.status == 404) return {relay_health::kHomeMissingMobile, 0};
  return {relay_health::kRelayTunnelRejected, error.status};
}

// Waits for at least n bytes; false when the socket ended or the deadline passed first.
asio::awaitable<bool> first_bytes(ws_buffer::WsBuffer& buffer, std::size_t n,
                                  std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) co_return co_await buffer.fill_to(n);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_at(*deadline);
  // Whichever finishes first cancels the other. Index 0 means the buffer finished before the
  // timer, and its own result is still false if the socket ended short of n bytes.
  auto outcome = co_await (buffer.fill_to(n) || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  co_return outcome.index() == 0 && std::get<0>(outcome);
}

std::optional<std::chrono::steady_clock::time_point> deadline_after(std::chrono::nanoseconds span) {
  const auto now = std::chrono::steady_clock::now();
  // Compares against the room left before the clock's maximum, so the addition below cannot
  // overflow. A span too large to represent becomes no deadline, and first_bytes then waits
  // without a timer.
  if (span > std::chrono::steady_clock::time_point::max() - now) return std::nullopt;
  return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(span);
}

}  // namespace

// The guard is never named in the body; its destructor does the work. Locals are destroyed before
// parameters, so the tunnel's sockets are gone by the time "tunnel_close" is sent.
asio::awaitable<void> RelayClient::run_tunnel(RelayClient client, std::string tunnel_id, [[maybe_unused]] TunnelGuard guard) {
  const RelayClientSettings& settings = client.settings();
  const std::string url = relay_control::relay_tunnel_url(settings.relay_base_url, "/tunnel/" + tunnel_id,
                                                          settings.instance_id, settings.service_token);
  relay_websocket::ConnectOptions options;
  options.anchors = client.inner_->anchors;
  auto socket = co_await relay_websocket::connect_relay(url, settings.service_token, std::move(options));
  // Asked before the result is examined, so a connect cut short by an abort is not recorded as a
  // relay failure. The later checks after an await serve the same end.
  if (co_await runtime::aborted()) co_return;
  if (!socket) {
    const auto [code, status] = failure_code(socket.error());
    client.record_failure(code, status);
    co_return;
  }
  // Success here means the relay accepted the WebSocket; the same tunnel can still record a
  // failure further down.
  client.record_tunnel_success();
  // Refers into socket, which therefore has to outlive each use of sink. Only the reading half is
  // moved out, into the buffer.
  relay_websocket::RelaySink& sink = socket->first;
  ws_buffer::WsBuffer buffer(std::move(socket->second));

  // Taken once the relay socket is open, so a refused tunnel still has a socket to close. On the
  // early returns below, the admission is held until close_relay finishes and is then given back
  // by its destructor.
  auto admission = admission::GlobalAdmission::acquire(client.inner_->admission);
  if (!admission) {
    client.record_admission_saturated();
    co_await relay_websocket::close_relay(sink);
    co_return;
  }
  constexpr std::size_t kPrefixSize = 4;
  const bool prefix_arrived = co_await first_bytes(buffer, kPrefixSize, deadline_after(settings.first_bytes_deadline));
  if (co_await runtime::aborted()) co_return;
  // A relay that closes early and one that stays silent past the deadline are recorded alike.
  if (!prefix_arrived) {
    client.record_failure(relay_health::kRelayTunnelUnreachable, 0);
    co_await relay_websocket::close_relay(sink);
    co_return;
  }
  // Only a copy is examined; the bytes stay buffered so that take_all can pass them on to the
  // endpoint.
  const std::string prefix(buffer.buffered().substr(0, kPrefixSize));
  constexpr unsigned char kTlsHandshakeRecord = 0x16;
  // The first byte alone decides; the other three are awaited so that an unknown prefix can be
  // reported with four bytes.
  if (static_cast<unsigned char>(prefix[0]) != kTlsHandshakeRecord) {
    client.emit_unknown_prefix(prefix);
    co_await relay_websocket::close_relay(sink);
    co_return;
  }
  admission->release();  // the gate covers only the wait for the first bytes

  auto local = co_await client.inner_->dialer->connect();
  if (co_await runtime::aborted()) co_return;
  if (!local) {
    client.record_failure(relay_health::kLocalListenerUnreachable, 0);
    co_await relay_websocket::close_relay(sink);
    co_return;
  }
  // Holds the prefix and whatever arrived behind it. It must be written before the pump starts,
  // since the pump carries only what it takes from the buffer afterwards, and the endpoint would
  // miss the start of the handshake.
  const std::string first = buffer.take_all();
  auto [ec, written] = co_await asio::async_write(*local, asio::buffer(first), asio::as_tuple(asio::use_awaitable));
  // A failed first write skips the pump and goes straight to closing both sides. The pump's
  // outcome is dropped, so neither its byte count nor its error reaches the health record.
  if (!ec && written == first.size()) (void)co_await loopback_pipe::pipe_tunnel(buffer, sink, *local);
  if (co_await runtime::aborted()) co_return;  // the loopback stream closes as it is dropped
  boost::system::error_code ignored;
  local->close(ignored);
  co_await relay_websocket::close_relay(sink);
}

// A member coroutine that uses this after its awaits, so the RelayClient it is called on must
// outlive it. The listen task is not touched here; run ends only when its own task is aborted.
asio::awaitable<void> RelayClient::shutdown() {
  auto inner = inner_;
  inner->running.store(false, std::memory_order_release);
  std::list<runtime::TaskHandle> tasks;
  {
    std::lock_guard lock(inner->tunnels_mutex);
    // Moving the handles out lets the aborts and joins below run without tunnels_mutex, which must
    // not be held across a co_await.
    tasks.swap(inner->tunnels);
  }
  // Aborting the whole list before the first join lets the tunnels wind down together instead of
  // one after another.
  for (auto& task : tasks) task.abort();
  for (auto& task : tasks) co_await task.join();
  if (!inner->disconnect_emitted.exchange(true, std::memory_order_acq_rel)) {
    set_state(RelayState::Reconnecting, "disconnect");
  }
}

}  // namespace tarnwick_core_vorn::relay_client
