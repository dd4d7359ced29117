// One HTTP/1.1 request and its reply over a byte stream that speaks the link's frames to a home,
// on stream 1 and no other: the pairing counterpart of the long-lived carrier. Reading and
// writing alternate in one task, every write, flush and read has its own deadline, the home's
// PINGs are answered, and the stream is closed before the reply is returned.
#pragma once

#include <chrono>
#include <expected>
#include <span>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "vorn_core/http.h"
#include "vorn_transport/carrier_io.h"
#include "vorn_transport/pairing.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::connection {

// Each runs from the start of its one operation; tests shorten them.
struct Deadlines {
  std::chrono::steady_clock::duration write = std::chrono::seconds(30);  // each frame's bytes, each flush
  std::chrono::steady_clock::duration read = std::chrono::seconds(60);   // each read
};

// Writes all of `bytes` within `limit`: Io (timed out) with `message` when the time runs out, Io
// (write zero) when a write takes nothing, the stream's Io error otherwise.
boost::asio::awaitable<std::expected<void, TransportError>> write_with_deadline(
    client::CarrierIo& stream, std::span<const std::byte> bytes, std::string_view message,
    std::chrono::steady_clock::duration limit = Deadlines{}.write);

// Flushes within `limit`, else Io (timed out) with `message`.
boost::asio::awaitable<std::expected<void, TransportError>> flush_with_deadline(
    client::CarrierIo& stream, std::string_view message,
    std::chrono::steady_clock::duration limit = Deadlines{}.write);

// Sends `request` as stream 1 and returns the home's parsed reply. Mux for a broken frame
// stream, a flow-control violation either way (after RESET code 2 is sent), a reset stream
// (StreamReset), a home that closed before ending the stream (Incomplete), a reply over 4 MiB
// (TooLarge) or one that does not parse; Io "PL ... timed out ..." for a missed deadline; the
// stream's Io errors. The stream is closed (TLS close_notify, then the transport's end) before a
// reply is returned and dropped on failure.
boost::asio::awaitable<std::expected<vorn_core::http::HttpResponse, TransportError>> send_framed_request(
    client::Carrier stream, pairing::PairHttpRequest request, Deadlines deadlines = {});

}  // namespace vorn_transport::connection
