#include "tarnwick_core_vorn/loopback_pipe.h"

#include <limits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace tarnwick_core_vorn::loopback_pipe {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using tcp = asio::ip::tcp;

namespace {

bool add_bytes(std::uint64_t& total, std::uint64_t n) {
  if (total > std::numeric_limits<std::uint64_t>::max() - n) return false;
  total += n;
  return true;
}

asio::awaitable<PipeEnd> relay_to_local(ws_buffer::WsBuffer& relay_in, tcp::socket& local) {
  std::uint64_t carried = 0;
  for (;;) {
    // The first byte and the rest of the buffer, taken in one piece and written in one write:
    // the same byte stream as the byte and then the rest, without inviting a Nagle/delayed-ACK
    // stall between the two, and without copying the message.
    auto message = co_await relay_in.read_available();
    if (!message) {
      boost::system::error_code ec;
      local.shutdown(tcp::socket::shutdown_send, ec);  // the endpoint sees end of input
      if (ec) co_return PipeEnd{PipeDirection::RelayToLocal, std::unexpected(PipeError::LocalWrite)};
      co_return PipeEnd{PipeDirection::RelayToLocal, carried};
    }
    auto [ec, n] = co_await asio::async_write(local, asio::buffer(*message), asio::as_tuple(asio::use_awaitable));
    if (ec || n != message->size()) co_return PipeEnd{PipeDirection::RelayToLocal, std::unexpected(PipeError::LocalWrite)};
    if (!add_bytes(carried, message->size())) {
      co_return PipeEnd{PipeDirection::RelayToLocal, std::unexpected(PipeError::Overflow)};
    }
  }
}

asio::awaitable<PipeEnd> local_to_relay(relay_websocket::RelaySink& relay_out, tcp::socket& local) {
  std::uint64_t carried = 0;
  // Large reads keep the system calls per byte few while the endpoint streams; a short write
  // still goes out as soon as it is read.
  relay_websocket::MessageRooms rooms(kLocalMessageSize, kLocalMessagesPerRead);
  for (;;) {
    auto [ec, n] = co_await local.async_read_some(rooms.rooms(), asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::eof) co_return PipeEnd{PipeDirection::LocalToRelay, carried};
    if (ec) co_return PipeEnd{PipeDirection::LocalToRelay, std::unexpected(PipeError::LocalRead)};
    if (!co_await relay_out.send_binary_rooms(rooms, n)) {
      co_return PipeEnd{PipeDirection::LocalToRelay, std::unexpected(PipeError::RelaySend)};
    }
    if (!add_bytes(carried, n)) co_return PipeEnd{PipeDirection::LocalToRelay, std::unexpected(PipeError::Overflow)};
  }
}

}  // namespace

asio::awaitable<PipeEnd> pipe_tunnel(ws_buffer::WsBuffer& relay_in, relay_websocket::RelaySink& relay_out,
                                     tcp::socket& local) {
  auto ended = co_await (relay_to_local(relay_in, local) || local_to_relay(relay_out, local));
  co_return std::visit([](PipeEnd end) { return end; }, std::move(ended));
}

}  // namespace tarnwick_core_vorn::loopback_pipe
