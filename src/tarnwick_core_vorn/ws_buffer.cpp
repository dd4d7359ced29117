#include "tarnwick_core_vorn/ws_buffer.h"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarnwick_core_vorn::ws_buffer {

namespace asio = boost::asio;

asio::awaitable<bool> WsBuffer::fill_to(std::size_t n) {
  while (buffer_.size() < n) {
    auto payload = co_await relay_websocket::next_payload(stream_);
    if (!payload) co_return false;
    if (payload->empty()) {
      // An empty message adds nothing; let other tasks of this strand run before reading on.
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      continue;
    }
    buffer_.append(*payload);
  }
  co_return true;
}

asio::awaitable<std::optional<std::string>> WsBuffer::read_exact(std::size_t n) {
  if (!co_await fill_to(n)) co_return std::nullopt;
  std::string head = buffer_.substr(0, n);
  buffer_.erase(0, n);
  co_return head;
}

std::string WsBuffer::take_all() {
  std::string all;
  all.swap(buffer_);
  return all;
}

}  // namespace tarnwick_core_vorn::ws_buffer
