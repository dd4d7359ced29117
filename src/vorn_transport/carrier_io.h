// The byte stream a carrier runs over: TLS to the home, over TCP on the LAN or over the relay's
// WebSocket. A carrier is held by exactly one owner and may move between threads; at most one
// read and one write are in flight at once, from tasks on one strand (all an Asio SSL stream
// allows).
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <span>

#include <boost/asio/awaitable.hpp>

#include "vorn_transport/transport_error.h"

namespace vorn_transport::client {

using IoResult = std::expected<std::size_t, transport_error::Io>;
using IoDone = std::expected<void, transport_error::Io>;

class CarrierIo {
 public:
  virtual ~CarrierIo() = default;
  // Some bytes into `buffer`; 0 at the end of the stream (or for an empty buffer).
  virtual boost::asio::awaitable<IoResult> read(std::span<std::byte> buffer) = 0;
  // Writes some of `bytes` and says how many were taken.
  virtual boost::asio::awaitable<IoResult> write(std::span<const std::byte> bytes) = 0;
  // Sends whatever this stream holds back.
  virtual boost::asio::awaitable<IoDone> flush() = 0;
  // Ends the sending direction (TLS close_notify, then the transport's own end).
  virtual boost::asio::awaitable<IoDone> shutdown() = 0;
  // Writes some of the buffers in order and says how many bytes were taken.
  virtual boost::asio::awaitable<IoResult> write_vectored(std::span<const std::span<const std::byte>> buffers) = 0;
  // Whether write_vectored gathers several buffers in one go (else it writes the first non-empty).
  virtual bool is_write_vectored() const = 0;
};

using Carrier = std::unique_ptr<CarrierIo>;

}  // namespace vorn_transport::client
