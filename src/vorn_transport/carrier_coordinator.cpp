// The coordinator and the writer of one carrier. Both run on one strand, so the coordinator's
// handlers below run one at a time and need no locks; the coordinator's sources are separate
// loops on that strand (carrier read, commands, ready ids, cancels, writer notices, keepalive).
// The first loop that ends the carrier ends them all.
#include <deque>
#include <unordered_map>
#include <vector>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "vorn_core/frame.h"
#include "vorn_core/http.h"
#include "vorn_core/mux/carrier_demux.h"
#include "vorn_core/mux/windowed_upload.h"
#include "vorn_transport/diagnostics.h"
#include "vorn_transport/journal_bridge_carrier.h"

namespace vorn_transport::journal_bridge_carrier {

namespace asio = boost::asio;
namespace aq = async_queue;
namespace frame = vorn_core::frame;
namespace mux = vorn_core::mux;
using body_budget::BodyChunk;
using body_budget::BodyLease;
using Done = std::expected<void, TransportError>;

namespace {

struct WriterPacket {
  vorn_core::Bytes bytes;
  std::vector<BodyLease> leases;  // of the body bytes inside, returned once written and flushed
};
enum class WriterEvent { Written, Stopped };

// The coordinator's record of one open stream.
struct StreamState {
  StreamState(mux::WindowedUpload upload, const OpenStreamInput& input, aq::QueueRef<DeliveryEvent> deliveries)
      : upload(std::move(upload)),
        body(input.body),
        budget(input.budget),
        deliveries(std::move(deliveries)),
        declared(input.declared_length) {}
  // The destructor closes queues that others share, so a copy going away would end a stream that
  // is still open.
  StreamState(const StreamState&) = delete;
  StreamState& operator=(const StreamState&) = delete;
  // Refuses further chunks, fails waiting reservations, and ends the deliveries once taken.
  ~StreamState() {
    body->close_receiver();
    budget->close();
    deliveries->close();
  }

  mux::WindowedUpload upload;
  // In the order the bytes were fed; `pump_ready` relies on that to match leases to the bytes of a
  // frame.
  std::deque<BodyLease> leases;  // of body bytes fed to the upload, not yet handed to the writer
  aq::QueueRef<BodyChunk> body;
  body_budget::BodyBudget budget;
  aq::QueueRef<DeliveryEvent> deliveries;
  std::uint64_t declared;
  std::uint64_t received = 0;
  // True while the id is in the coordinator's `ready_queue_`. It starts true because
  // `open_stream_on_carrier` puts the id there itself.
  bool queued = true;
};

// Clears the live flag and the status's carrier when the coordinator ends, however it ends.
class CarrierLiveGuard {
 public:
  CarrierLiveGuard(std::shared_ptr<std::atomic<bool>> live, Status status, CarrierTokenRef token)
      : live_(std::move(live)), status_(std::move(status)), token_(std::move(token)) {}
  CarrierLiveGuard(CarrierLiveGuard&& other) noexcept = default;  // the moved-from guard holds nothing
  CarrierLiveGuard& operator=(CarrierLiveGuard&&) = delete;
  // True once the owner has let the carrier go (it clears the flag before stopping the tasks).
  bool released() const { return live_ && !live_->load(); }
  ~CarrierLiveGuard() {
    if (!live_) return;
    live_->store(false);
    journal_bridge::mark_carrier_dead(status_, token_);
  }

 private:
  std::shared_ptr<std::atomic<bool>> live_;
  Status status_;
  CarrierTokenRef token_;
};

void emit_violation(const frame::FrameViolation& v) {
  diagnostics::emit({diagnostics::Level::Warn,
                     "journal_bridge",
                     "framing protocol violation",
                     {{"code", "framing_protocol_violation"},
                      {"stream_id", std::to_string(v.stream_id)},
                      {"flags", std::to_string(v.flags)},
                      {"length", std::to_string(v.length)}}});
}

// Writes the sequence big-endian, lowest byte at index 7: sequence 258 gives 1 at index 6, 2 at
// index 7 and zeros before them.
frame::PingPayload ping_payload(std::uint64_t sequence) {
  frame::PingPayload payload{};
  for (int i = 7; i >= 0; --i) {
    payload[static_cast<std::size_t>(i)] = static_cast<std::byte>(sequence & 0xFF);
    sequence >>= 8;
  }
  return payload;
}

// Keeps the state that the six loops share. The handlers contain no `co_await`, so each runs to
// its end before another loop gets a turn; state can change only across the waits in the loops,
// which is why they look at `ended_` again after waking.
class Coordinator {
 public:
  struct Channels {
    aq::QueueRef<CarrierCommand> commands;
    aq::QueueRef<std::uint32_t> ready;
    aq::QueueRef<std::uint32_t> cancels;
    aq::QueueRef<WriterPacket> writer;
    aq::QueueRef<WriterEvent> notices;
  };

  Coordinator(tarnwick_core_net::runtime::Executor executor, std::shared_ptr<client::CarrierIo> io,
              std::optional<relay::RelayTerminationHandle> termination, CarrierLiveGuard guard, Channels channels,
              KeepaliveTimes keepalive)
      : executor_(std::move(executor)),
        io_(std::move(io)),
        termination_(std::move(termination)),
        guard_(std::move(guard)),
        ch_(std::move(channels)),
        keepalive_(keepalive),
        read_buffer_(kReadBuffer) {}

  ~Coordinator() {
    // The streams go first, which closes their bodies, budgets and deliveries. `guard_` is a
    // member, so the live flag falls only after this body has closed the queues.
    streams_.clear();
    ch_.commands->close_receiver();  // an Open not yet taken gives its input back
    ch_.ready->close_receiver();
    ch_.cancels->close_receiver();
    // Closed from the sending side, so the writer can still take a queued packet. With the notices
    // closed too, it stops after the next packet it flushes.
    ch_.writer->close();
    ch_.notices->close_receiver();
  }

  asio::awaitable<void> run() {
    using namespace asio::experimental::awaitable_operators;
    (void)co_await (read_loop() || command_loop() || ready_loop() || cancel_loop() || notice_loop() ||
                    keepalive_loop());
    // An end of input and the stopping command have already told the streams themselves and set no
    // failure, so neither is logged as a teardown.
    if (failure_) {
      fanout_eof();
      // Stopping the writer and the reader fails them: after a release that is the stop, no teardown.
      if (!guard_.released()) log_teardown(*failure_);
    }
  }

 private:
  // ---- sources --------------------------------------------------------------------------

  asio::awaitable<void> read_loop() {
    while (!ended_) {
      auto n = co_await io_->read(read_buffer_);
      if (ended_) break;
      if (!n) {
        // A read error is a failure and gets logged, while zero bytes below is the peer's ordinary
        // end of input.
        fail(writer_error("carrier read failed"));
      } else if (*n == 0) {
        fanout_eof();
        ended_ = true;
      } else {
        after(handle_read(*n));
      }
    }
  }

  asio::awaitable<void> command_loop() {
    while (!ended_) {
      auto command = co_await ch_.commands->pop();
      if (ended_ || !command) break;
      if (auto* open = std::get_if<OpenCommand>(&command->kind)) {
        handle_open(*open);
      } else if (auto* consume = std::get_if<ConsumeCommand>(&command->kind)) {
        after(consume_stream(consume->stream_id, consume->count));
      } else {
        // A command that is neither an open nor a consume ends the carrier without a failure.
        fanout_eof();
        ended_ = true;
      }
    }
  }

  asio::awaitable<void> ready_loop() {
    while (!ended_) {
      auto id = co_await ch_.ready->pop();
      if (ended_ || !id) break;
      Done done = receive_body(*id);
      // Takes every id already waiting before pumping once: with 1, 3 and 5 queued, three bodies
      // are received and a single pump follows. A repeated id does no harm, as its body is simply
      // empty the second time. The first failure stops the draining.
      while (done) {
        auto more = ch_.ready->try_pop();
        if (!more) break;
        done = receive_body(*more);
      }
      after(std::move(done));
    }
  }

  asio::awaitable<void> cancel_loop() {
    while (!ended_) {
      auto id = co_await ch_.cancels->pop();
      if (ended_ || !id) break;
      after(reset_active_stream(*id));
    }
  }

  asio::awaitable<void> notice_loop() {
    while (!ended_) {
      auto event = co_await ch_.notices->pop();
      if (ended_) break;
      if (!event || *event == WriterEvent::Stopped) {
        fail(writer_error("carrier writer stopped"));
        break;
      }
      // Balances the increment in `send_packet`. The check keeps the unsigned count from wrapping
      // below zero.
      if (in_flight_ > 0) --in_flight_;
      // The pump stops at `kPumpBelow` packets in flight, so this call after a flush is what gets
      // waiting streams moving again.
      after(Done{});
    }
  }

  asio::awaitable<void> keepalive_loop() {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!ended_) {
      timer.expires_after(keepalive_.interval);  // a late tick is not caught up
      co_await timer.async_wait(asio::use_awaitable);
      if (ended_) break;
      if (!handle_keepalive()) {
        fail(writer_error("carrier keepalive failed"));
        break;
      }
      after(Done{});
    }
  }

  // After every handled event: the handler's failure ends the carrier, else the ready streams
  // are pumped.
  void after(Done done) {
    if (ended_) return;
    if (!done) return fail(std::move(done.error()));
    if (Done pumped = pump_ready(); !pumped) fail(std::move(pumped.error()));
  }

  void fail(TransportError error) {
    // The first failure is kept. Errors that follow from the shutdown itself, such as a writer
    // that stops afterwards, do not replace the cause that gets logged.
    if (ended_) return;
    ended_ = true;
    failure_ = std::move(error);
  }

  // ---- handlers -------------------------------------------------------------------------

  void handle_open(OpenCommand& open) {
    auto input = open.pending.claim();
    // Nothing was left to claim, so no stream is opened. The carrier itself goes on.
    if (!input) {
      OpenReply reply = std::unexpected(body_budget::broken_pipe("carrier coordinator stopped after claiming stream"));
      open.reply.send(reply);
      return;
    }
    StreamRx rx = open_stream_on_carrier(std::move(*input));
    // Read now, because `rx` is moved into the reply before the id is needed for a reset.
    const std::uint32_t id = rx.stream_id();
    // Called directly instead of through `after`, so that the requester receives the pump's own
    // error before the carrier fails. If too many packets are in flight, this returns success and
    // the stream keeps its place in the ready queue.
    if (Done pumped = pump_ready(); !pumped) {
      OpenReply reply = std::unexpected(pumped.error());
      open.reply.send(reply);
      fail(writer_error("carrier upload pump failed"));
      return;
    }
    OpenReply reply(std::move(rx));
    // The requester has gone: the new stream is reset at once (the unsent StreamRx's own cancel
    // then finds nothing).
    if (!open.reply.send(reply)) after(reset_active_stream(id));
  }

  StreamRx open_stream_on_carrier(OpenStreamInput input) {
    const std::uint32_t id = next_stream_id_;
    // Starting from 1, the ids run 1, 3, 5 and so on.
    next_stream_id_ += 2;
    const auto head = vorn_core::http::build_request_head(input.method, input.path, input.headers,
                                                          input.declared_length);
    // Made on the plain executor, not the strand, so waking a receiver takes no turn from the
    // carrier's own work. The capacity is bounded, and `deliver_stream_event` resets a stream
    // whose queue is full.
    auto deliveries = aq::make_queue<DeliveryEvent>(io_executor(), kDeliveryQueue);
    auto state = std::make_unique<StreamState>(mux::WindowedUpload(id, head, input.declared_length), input,
                                               deliveries);
    // The demux learns of the id before the pump can send the request head, so it knows the stream
    // by the time an answer arrives.
    demux_.open_stream(id);
    streams_[id] = std::move(state);
    ready_queue_.push_back(id);
    return StreamRx(std::move(deliveries), ch_.commands, ch_.cancels, id);
  }

  // Handles one read in a fixed order: violations are logged, replies are queued, pongs are
  // matched, window grants are applied and stream events are delivered last. A returned error ends
  // the whole carrier; trouble with a single stream is settled here by a reset.
  [[nodiscard]] Done handle_read(std::size_t n) {
    auto output = demux_.feed(std::span<const std::byte>(read_buffer_.data(), n));
    if (!output) {
      if (output.error().kind == mux::MuxError::Kind::CarrierFailed) emit_violation(output.error().violation);
      return std::unexpected(transport_error::Mux{std::move(output.error())});
    }
    for (const auto& v : output->violations) emit_violation(v);
    for (auto& pong : output->pong_replies) {
      if (Done d = send_packet(std::move(pong), {}); !d) return d;
    }
    for (auto& bytes : output->frames_to_write) {
      if (Done d = send_packet(std::move(bytes), {}); !d) return d;
    }
    for (const auto& pong : output->pongs) {
      // Only the latest ping counts. If ping 3 timed out and ping 4 replaced it, a late answer to
      // 3 changes nothing.
      if (outstanding_ping_ && pong == *outstanding_ping_) {
        outstanding_ping_.reset();
        missed_ = 0;
      }
    }
    for (const auto& [id, increment] : output->window_grants) {
      auto it = streams_.find(id);
      // The stream may have closed while the grant was on its way.
      if (it == streams_.end()) continue;
      // New credit may let staged bytes go out, so the stream gets another turn at the pump. A
      // refused grant ends this stream alone.
      if (it->second->upload.grant_window(increment)) {
        queue_stream(id, *it->second);
        continue;
      }
      emit_violation({4, id, frame::flag::WINDOW});
      if (Done d = send_packet(frame::encode_reset(id, frame::kResetFlowControl), {}); !d) return d;
      demux_.remove_stream(id);
      // Delivering `Closed` also erases the stream's record, so later events from the same read
      // for this id are dropped.
      if (Done d = deliver_stream_event(id, mux::StreamEvent{mux::StreamEvent::Closed{mux::CloseReason::FlowControl}, 0});
          !d) {
        return d;
      }
    }
    for (auto& [id, event] : output->events) {
      if (Done d = deliver_stream_event(id, std::move(event)); !d) return d;
    }
    return {};
  }

  [[nodiscard]] Done deliver_stream_event(std::uint32_t id, mux::StreamEvent event) {
    auto it = streams_.find(id);
    // The answer began before the upload was finished. The receiver gets the head as an
    // `EarlyHead`, and the stream is then reset, so the rest of the body is not sent. The queued
    // head survives the reset, because closing a queue leaves its items to be taken.
    if (auto* head = std::get_if<mux::StreamEvent::Head>(&event.kind);
        head != nullptr && it != streams_.end() && !it->second->upload.ended()) {
      DeliveryEvent early(EarlyHead{head->status, head->headers});
      (void)it->second->deliveries->try_push(early);
      return reset_active_stream(id);
    }
    if (it == streams_.end()) return {};
    const bool closing = std::holds_alternative<mux::StreamEvent::Closed>(event.kind);
    DeliveryEvent delivery(std::move(event));
    // A closing event removes the record even when the queue had no room; the receiver then sees
    // the end of the deliveries. For other events, a full or abandoned queue costs this stream a
    // reset, and the strand never waits for a slow receiver.
    if (it->second->deliveries->try_push(delivery) == aq::Push::Sent || closing) {
      if (closing) streams_.erase(it);
      return {};
    }
    return reset_active_stream(id);
  }

  // May be called more than once for an id: the second call finds no record and sends no second
  // reset. Erasing the record returns the leases of body bytes that had not reached the writer and
  // closes the body queue and the budget.
  [[nodiscard]] Done reset_active_stream(std::uint32_t id) {
    auto it = streams_.find(id);
    if (it == streams_.end()) return {};
    streams_.erase(it);
    demux_.remove_stream(id);
    return send_packet(frame::encode_reset(id, frame::kResetCancel), {});
  }

  [[nodiscard]] Done receive_body(std::uint32_t id) {
    auto it = streams_.find(id);
    if (it == streams_.end()) return {};
    StreamState& state = *it->second;
    for (;;) {
      // Empties the chunk queue, and each chunk taken makes room for a sender waiting in
      // `BodyTx::send`.
      if (auto chunk = state.body->try_pop()) {
        if (auto fed = state.upload.feed_body(chunk->bytes); !fed) {
          // Returned as a failure, so a refused feed ends the carrier and not just this stream.
          return std::unexpected(body_budget::invalid_input(std::string(mux::describe(fed.error()))));
        }
        state.received += chunk->bytes.size();
        state.leases.push_back(std::move(chunk->lease));
        continue;
      }
      // The sender left early, for example after 600 of 1,000 declared bytes, so the request
      // cannot be completed. A chunk pushed since the last `try_pop` keeps `ended` false, and its
      // own id brings the stream back here.
      if (state.body->ended() && state.received < state.declared) return reset_active_stream(id);
      break;
    }
    // Queued even when no chunk came, since a body that ended at its full length may still owe its
    // END.
    queue_stream(id, state);
    return {};
  }

  [[nodiscard]] Done consume_stream(std::uint32_t id, std::uint64_t count) {
    // The demux decides when enough has been consumed to be worth a window frame; otherwise
    // nothing is sent.
    if (auto window = demux_.consume(id, count)) return send_packet(std::move(*window), {});
    return {};
  }

  void queue_stream(std::uint32_t id, StreamState& state) {
    // Keeps an id from standing in the ready queue twice, which would give its stream extra turns.
    if (state.queued) return;
    state.queued = true;
    ready_queue_.push_back(id);
  }

  [[nodiscard]] Done send_packet(vorn_core::Bytes bytes, std::vector<BodyLease> leases) {
    // `in_flight_` counts queued packets and the one being written until its notice is handled. It
    // is therefore never below the queue's length, and this limit is met before the queue itself
    // is full. On failure the leases are destroyed and their permits return.
    if (in_flight_ >= kMaxInFlight) return std::unexpected(writer_error("carrier writer queue full"));
    WriterPacket packet{std::move(bytes), std::move(leases)};
    switch (ch_.writer->try_push(packet)) {
      case aq::Push::Sent:
        ++in_flight_;
        return {};
      case aq::Push::Full:
        return std::unexpected(writer_error("carrier writer queue full"));
      case aq::Push::Closed:
        break;
    }
    return std::unexpected(writer_error("carrier writer stopped"));
  }

  // Gives the ready streams one frame per turn, in order, until `kPumpBelow` packets are in
  // flight. A stream with more to send goes to the back, so a large upload alternates with the
  // others.
  [[nodiscard]] Done pump_ready() {
    if (in_flight_ >= kPumpBelow) return {};
    if (streams_.empty()) {
      // With no streams open, the ids left here belong to removed ones.
      ready_queue_.clear();
      return {};
    }
    while (in_flight_ < kPumpBelow && !ready_queue_.empty()) {
      const std::uint32_t id = ready_queue_.front();
      ready_queue_.pop_front();
      auto it = streams_.find(id);
      // Removing a stream leaves its id in the queue, and it is skipped here.
      if (it == streams_.end()) continue;
      StreamState& state = *it->second;
      // Cleared before polling, so that the stream can be queued again below.
      state.queued = false;
      const std::uint64_t sent_before = state.upload.body_sent();
      auto polled = state.upload.poll_send();
      if (!polled) return std::unexpected(transport_error::Mux{mux::MuxError{mux::MuxError::Framing{polled.error()}}});
      // Nothing can be sent now. The stream leaves the queue until a chunk, the end of its body or
      // a window grant brings it back.
      if (!*polled) continue;
      // The growth of `body_sent` is the number of body bytes in this frame, and leases for
      // exactly that many permits must go with it. With leases of 300 and 500 and a frame of 400,
      // the first goes whole and 100 are split from the second, leaving 400 for later frames.
      std::uint64_t needed = state.upload.body_sent() - sent_before;
      std::vector<BodyLease> leases;
      while (needed > 0) {
        if (state.leases.empty()) {
          // More bytes were sent than leases are held for, so the count no longer matches and the
          // carrier is ended.
          return std::unexpected(
              transport_error::Io{IoErrorKind::InvalidData, "request body budget accounting underflow"});
        }
        BodyLease& front = state.leases.front();
        if (front.permits() <= needed) {
          needed -= front.permits();
          leases.push_back(std::move(front));
          state.leases.pop_front();
        } else {
          leases.push_back(front.split(static_cast<std::uint32_t>(needed)));
          needed = 0;
        }
      }
      if (Done d = send_packet(std::move(**polled), std::move(leases)); !d) return d;
      // With the head out and nothing staged, the END may be due, and that turn is given even
      // without send credit. A stream queued here with nothing to send drops out at its next poll,
      // so the loop still ends.
      const bool end_due = state.upload.head_complete() && state.upload.staged() == 0;
      if (!state.upload.ended() && (state.upload.send_credit() > 0 || end_due)) queue_stream(id, state);
    }
    return {};
  }

  // False when the carrier is to be declared dead.
  bool handle_keepalive() {
    const auto now = std::chrono::steady_clock::now();
    if (outstanding_ping_) {
      // The ping still has time, so no second one is sent.
      if (now < ping_deadline_) return true;
      if (missed_ < std::numeric_limits<std::uint32_t>::max()) ++missed_;
      // With a limit of 3, the third ping in a row to pass its deadline gives up the carrier.
      // Other traffic does not reset the count; a matching pong does.
      if (missed_ >= keepalive_.missed_limit) return false;
    }
    const frame::PingPayload payload = ping_payload(next_sequence_);
    if (next_sequence_ < std::numeric_limits<std::uint64_t>::max()) ++next_sequence_;
    auto encoded = frame::Frame::control_ping(payload).encode();
    // A ping that cannot be queued counts as a dead carrier as well.
    if (!encoded || !send_packet(std::move(*encoded), {})) return false;
    outstanding_ping_ = payload;
    ping_deadline_ = now + keepalive_.pong_timeout;
    return true;
  }

  void fanout_eof() {
    // The records move to a local map, so `streams_` is empty at once and a second call does
    // nothing. As the map is destroyed, each delivery queue closes behind its `CarrierGone`; a
    // receiver whose queue was full sees just the end.
    auto streams = std::exchange(streams_, {});
    for (auto& [id, state] : streams) {
      DeliveryEvent gone(CarrierGone{});
      (void)state->deliveries->try_push(gone);
    }
  }

  void log_teardown(const TransportError& error) {
    std::string code = transport_error_code(error);
    if (termination_) {
      // The relay's own reason, when it has one, replaces the code derived from the local error.
      if (auto kind = termination_->current_error()) code = std::string(relay_termination_code(*kind));
    }
    diagnostics::emit({diagnostics::Level::Warn,
                       "journal_bridge",
                       "carrier teardown",
                       {{"category", "upstream_unreachable"}, {"code", std::move(code)}}});
  }

  tarnwick_core_net::runtime::Executor io_executor() const { return executor_; }

  tarnwick_core_net::runtime::Executor executor_;
  std::shared_ptr<client::CarrierIo> io_;
  std::optional<relay::RelayTerminationHandle> termination_;
  CarrierLiveGuard guard_;
  Channels ch_;
  KeepaliveTimes keepalive_;
  mux::CarrierDemux demux_;
  std::unordered_map<std::uint32_t, std::unique_ptr<StreamState>> streams_;
  // Ids waiting for a turn at the pump; it may still hold ids of removed streams.
  std::deque<std::uint32_t> ready_queue_;
  std::uint64_t in_flight_ = 0;
  std::vector<std::byte> read_buffer_;
  std::uint32_t next_stream_id_ = 1;
  std::optional<frame::PingPayload> outstanding_ping_;
  std::chrono::steady_clock::time_point ping_deadline_;
  std::uint32_t missed_ = 0;
  std::uint64_t next_sequence_ = 1;
  // Set once and not cleared again; after that, `after` and `fail` do nothing.
  bool ended_ = false;
  std::optional<TransportError> failure_;
};

// Owns the coordinator for as long as the coroutine exists, so its destructor closes the queues
// even when the task is cancelled.
asio::awaitable<void> run_coordinator(std::unique_ptr<Coordinator> coordinator) { co_await coordinator->run(); }

// Writes and flushes one packet at a time; permits of its body bytes return only after the flush.
asio::awaitable<void> run_writer(std::shared_ptr<client::CarrierIo> io, aq::QueueRef<WriterPacket> packets,
                                 aq::QueueRef<WriterEvent> notices) {
  struct Stopped {
    aq::QueueRef<WriterPacket>& packets;
    aq::QueueRef<WriterEvent>& notices;
    // Runs on every way out, a cancelled wait included. The packet queue closes first, which
    // returns the permits of unsent packets and makes later sends fail; `Stopped` then follows any
    // `Written` still queued.
    ~Stopped() {
      packets->close_receiver();
      WriterEvent stopped = WriterEvent::Stopped;
      (void)notices->try_push(stopped);
      notices->close();
    }
  } stopped{packets, notices};

  for (;;) {
    auto packet = co_await packets->pop();
    if (!packet) co_return;
    std::span<const std::byte> rest(packet->bytes);
    while (!rest.empty()) {
      // A write may take only part: if 4 of 10 bytes go out, the next round offers the other 6.
      auto n = co_await io->write(rest);
      if (!n || *n == 0) co_return;
      rest = rest.subspan(*n);
    }
    const auto flushed = co_await io->flush();
    if (!flushed) co_return;
    // Returns the permits before the notice goes out. `rest` points into this packet, so it must
    // not be dropped earlier.
    packet.reset();
    WriterEvent written = WriterEvent::Written;
    // Fails once the coordinator has closed the notices, which ends the writer too.
    if (notices->try_push(written) != aq::Push::Sent) co_return;
  }
}

}  // namespace

std::shared_ptr<CarrierHandle> launch_carrier(const tarnwick_core_net::runtime::Executor& executor,
                                              journal_bridge::DialedCarrier carrier, Status status,
                                              KeepaliveTimes keepalive) {
  // The ready, cancel and notice queues are unbounded, so a push to them fails only when the queue
  // is closed. That matters for pushes made in destructors, which cannot wait for room.
  Coordinator::Channels channels{
      aq::make_queue<CarrierCommand>(executor, kCommandQueue),
      aq::make_queue<std::uint32_t>(executor, aq::kUnbounded),
      aq::make_queue<std::uint32_t>(executor, aq::kUnbounded),
      aq::make_queue<WriterPacket>(executor, kMaxInFlight),
      aq::make_queue<WriterEvent>(executor, aq::kUnbounded),
  };
  auto handle = std::make_shared<CarrierHandle>();
  handle->commands = channels.commands;
  handle->ready = channels.ready;
  handle->live = std::make_shared<std::atomic<bool>>(true);
  handle->token = std::make_shared<const journal_bridge::CarrierToken>();
  {
    // Before the tasks start, so that a carrier dying at once is never shown as up afterwards.
    std::lock_guard lock(status->mutex);
    status->current_carrier = handle->token;
    status->carrier_up = true;
  }

  std::shared_ptr<client::CarrierIo> io(std::move(carrier.io));
  // The guard exists before either task starts, so the status set above is cleared however the
  // coordinator ends.
  auto coordinator = std::make_unique<Coordinator>(executor, io, std::move(carrier.termination),
                                                   CarrierLiveGuard(handle->live, status, handle->token), channels,
                                                   keepalive);
  // The coordinator reads and the writer writes one TLS stream: one strand for both.
  auto strand = asio::make_strand(executor);
  auto writer = tarnwick_core_net::runtime::spawn_task(strand, run_writer(io, channels.writer, channels.notices));
  auto coordinator_task = tarnwick_core_net::runtime::spawn_task(strand, run_coordinator(std::move(coordinator)));
  std::lock_guard lock(handle->tasks_mutex);
  handle->tasks.emplace(std::move(writer), std::move(coordinator_task));
  return handle;
}

}  // namespace vorn_transport::journal_bridge_carrier
