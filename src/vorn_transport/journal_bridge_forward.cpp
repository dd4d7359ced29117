#include "vorn_transport/journal_bridge_forward.h"

#include <algorithm>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "tarnwick_core_net/runtime.h"
#include "vorn_core/bridge_rewrite.h"
#include "vorn_core/http.h"
#include "vorn_transport/diagnostics.h"

namespace vorn_transport::journal_bridge {

namespace asio = boost::asio;
namespace mux = vorn_core::mux;
using asio::ip::tcp;
using body_budget::BodyReservation;
using body_budget::BodyTx;
using journal_bridge_carrier::CarrierGone;
using journal_bridge_carrier::DeliveryEvent;
using journal_bridge_carrier::StreamRx;

namespace {

constexpr std::uint64_t kBodyReadChunk = 4'096;

void log_upstream_open_error(const TransportError& error) {
  const bool not_paired = std::holds_alternative<transport_error::NotPaired>(error);
  diagnostics::emit({diagnostics::Level::Warn,
                     "journal_bridge",
                     "upstream open failed",
                     {{"category", not_paired ? "upstream_credential" : "upstream_unreachable"},
                      {"code", transport_error_code(error)}}});
}

void log_upstream_io_failure() {
  diagnostics::emit({diagnostics::Level::Warn,
                     "journal_bridge",
                     "upstream response failed",
                     {{"category", "upstream_unreachable"}, {"code", "io"}}});
}

void log_upstream_credential(std::uint16_t status) {
  diagnostics::emit({diagnostics::Level::Warn,
                     "journal_bridge",
                     "upstream refused the credential",
                     {{"category", "upstream_credential"}, {"status", std::to_string(status)}}});
}

// The request body on its way from the local connection to the stream.
class LocalBodyUpload {
 public:
  LocalBodyUpload(BodyTx sender, std::string prefix, std::uint64_t declared) : declared_(declared) {
    if (prefix.size() > declared) prefix.resize(static_cast<std::size_t>(declared));
    prefix_ = std::move(prefix);
    if (declared > 0) sender_.emplace(std::move(sender));
  }

  bool finished() const { return !sender_; }
  // Ends the body: the carrier sends END when every declared byte came, else resets the stream.
  void stop() { sender_.reset(); }

  std::optional<BodyTx> sender_;
  std::string prefix_;
  std::uint64_t sent_ = 0;
  std::size_t prefix_used_ = 0;
  std::uint64_t declared_;
};

enum class BodyStep { Progress, Complete, EndedEarly, ReadFailed, SendFailed, Delivery, Stopped };

struct StepOutcome {
  BodyStep step;
  std::optional<TransportError> error;
};

// The reservation for the next chunk and, when it comes from the socket, the socket readable.
// Neither takes anything that losing a race would lose: a dropped reservation returns its permits.
// (Optional only because a racing group needs a default value.)
asio::awaitable<std::optional<std::expected<BodyReservation, TransportError>>> body_ready(
    tcp::socket& socket, body_budget::BodyBudget budget, std::uint64_t length, bool from_socket) {
  auto reservation = co_await body_budget::reserve(budget, length);
  if (reservation && from_socket) {
    (void)co_await socket.async_wait(tcp::socket::wait_read, asio::as_tuple(asio::use_awaitable));
  }
  co_return std::move(reservation);
}

// One step while the body is sent: the first of shutdown, a delivery, one body chunk.
asio::awaitable<StepOutcome> pump_request_body(tcp::socket& socket, LocalBodyUpload& upload, StreamRx& rx,
                                               ShutdownSignal& shutdown) {
  using namespace asio::experimental::awaitable_operators;
  if (shutdown.is_set()) co_return StepOutcome{BodyStep::Stopped, {}};
  if (upload.finished() || upload.sent_ >= upload.declared_) {
    upload.stop();
    co_return StepOutcome{BodyStep::Complete, {}};
  }
  const std::uint64_t remaining = upload.declared_ - upload.sent_;
  const bool from_prefix = upload.prefix_used_ < upload.prefix_.size();
  const std::uint64_t limit =
      std::min<std::uint64_t>(remaining, from_prefix ? upload.prefix_.size() - upload.prefix_used_ : kBodyReadChunk);

  // One flat group of three (nested `||` groups do not pass a cancellation on to their own
  // operations, so the inner pair would never end).
  const auto ex = co_await asio::this_coro::executor;
  auto [order, shutdown_failure, ready_failure, body_failure, ready_reservation] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(ex, shutdown.wait(), asio::deferred), asio::co_spawn(ex, rx.wait_ready(), asio::deferred),
          asio::co_spawn(ex, body_ready(socket, upload.sender_->budget(), limit, !from_prefix), asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  // Each operation hands back what it let out: the losers' cancellations go, anything else ends
  // the connection's task (and the process) with its text.
  tarnwick_core_net::runtime::rethrow_failure({shutdown_failure, ready_failure, body_failure});
  if (order[0] == 0) co_return StepOutcome{BodyStep::Stopped, {}};
  if (order[0] == 1) co_return StepOutcome{BodyStep::Delivery, {}};
  if (!ready_reservation) co_return StepOutcome{BodyStep::Stopped, {}};
  auto& reservation = *ready_reservation;
  if (!reservation) co_return StepOutcome{BodyStep::SendFailed, reservation.error()};

  vorn_core::Bytes bytes;
  if (from_prefix) {
    const auto* begin = reinterpret_cast<const std::byte*>(upload.prefix_.data()) + upload.prefix_used_;
    bytes.assign(begin, begin + limit);
  } else {
    bytes.resize(static_cast<std::size_t>(limit));
    auto [ec, n] =
        co_await socket.async_read_some(asio::buffer(bytes.data(), bytes.size()), asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::eof || (!ec && n == 0)) {
      upload.stop();
      co_return StepOutcome{BodyStep::EndedEarly, {}};
    }
    if (ec) co_return StepOutcome{BodyStep::ReadFailed, {}};
    bytes.resize(n);
  }
  const std::size_t n = bytes.size();
  auto sent = co_await unless_shutdown(shutdown, upload.sender_->send(std::move(*reservation), std::move(bytes)));
  if (!sent) co_return StepOutcome{BodyStep::Stopped, {}};
  if (!*sent) co_return StepOutcome{BodyStep::SendFailed, sent->error()};
  upload.sent_ += n;
  if (from_prefix) upload.prefix_used_ += n;
  if (upload.sent_ >= upload.declared_) {
    upload.stop();
    co_return StepOutcome{BodyStep::Complete, {}};
  }
  co_return StepOutcome{BodyStep::Progress, {}};
}

class ResponseForwarder {
 public:
  ResponseForwarder(tcp::socket& socket, const BridgeRuntime& runtime, ShutdownSignal& shutdown, bool head_request,
                    bool stream_mode)
      : socket_(socket), runtime_(runtime), shutdown_(shutdown), head_request_(head_request), stream_mode_(stream_mode) {}

  asio::awaitable<void> run(ReadRequest request, vorn_core::bridge::Headers headers) {
    // GCC 12 mishandles declarations in conditions and co_await inside conditions in coroutines:
    // results are taken into locals first.
    if (shutdown_.is_set()) co_return;
    const auto& head = request.head;
    auto opened = co_await unless_shutdown(
        shutdown_, runtime_.carrier->open_stream(head.method, head.target, headers, request.content_length));
    if (!opened) co_return;
    if (!*opened) {
      log_upstream_open_error(opened->error());
      co_await write_local_response(socket_, shutdown_, 502, "text/plain", "journal unreachable");
      co_return;
    }
    StreamRx rx(std::move((*opened)->rx));
    LocalBodyUpload upload(std::move((*opened)->tx), std::move(request.body_prefix), request.content_length);
    opened.reset();

    for (;;) {
      if (!upload.finished()) {
        const StepOutcome step = co_await pump_request_body(socket_, upload, rx, shutdown_);
        if (step.step == BodyStep::Stopped) {
          upload.stop();
          rx.cancel();
          co_return;
        }
        if (step.step == BodyStep::Progress || step.step == BodyStep::Complete) continue;
        if (step.step == BodyStep::EndedEarly) {
          rx.cancel();
          co_await write_local_response(socket_, shutdown_, 400, "text/plain", "bad request");
          co_return;
        }
        if (step.step == BodyStep::ReadFailed) {
          rx.cancel();
          co_return;
        }
        if (step.step == BodyStep::SendFailed) {
          log_upstream_open_error(*step.error);
          upload.stop();
          continue;
        }
      } else if (!rx.ready()) {
        const bool delivered = co_await unless_shutdown(shutdown_, rx.wait_ready());
        if (!delivered) {
          rx.cancel();
          co_return;
        }
      }

      std::optional<DeliveryEvent> delivery = co_await rx.recv();
      bool go_on = false;
      if (delivery && std::holds_alternative<mux::StreamEvent>(*delivery)) {
        auto& event = std::get<mux::StreamEvent>(*delivery);
        if (std::holds_alternative<mux::StreamEvent::Head>(event.kind)) {
          go_on = co_await handle_head(std::get<mux::StreamEvent::Head>(event.kind), rx, upload);
          if (!go_on) co_return;
          continue;
        }
        if (std::holds_alternative<mux::StreamEvent::Body>(event.kind)) {
          go_on = co_await handle_body(std::get<mux::StreamEvent::Body>(event.kind).data, rx);
          if (!go_on) co_return;
          continue;
        }
      }
      // Closed, the carrier gone, or the end of deliveries. Only a home's END after a whole
      // answer is a finish; everything else leaves the answer's end unseen.
      bool finished = false;
      if (delivery && std::holds_alternative<mux::StreamEvent>(*delivery)) {
        const auto* closed = std::get_if<mux::StreamEvent::Closed>(&std::get<mux::StreamEvent>(*delivery).kind);
        finished = closed != nullptr && closed->reason == mux::CloseReason::Finished;
      }
      co_await finish(upload, finished);
      co_return;
    }
  }

 private:
  // False when the forwarder is done.
  asio::awaitable<bool> handle_head(mux::StreamEvent::Head& head, StreamRx& rx, LocalBodyUpload& upload) {
    // The bridge never invites an interim answer (it refuses Expect), and a status outside the
    // defined classes means nothing to pass on: either is a malformed head. Written out, it would
    // turn what follows, a second head included, into the body of an answer the client trusts.
    if (!vorn_core::http::is_final_status(head.status)) {
      upload.stop();
      rx.cancel();
      log_upstream_io_failure();
      co_await write_local_response(socket_, shutdown_, 502, "text/plain", "journal unreachable");
      co_return false;
    }
    if (head.status == 401 || head.status == 403) log_upstream_credential(head.status);
    if (rx.early_status()) {
      upload.stop();
      if (head.status >= 200 && head.status <= 299) {
        log_upstream_io_failure();
        co_await write_local_response(socket_, shutdown_, 502, "text/plain", "journal unreachable");
        co_return false;
      }
      const std::uint64_t length = head_request_ ? upstream_content_length(head.headers).value_or(0) : 0;
      co_await write(response_head_bytes(head.status, rewritten(head.headers), length));
      close_sending();
      co_return false;
    }
    // A HEAD answer, a 204 and a 304 carry no body whatever the home's head says or the home
    // sends after it. Any other body is whole at its declared length, or when the home finishes.
    bodyless_ = head_request_ || head.status == 204 || head.status == 304;
    if (!bodyless_) due_ = vorn_core::http::framed_length(head.headers);
    if (stream_mode_) {
      std::optional<std::uint64_t> length;
      if (head_request_) length = upstream_content_length(head.headers).value_or(0);
      const bool written = co_await write(response_head_bytes(head.status, rewritten(head.headers), length));
      if (!written) {
        rx.cancel();
        co_return false;
      }
      head_written_ = true;
      co_return true;
    }
    kept_head_ = std::move(head);
    co_return true;
  }

  asio::awaitable<bool> handle_body(const vorn_core::Bytes& data, StreamRx& rx) {
    if (bodyless_) co_return true;
    if (stream_mode_) {
      if (data.empty()) co_return true;
      received_ += data.size();
      const bool written = co_await write(vorn_core::as_text(data));
      if (!written) {
        rx.cancel();
        co_return false;
      }
      co_return true;
    }
    if (collected_.size() + data.size() > runtime_.max_collected_body) {
      // Held whole in memory: past the cap the response is given up instead of growing on.
      rx.cancel();
      log_upstream_io_failure();
      co_await write_local_response(socket_, shutdown_, 502, "text/plain", "journal unreachable");
      co_return false;
    }
    collected_.append(vorn_core::as_text(data));
    received_ += data.size();
    co_return true;
  }

  // `finished`: the home ended the stream after a whole answer.
  asio::awaitable<void> finish(LocalBodyUpload& upload, bool finished) {
    upload.stop();
    // A body that reached its declared length is whole, also when the home's stream then ended
    // otherwise (bytes past the length, a late reset).
    const bool cut = !bodyless_ && !finished && !(due_ && received_ >= *due_);
    if (stream_mode_ && head_written_) {
      end_answer(cut);
      co_return;
    }
    if (!stream_mode_ && kept_head_) {
      // Cut short, the head still declares the whole length when there is one, so the client
      // sees the bytes missing; the reset says so in every case.
      std::optional<std::uint64_t> length = collected_.size();
      if (head_request_) length = upstream_content_length(kept_head_->headers).value_or(0);
      else if (cut) length = due_;
      const bool head_written =
          co_await write(response_head_bytes(kept_head_->status, rewritten(kept_head_->headers), length));
      if (!head_written) co_return;
      if (!bodyless_) {
        const bool body_written = co_await write(collected_);
        if (!body_written) co_return;
      }
      end_answer(cut);
      co_return;
    }
    log_upstream_io_failure();
    co_await write_local_response(socket_, shutdown_, 502, "text/plain", "journal unreachable");
  }

  vorn_core::http::Headers rewritten(const vorn_core::http::Headers& headers) const {
    return vorn_core::bridge::response_headers(headers, runtime_.upstream_origins, runtime_.local_origin,
                                               runtime_.settings);
  }

  // False on a write error or when the bridge stops first.
  asio::awaitable<bool> write(std::string_view bytes) {
    auto written = co_await unless_shutdown(
        shutdown_,
        asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()), asio::as_tuple(asio::use_awaitable)));
    co_return written.has_value() && !std::get<0>(*written);
  }

  void close_sending() {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
  }

  // A complete answer ends with the connection's orderly close. One whose end the bridge did not
  // see (cut short, the home's stream reset, the carrier gone) ends with a reset instead: a
  // streamed answer has no length the client could check, and an orderly close would read as its
  // end.
  void end_answer(bool cut) {
    if (!cut) return close_sending();
    boost::system::error_code ignored;
    socket_.set_option(tcp::socket::linger(true, 0), ignored);
    socket_.close(ignored);
  }

  tcp::socket& socket_;
  const BridgeRuntime& runtime_;
  ShutdownSignal& shutdown_;
  bool head_request_;
  bool stream_mode_;
  bool head_written_ = false;
  bool bodyless_ = false;  // HEAD, 204 or 304: nothing of the home's body is passed on
  std::optional<mux::StreamEvent::Head> kept_head_;
  std::optional<std::uint64_t> due_;  // the body length the journal declared, when it has a body
  std::uint64_t received_ = 0;        // body bytes the journal sent
  std::string collected_;
};

}  // namespace

std::optional<std::uint64_t> upstream_content_length(const vorn_core::http::Headers& headers) {
  return vorn_core::http::declared_length(headers).value_or(std::nullopt);
}

std::string response_head_bytes(std::uint16_t status, const vorn_core::http::Headers& headers,
                                std::optional<std::uint64_t> content_length) {
  std::string out = fmt::format("HTTP/1.1 {} {}\r\n", status, reason_phrase(status));
  for (const auto& [name, value] : headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (content_length) out += fmt::format("content-length: {}\r\n", *content_length);
  out += "connection: close\r\n\r\n";
  return out;
}

asio::awaitable<void> forward_request(tcp::socket& socket, ReadRequest request, vorn_core::bridge::Headers headers,
                                      bool stream_mode, const BridgeRuntime& runtime, ShutdownSignal& shutdown) {
  ResponseForwarder forwarder(socket, runtime, shutdown, request.head.method == "HEAD", stream_mode);
  co_await forwarder.run(std::move(request), std::move(headers));
}

}  // namespace vorn_transport::journal_bridge
