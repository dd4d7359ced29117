// The multiplexed carrier of the journal bridge: one TLS byte stream to the home at a time,
// dialled when a request needs it, carrying every forwarded request as a stream of link frames.
// Per carrier a coordinator task owns all multiplexing state (demultiplexer, streams, send
// scheduling, keepalive) and a writer task alone writes; both run on one strand, as the TLS
// stream requires. Request tasks reach the coordinator only through queues:
//   commands (Open, Consume, Stop; 64), ready stream ids, cancelled stream ids, and per stream a
//   delivery queue (16) towards the request and a body-chunk queue (4) from it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "tarnwick_core_net/runtime.h"
#include "vorn_core/bridge.h"
#include "vorn_core/http.h"
#include "vorn_core/mux/stream_event.h"
#include "vorn_transport/async_queue.h"
#include "vorn_transport/body_budget.h"
#include "vorn_transport/journal_bridge_status.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::journal_bridge_carrier {

using journal_bridge::CarrierTokenRef;
using journal_bridge::Status;

struct KeepaliveTimes {
  std::chrono::steady_clock::duration interval = std::chrono::seconds(30);
  std::chrono::steady_clock::duration pong_timeout = std::chrono::seconds(10);
  std::uint32_t missed_limit = 3;
};

inline constexpr std::uint64_t kMaxInFlight = 256;  // packets queued to the writer, not yet written
inline constexpr std::uint64_t kPumpBelow = 224;    // uploads leave 32 places for control frames
inline constexpr std::size_t kCommandQueue = 64;
inline constexpr std::size_t kDeliveryQueue = 16;
inline constexpr std::size_t kReadBuffer = 65'536;

// A response head that came before the request's END: the stream is already reset.
struct EarlyHead {
  std::uint16_t status = 0;
  vorn_core::http::Headers headers;
};
// The carrier ended while the stream was open.
struct CarrierGone {};

using DeliveryEvent = std::variant<vorn_core::mux::StreamEvent, EarlyHead, CarrierGone>;

// Everything the coordinator needs to create a stream.
struct OpenStreamInput {
  std::string method;
  std::string path;
  vorn_core::bridge::Headers headers;
  async_queue::QueueRef<body_budget::BodyChunk> body;
  body_budget::BodyBudget budget;
  std::uint64_t declared_length = 0;
};

// The input of an Open command, with the way back to the requester: an Open dropped before the
// coordinator claimed it returns the input through `reclaim`.
class PendingOpen {
 public:
  PendingOpen(async_queue::OneShotSender<OpenStreamInput> reclaim, OpenStreamInput input)
      : reclaim_(std::move(reclaim)), input_(std::move(input)) {}
  PendingOpen(PendingOpen&& other) noexcept
      : reclaim_(std::move(other.reclaim_)), input_(std::exchange(other.input_, std::nullopt)) {}
  PendingOpen& operator=(PendingOpen&&) = delete;
  ~PendingOpen();
  // Takes the input out; the requester then learns it will not come back.
  std::optional<OpenStreamInput> claim();

 private:
  async_queue::OneShotSender<OpenStreamInput> reclaim_;
  std::optional<OpenStreamInput> input_;
};

struct CarrierCommand;

// The request's end of a stream.
class StreamRx {
 public:
  StreamRx(async_queue::QueueRef<DeliveryEvent> deliveries, async_queue::QueueRef<CarrierCommand> commands,
           async_queue::QueueRef<std::uint32_t> cancels, std::uint32_t stream_id)
      : deliveries_(std::move(deliveries)),
        commands_(std::move(commands)),
        cancels_(std::move(cancels)),
        stream_id_(stream_id) {}
  StreamRx(StreamRx&& other) noexcept;
  StreamRx& operator=(StreamRx&&) = delete;
  StreamRx(const StreamRx&) = delete;
  ~StreamRx();

  std::uint32_t stream_id() const { return stream_id_; }
  std::optional<std::uint16_t> early_status() const { return early_status_; }

  bool ready() const { return deliveries_->ready(); }
  // Completes when `recv` would not wait; takes nothing, so it may lose a race harmlessly.
  boost::asio::awaitable<void> wait_ready();
  // The next delivery (an EarlyHead comes as a Head), or none at the end. Returns the credit of
  // a Body to the carrier as it is taken.
  boost::asio::awaitable<std::optional<DeliveryEvent>> recv();
  // Ends the stream from this side; the home gets RESET 5 unless the stream had already gone.
  void cancel();

 private:
  async_queue::QueueRef<DeliveryEvent> deliveries_;
  async_queue::QueueRef<CarrierCommand> commands_;
  async_queue::QueueRef<std::uint32_t> cancels_;
  std::uint32_t stream_id_;
  std::optional<std::uint16_t> early_status_;
  bool done_ = false;
};

using OpenReply = std::expected<StreamRx, TransportError>;

struct OpenCommand {
  PendingOpen pending;
  async_queue::OneShotSender<OpenReply> reply;
};
struct ConsumeCommand {
  std::uint32_t stream_id;
  std::uint64_t count;
};
struct StopCommand {};

struct CarrierCommand {
  std::variant<OpenCommand, ConsumeCommand, StopCommand> kind;
};

// One carrier as the requests see it. The task handles are only for `MuxCarrier::shutdown`.
struct CarrierHandle {
  async_queue::QueueRef<CarrierCommand> commands;
  async_queue::QueueRef<std::uint32_t> ready;
  std::shared_ptr<std::atomic<bool>> live;
  CarrierTokenRef token;
  std::mutex tasks_mutex;
  std::optional<std::pair<tarnwick_core_net::runtime::TaskHandle, tarnwick_core_net::runtime::TaskHandle>>
      tasks;  // writer, coordinator
};

struct OpenedStream {
  StreamRx rx;
  body_budget::BodyTx tx;
};

class MuxCarrier {
 public:
  MuxCarrier(tarnwick_core_net::runtime::Executor executor, std::shared_ptr<journal_bridge::CarrierOpener> opener,
             Status status, KeepaliveTimes keepalive = {});

  // Opens one stream for a request, dialling a carrier when none is live; retries once on a new
  // carrier when the coordinator went away before taking the request.
  boost::asio::awaitable<std::expected<OpenedStream, TransportError>> open_stream(
      std::string method, std::string path, const vorn_core::bridge::Headers& headers,
      std::uint64_t declared_length);

  // Takes the carrier out for good and waits until its tasks have ended.
  boost::asio::awaitable<void> shutdown();

 private:
  boost::asio::awaitable<std::expected<std::shared_ptr<CarrierHandle>, TransportError>> ensure_carrier();
  boost::asio::awaitable<void> retire(const std::shared_ptr<CarrierHandle>& handle);

  tarnwick_core_net::runtime::Executor executor_;
  KeepaliveTimes keepalive_;
  std::shared_ptr<journal_bridge::CarrierOpener> opener_;
  Status status_;
  tarnwick_core_net::runtime::AsyncLock lock_;
  std::shared_ptr<CarrierHandle> current_;  // under lock_
  bool shut_down_ = false;                  // under lock_
};

// Starts the coordinator and writer of a dialled carrier (on one strand) and records it in the
// status as the current carrier.
std::shared_ptr<CarrierHandle> launch_carrier(const tarnwick_core_net::runtime::Executor& executor,
                                              journal_bridge::DialedCarrier carrier, Status status,
                                              KeepaliveTimes keepalive);

// The coordinator's failure texts: I/O errors of the broken-pipe kind.
TransportError writer_error(std::string message);

}  // namespace vorn_transport::journal_bridge_carrier
