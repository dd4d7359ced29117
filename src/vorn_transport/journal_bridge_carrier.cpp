/*
 * Gives each forwarded request a stream on one shared carrier. `open_stream` gets a live carrier
 * from `ensure_carrier`, which dials when there is none, and queues an Open command whose
 * PendingOpen hands the input back if nobody claims it; that return path is what lets the request
 * move to a second carrier. The resulting StreamRx then pulls deliveries, returns their credit as
 * commands and cancels the stream if it is dropped early. `current_` and `shut_down_` are touched
 * only under `lock_`, held through a dial as well, so concurrent requests share one carrier.
 */
#include "vorn_transport/journal_bridge_carrier.h"

#include <boost/asio/this_coro.hpp>

namespace vorn_transport::journal_bridge_carrier {

namespace asio = boost::asio;
namespace aq = async_queue;
using body_budget::broken_pipe;

TransportError writer_error(std::string message) { return broken_pipe(std::move(message)); }

namespace {

TransportError stopped_after_claim_error() { return broken_pipe("carrier coordinator stopped after claiming stream"); }

}  // namespace

// ---- PendingOpen ----------------------------------------------------------------------------

PendingOpen::~PendingOpen() {
  // Empty after a claim or a move, so just the last owner of an unclaimed input sends it back.
  if (reclaim_.valid() && input_) reclaim_.send(*input_);
}

std::optional<OpenStreamInput> PendingOpen::claim() {
  std::optional<OpenStreamInput> input = std::exchange(input_, std::nullopt);
  reclaim_ = aq::OneShotSender<OpenStreamInput>();  // the requester sees the reclaim end without it
  return input;
}

// ---- StreamRx -------------------------------------------------------------------------------

StreamRx::StreamRx(StreamRx&& other) noexcept
    : deliveries_(std::move(other.deliveries_)),
      commands_(std::move(other.commands_)),
      cancels_(std::move(other.cancels_)),
      stream_id_(other.stream_id_),
      early_status_(other.early_status_),
      done_(std::exchange(other.done_, true)) {}

StreamRx::~StreamRx() {
  cancel();
  if (deliveries_) deliveries_->close_receiver();
}

void StreamRx::cancel() {
  if (done_) return;
  done_ = true;
  if (cancels_) {
    std::uint32_t id = stream_id_;
    (void)cancels_->try_push(id);
  }
}

asio::awaitable<void> StreamRx::wait_ready() { co_await deliveries_->wait_ready(); }

asio::awaitable<std::optional<DeliveryEvent>> StreamRx::recv() {
  auto event = co_await deliveries_->pop();
  if (!event) {
    done_ = true;
    co_return std::nullopt;
  }
  if (std::holds_alternative<EarlyHead>(*event)) {
    EarlyHead& early = std::get<EarlyHead>(*event);
    // The stream is already reset, so `done_` keeps a later `cancel` silent; the kept status lets
    // the caller tell this head from an ordinary one.
    done_ = true;
    early_status_ = early.status;
    co_return DeliveryEvent(vorn_core::mux::StreamEvent{
        vorn_core::mux::StreamEvent::Head{early.status, std::move(early.headers)}, 0});
  }
  if (std::holds_alternative<CarrierGone>(*event)) {
    done_ = true;
    co_return event;
  }
  const auto& stream_event = std::get<vorn_core::mux::StreamEvent>(*event);
  if (std::holds_alternative<vorn_core::mux::StreamEvent::Closed>(stream_event.kind)) {
    done_ = true;
  } else if (stream_event.credit > 0) {
    // Credit goes back only when the request takes the event, so a slow local client holds the
    // home back: a Body with credit 4096 becomes a Consume of 4096.
    CarrierCommand consume{ConsumeCommand{stream_id_, stream_event.credit}};
    (void)co_await commands_->push(consume);
  }
  co_return event;
}

// ---- MuxCarrier -----------------------------------------------------------------------------

MuxCarrier::MuxCarrier(tarnwick_core_net::runtime::Executor executor,
                       std::shared_ptr<journal_bridge::CarrierOpener> opener, Status status,
                       KeepaliveTimes keepalive)
    : executor_(std::move(executor)),
      keepalive_(keepalive),
      opener_(std::move(opener)),
      status_(std::move(status)),
      lock_(executor_) {}

asio::awaitable<std::expected<std::shared_ptr<CarrierHandle>, TransportError>> MuxCarrier::ensure_carrier() {
  auto guard = co_await lock_.acquire();
  // Checked under the lock, so a request that waited there while `shutdown` held it dials no new
  // carrier.
  if (shut_down_) co_return std::unexpected(broken_pipe("carrier coordinator stopped"));
  if (current_ && current_->live->load()) co_return current_;
  if (current_) journal_bridge::mark_carrier_dead(status_, current_->token);
  auto dialled = co_await opener_->dial_carrier();
  if (!dialled) co_return std::unexpected(dialled.error());
  current_ = launch_carrier(executor_, std::move(*dialled), status_, keepalive_);
  co_return current_;
}

asio::awaitable<void> MuxCarrier::retire(const std::shared_ptr<CarrierHandle>& handle) {
  auto guard = co_await lock_.acquire();
  // Two requests may fail on carrier 1; if the first has already replaced it with carrier 2, the
  // second finds a different handle and leaves it alone.
  if (current_ == handle) {
    current_.reset();
    journal_bridge::mark_carrier_dead(status_, handle->token);
  }
}

asio::awaitable<std::expected<OpenedStream, TransportError>> MuxCarrier::open_stream(
    std::string method, std::string path, const vorn_core::bridge::Headers& headers, std::uint64_t declared_length) {
  auto proxied = opener_->proxy_headers(headers);
  if (!proxied) co_return std::unexpected(proxied.error());

  const auto& ex = executor_;
  // Made once for both attempts: the input that comes back carries this same queue and budget,
  // which BodyTx uses in the end.
  auto chunks = aq::make_queue<body_budget::BodyChunk>(ex, body_budget::kBodyChunkQueue);
  auto budget = body_budget::new_budget(ex);
  std::optional<OpenStreamInput> input(
      OpenStreamInput{std::move(method), std::move(path), std::move(*proxied), chunks, budget, declared_length});

  for (int attempt = 0; attempt < 2; ++attempt) {
    auto handle = co_await ensure_carrier();
    if (!handle) co_return std::unexpected(handle.error());

    auto [reclaim_tx, reclaim_rx] = aq::one_shot<OpenStreamInput>(ex);
    auto [reply_tx, reply_rx] = aq::one_shot<OpenReply>(ex);
    CarrierCommand open{OpenCommand{PendingOpen(std::move(reclaim_tx), std::move(*input)), std::move(reply_tx)}};
    input.reset();

    const aq::Push pushed = co_await (*handle)->commands->push(open);
    if (pushed != aq::Push::Sent) {
      auto& pending = std::get<OpenCommand>(open.kind).pending;
      input = pending.claim();
      if (!input) co_return std::unexpected(stopped_after_claim_error());
    } else {
      auto reply = co_await reply_rx.recv();
      if (reply) {
        if (!*reply) co_return std::unexpected(reply->error());
        const std::uint32_t id = (*reply)->stream_id();
        co_return OpenedStream{std::move(**reply), body_budget::BodyTx(budget, (*handle)->ready, chunks, id)};
      }
      // No reply means the command was dropped. Getting the input back proves it was unclaimed, so
      // a retry cannot send the request twice; without it the stream may exist, and the request
      // fails.
      input = co_await reclaim_rx.recv();
      if (!input) co_return std::unexpected(stopped_after_claim_error());
    }
    // Otherwise the next pass could get this handle again while its `live` flag is still true.
    co_await retire(*handle);
  }
  co_return std::unexpected(broken_pipe("carrier coordinator stopped"));
}

asio::awaitable<void> MuxCarrier::shutdown() {
  std::shared_ptr<CarrierHandle> handle;
  {
    // Released before the joins below, so requests waiting for it learn of the stop at once.
    auto guard = co_await lock_.acquire();
    shut_down_ = true;
    handle = std::exchange(current_, nullptr);
  }
  if (!handle) co_return;
  handle->live->store(false);
  journal_bridge::mark_carrier_dead(status_, handle->token);
  CarrierCommand stop{StopCommand{}};
  (void)co_await handle->commands->push(stop);
  std::optional<std::pair<tarnwick_core_net::runtime::TaskHandle, tarnwick_core_net::runtime::TaskHandle>> tasks;
  {
    std::lock_guard lock(handle->tasks_mutex);
    tasks = std::exchange(handle->tasks, std::nullopt);
  }
  if (!tasks) co_return;
  // Both are aborted before either is joined, so neither is left to run on while the other is
  // awaited.
  tasks->first.abort();
  tasks->second.abort();
  co_await tasks->first.join();
  co_await tasks->second.join();
}

}  // namespace vorn_transport::journal_bridge_carrier
