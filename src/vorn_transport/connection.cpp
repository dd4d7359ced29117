/*
 * Carries one request to the home and collects its reply, in a loop that first sends and then
 * reads. The upload turns the head and body into frames as far as the home's credit goes; the
 * receiver turns incoming bytes into window grants, pongs, frames to send and finally the
 * response. Grants read in one turn are what let the next turn send more body, so the two halves
 * must keep alternating. Errors from either side end the loop and travel up as a TransportError.
 */
#include "vorn_transport/connection.h"

#include <algorithm>
#include <vector>

#include "tarnwick_core_net/runtime.h"
#include "vorn_core/frame.h"
#include "vorn_core/mux/response_assembler.h"
#include "vorn_core/mux/windowed_upload.h"

namespace vorn_transport::connection {

namespace asio = boost::asio;
namespace net = tarnwick_core_net;
using vorn_core::Bytes;
using vorn_core::mux::MuxError;

namespace {

// The upload, the receiver and the flow-control reset must all name the same stream.
constexpr std::uint32_t kStreamId = 1;
constexpr std::size_t kReadBuffer = 65'536;

// Each step has its own text, so a timeout tells which operation was stuck.
constexpr std::string_view kWriteRequestFrame = "PL write timed out sending request frame";
constexpr std::string_view kFlushRequestFrames = "PL write timed out flushing request frames";
constexpr std::string_view kWritePong = "PL write timed out sending pong";
constexpr std::string_view kWriteOriginated = "PL write timed out sending originated frame";
constexpr std::string_view kFlushOriginated = "PL write timed out flushing originated frames";
constexpr std::string_view kWriteReset = "PL write timed out sending flow-control reset";
constexpr std::string_view kFlushReset = "PL write timed out flushing flow-control reset";
constexpr std::string_view kRead = "PL read timed out awaiting response or window grant";

using Done = std::expected<void, TransportError>;

TransportError timed_out(std::string_view message) {
  return transport_error::Io{IoErrorKind::TimedOut, std::string(message)};
}

TransportError mux(MuxError error) { return transport_error::Mux{std::move(error)}; }

// A stream may take only part of the bytes, so the rest is offered again until none is left. The
// caller's deadline covers the whole loop: a peer that takes a few bytes at a time does not win
// fresh time with each write. Empty input succeeds without touching the stream.
asio::awaitable<Done> write_all(client::CarrierIo& stream, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    auto n = co_await stream.write(bytes);
    if (!n) co_return std::unexpected(n.error());
    // Zero progress has to be an error, since the loop would otherwise offer the same bytes again.
    if (*n == 0) co_return std::unexpected(transport_error::Io{IoErrorKind::WriteZero, "write accepted no bytes"});
    bytes = bytes.subspan(*n);
  }
  co_return Done();
}

asio::awaitable<Done> flush_once(client::CarrierIo& stream) {
  auto done = co_await stream.flush();
  if (!done) co_return std::unexpected(done.error());
  co_return Done();
}

// One exchange's state; the functions below are its steps.
struct Exchange {
  // Borrowed, like the body below: send_framed_request keeps both the carrier and the request in
  // its own coroutine frame, and they must outlive the exchange.
  client::CarrierIo& stream;
  Deadlines deadlines;
  vorn_core::mux::WindowedUpload upload;
  vorn_core::mux::ResponseAssembler receiver{kStreamId};
  std::span<const std::byte> body;
  // Bytes before this position have been handed to the upload; it grows only after a feed
  // succeeds.
  std::size_t body_position = 0;

  asio::awaitable<Done> write(std::span<const std::byte> bytes, std::string_view message) {
    co_return co_await write_with_deadline(stream, bytes, message, deadlines.write);
  }
  asio::awaitable<Done> flush(std::string_view message) {
    co_return co_await flush_with_deadline(stream, message, deadlines.write);
  }

  // Hands the upload what body it can take and writes every frame it will give now.
  asio::awaitable<Done> send_what_credit_allows() {
    bool wrote = false;
    for (;;) {
      const std::size_t left = body.size() - body_position;
      if (left > 0 && upload.body_capacity() > 0) {
        // With 100,000 bytes left and a capacity of 65,536, this turn feeds 65,536 and the other
        // 34,464 wait. The capacity is read again on each turn, because sending a frame may change
        // it.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(upload.body_capacity(), left));
        if (auto fed = upload.feed_body(body.subspan(body_position, n)); !fed) {
          co_return std::unexpected(
              transport_error::Io{IoErrorKind::InvalidInput, std::string(vorn_core::mux::describe(fed.error()))});
        }
        body_position += n;
      }
      auto frame = upload.poll_send();
      if (!frame) co_return std::unexpected(mux(MuxError{MuxError::Framing{frame.error()}}));
      // No frame does not mean that the body is finished; the upload may be waiting for credit,
      // which only a later read can bring.
      if (!*frame) break;
      if (auto w = co_await write(**frame, kWriteRequestFrame); !w) co_return w;
      wrote = true;
    }
    // One flush serves all frames of this round, and a round that wrote nothing skips it.
    if (wrote) co_return co_await flush(kFlushRequestFrames);
    co_return Done();
  }

  // Acts on one feed's output in the order that keeps the home's flow control honest.
  asio::awaitable<Done> act_on(vorn_core::mux::AssemblerOutput out) {
    // Grants are applied before anything is written. A refused one sends the reset and ends the
    // exchange, leaving the pongs and other frames of this feed unsent.
    for (const std::uint32_t increment : out.window_increments) {
      if (upload.grant_window(increment)) continue;
      const Bytes reset = vorn_core::frame::encode_reset(kStreamId, vorn_core::frame::kResetFlowControl);
      if (auto w = co_await write(reset, kWriteReset); !w) co_return w;
      if (auto f = co_await flush(kFlushReset); !f) co_return f;
      co_return std::unexpected(mux(MuxError{MuxError::ProtocolViolation{}}));
    }
    bool wrote = false;
    for (const Bytes& pong : out.pong_replies) {
      if (auto w = co_await write(pong, kWritePong); !w) co_return w;
      wrote = true;
    }
    for (const Bytes& frame : out.frames_to_write) {
      if (auto w = co_await write(frame, kWriteOriginated); !w) co_return w;
      wrote = true;
    }
    if (wrote) {
      if (auto f = co_await flush(kFlushOriginated); !f) co_return f;
    }
    // Reported last, so that pongs and frames that came with the failure have been written and
    // flushed first.
    if (out.failure) co_return std::unexpected(mux(*out.failure));
    co_return Done();
  }

  // Sends and reads until the reply has ended or the home closed.
  asio::awaitable<Done> run() {
    std::vector<std::byte> buffer(kReadBuffer);
    for (;;) {
      if (auto sent = co_await send_what_credit_allows(); !sent) co_return sent;
      if (receiver.ended()) co_return Done();
      // The result has two layers: the outer one is empty when the deadline passed, the inner one
      // holds the stream's own error or byte count.
      auto read = co_await net::runtime::within(deadlines.read, stream.read(buffer));
      if (!read) co_return std::unexpected(timed_out(kRead));
      if (!*read) co_return std::unexpected(read->error());
      // A closed stream is no error at this point; into_response judges afterwards whether the
      // reply was complete.
      if (**read == 0) co_return Done();
      auto out = receiver.feed(std::span(buffer).first(**read));
      if (!out) co_return std::unexpected(mux(out.error()));
      if (auto acted = co_await act_on(std::move(*out)); !acted) co_return acted;
      // The end of the reply finishes the exchange even when part of the request body is still
      // unsent.
      if (receiver.ended()) co_return Done();
    }
  }
};

}  // namespace

asio::awaitable<Done> write_with_deadline(client::CarrierIo& stream, std::span<const std::byte> bytes,
                                          std::string_view message, std::chrono::steady_clock::duration limit) {
  // The outer layer tells whether time ran out; the inner result, success or stream error, is
  // passed on unchanged.
  auto done = co_await net::runtime::within(limit, write_all(stream, bytes));
  if (!done) co_return std::unexpected(timed_out(message));
  co_return std::move(*done);
}

asio::awaitable<Done> flush_with_deadline(client::CarrierIo& stream, std::string_view message,
                                          std::chrono::steady_clock::duration limit) {
  auto done = co_await net::runtime::within(limit, flush_once(stream));
  if (!done) co_return std::unexpected(timed_out(message));
  co_return std::move(*done);
}

asio::awaitable<std::expected<vorn_core::http::HttpResponse, TransportError>> send_framed_request(
    client::Carrier stream, pairing::PairHttpRequest request, Deadlines deadlines) {
  const Bytes head =
      vorn_core::http::build_request_head(request.method, request.target, request.headers, request.body.size());
  // The upload is told the full body size at the start, matching the length given to the head,
  // while the body itself is fed in pieces.
  Exchange exchange{*stream, deadlines, vorn_core::mux::WindowedUpload(kStreamId, head, request.body.size()),
                    vorn_core::mux::ResponseAssembler(kStreamId), request.body};
  // Failure returns without a shutdown; the carrier is destroyed with this coroutine's frame.
  if (auto ran = co_await exchange.run(); !ran) co_return std::unexpected(ran.error());
  // The close is bounded too, so a peer that stops reading cannot hold the reply back; how it
  // went does not matter any more.
  (void)co_await net::runtime::within(deadlines.write, stream->shutdown());
  auto response = std::move(exchange.receiver).into_response();
  if (!response) co_return std::unexpected(mux(response.error()));
  co_return std::move(*response);
}

}  // namespace vorn_transport::connection
