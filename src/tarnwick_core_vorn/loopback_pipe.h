// The tunnel pump: copies bytes between the relay WebSocket and the local link endpoint until
// either direction ends.
#pragma once

#include <cstdint>
#include <expected>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tarnwick_core_vorn/relay_websocket.h"
#include "tarnwick_core_vorn/ws_buffer.h"

namespace tarnwick_core_vorn::loopback_pipe {

// The largest Binary message the pump sends, and how many one local read may fill.
inline constexpr std::size_t kLocalMessageSize = 64 * 1024;
inline constexpr std::size_t kLocalMessagesPerRead = 4;

enum class PipeError { RelaySend, LocalRead, LocalWrite, Overflow };
enum class PipeDirection { RelayToLocal, LocalToRelay };

struct PipeEnd {
  PipeDirection direction;
  std::expected<std::uint64_t, PipeError> outcome;  // bytes carried, or why the direction failed
};

// Runs both directions on the calling task and returns as soon as one ends; the other is
// abandoned where it stands. Relay messages are written to `local` one by one, each in one
// write. Every local read (up to 256 KiB, landing straight in the frames it will be sent in)
// becomes Binary messages of 64 KiB, the last one shorter, written together.
boost::asio::awaitable<PipeEnd> pipe_tunnel(ws_buffer::WsBuffer& relay_in, relay_websocket::RelaySink& relay_out,
                                            boost::asio::ip::tcp::socket& local);

}  // namespace tarnwick_core_vorn::loopback_pipe
