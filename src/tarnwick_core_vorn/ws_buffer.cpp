#include "tarnwick_core_vorn/ws_buffer.h"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarnwick_core_vorn::ws_buffer {

namespace asio = boost::asio;

void WsBuffer::append(std::string payload) {
  if (buffered().empty()) {
    buffer_ = std::move(payload);
    offset_ = 0;
    return;
  }
  buffer_.erase(0, offset_);
  offset_ = 0;
  buffer_ += payload;
}

asio::awaitable<bool> WsBuffer::fill_to(std::size_t n) {
  while (buffered().size() < n) {
    auto payload = co_await relay_websocket::next_payload(stream_);
    if (!payload) co_return false;
    if (payload->empty()) {
      // An empty message adds nothing; let other tasks of this strand run before reading on.
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      continue;
    }
    append(std::move(*payload));
  }
  co_return true;
}

asio::awaitable<std::optional<std::string>> WsBuffer::read_exact(std::size_t n) {
  if (!co_await fill_to(n)) co_return std::nullopt;
  std::string head(buffered().substr(0, n));
  offset_ += n;
  co_return head;
}

asio::awaitable<std::optional<std::string>> WsBuffer::read_available() {
  if (!co_await fill_to(1)) co_return std::nullopt;
  // Named before it is returned: GCC 12 let `co_return take_all();` (a call converted to the
  // optional) hang the pump.
  std::string all = take_all();
  co_return all;
}

std::string WsBuffer::take_all() {
  std::string all;
  if (offset_ == 0) {
    all.swap(buffer_);
  } else {
    all = buffered();
    buffer_.clear();
    offset_ = 0;
  }
  return all;
}

}  // namespace tarnwick_core_vorn::ws_buffer
