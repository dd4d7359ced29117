// Runs a coroutine of the transport to completion on a fresh single-threaded io_context.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace vorn_transport_test {

template <class T>
T run_async(boost::asio::awaitable<T> body) {
  boost::asio::io_context io;
  auto result = boost::asio::co_spawn(io, std::move(body), boost::asio::use_future);
  io.run();
  return result.get();
}

}  // namespace vorn_transport_test
