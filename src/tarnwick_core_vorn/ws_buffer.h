// The receiving half of a tunnel's relay WebSocket as a byte stream: payloads are appended to
// one buffer and handed out by count.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "tarnwick_core_vorn/relay_websocket.h"

namespace tarnwick_core_vorn::ws_buffer {

class WsBuffer {
 public:
  explicit WsBuffer(relay_websocket::RelayStream stream) : stream_(std::move(stream)) {}

  // The first n (at least 1) buffered bytes, removed; none when the relay side ended first
  // (what was buffered stays).
  boost::asio::awaitable<std::optional<std::string>> read_exact(std::size_t n);
  // Everything buffered once there is at least one byte, leaving the buffer empty: read_exact(1)
  // followed by take_all, in one piece. None when the relay side ended first.
  boost::asio::awaitable<std::optional<std::string>> read_available();
  // Reads payloads until at least n bytes are buffered, removing nothing; false when the relay
  // side ended first.
  boost::asio::awaitable<bool> fill_to(std::size_t n);
  // Everything buffered, leaving the buffer empty.
  std::string take_all();
  std::string_view buffered() const { return std::string_view(buffer_).substr(offset_); }

 private:
  void append(std::string payload);

  relay_websocket::RelayStream stream_;
  // The buffered bytes are buffer_ from offset_ on. A payload that arrives while nothing is
  // buffered becomes the buffer as it is, so a pump that drains every message copies none.
  std::string buffer_;
  std::size_t offset_ = 0;
};

}  // namespace tarnwick_core_vorn::ws_buffer
