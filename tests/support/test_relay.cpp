#include "support/test_relay.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/core.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace tarnwick_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using WsStream = websocket::stream<beast::tcp_stream>;

namespace {

constexpr auto kOpWait = std::chrono::seconds(10);

class BeastPeer final : public RelayPeer, public std::enable_shared_from_this<BeastPeer> {
 public:
  BeastPeer(asio::io_context& io, RelayRequest request, std::unique_ptr<WsStream> ws)
      : io_(io), request_(std::move(request)), ws_(std::move(ws)) {}

  const RelayRequest& request() const override { return request_; }

  void start_reading() { asio::co_spawn(io_, read_loop(shared_from_this()), asio::detached); }

  void send_text(const std::string& text) override { run([this, text]() -> asio::awaitable<void> {
    ws_->text(true);
    co_await ws_->async_write(asio::buffer(text), asio::as_tuple(asio::use_awaitable));
  }); }

  void send_binary(const std::string& bytes) override { run([this, bytes]() -> asio::awaitable<void> {
    ws_->binary(true);
    co_await ws_->async_write(asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
  }); }

  void send_pings(int count) override { run([this, count]() -> asio::awaitable<void> {
    for (int i = 0; i < count; ++i) {
      auto [ec] = co_await ws_->async_ping(websocket::ping_data("p"), asio::as_tuple(asio::use_awaitable));
      if (ec) break;
    }
  }); }

  // Starts the closing handshake without waiting for the home's answering Close, which the
  // home only sends on tunnels.
  void close() override {
    asio::co_spawn(io_, [self = shared_from_this()]() -> asio::awaitable<void> {
      co_await self->ws_->async_close(websocket::close_code::normal, asio::as_tuple(asio::use_awaitable));
    }, asio::detached);
  }

  void drop() override { run([this]() -> asio::awaitable<void> {
    beast::get_lowest_layer(*ws_).close();
    co_return;
  }); }

  std::optional<RelayMessage> read(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !inbox_.empty(); })) return std::nullopt;
    RelayMessage m = std::move(inbox_.front());
    if (!m.closed) inbox_.pop_front();  // the end stays visible to later reads
    return m;
  }

 private:
  // Runs one operation on the relay's thread and waits for it; operations never overlap
  // because the test drives them one at a time.
  template <class F>
  void run(F f) {
    auto self = shared_from_this();
    auto done = asio::co_spawn(io_, [self, f]() -> asio::awaitable<void> { co_await f(); }, asio::use_future);
    done.wait_for(kOpWait);
  }

  static asio::awaitable<void> read_loop(std::shared_ptr<BeastPeer> self) {
    for (;;) {
      beast::flat_buffer buffer;
      auto [ec, n] = co_await self->ws_->async_read(buffer, asio::as_tuple(asio::use_awaitable));
      std::lock_guard lock(self->mutex_);
      if (ec) {
        self->inbox_.push_back(RelayMessage{true, false, {}});
        self->changed_.notify_all();
        co_return;
      }
      self->inbox_.push_back(RelayMessage{false, self->ws_->got_binary(), beast::buffers_to_string(buffer.data())});
      self->changed_.notify_all();
    }
  }

  asio::io_context& io_;
  RelayRequest request_;
  std::unique_ptr<WsStream> ws_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<RelayMessage> inbox_;
};

}  // namespace

struct TestRelay::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::optional<int> listen_refusal;
  std::map<std::string, int> tunnel_refusals;
  std::map<std::string, bool> hanging;
  std::vector<std::shared_ptr<BeastPeer>> listens;
  std::multimap<std::string, std::shared_ptr<BeastPeer>> tunnels;
  std::vector<RelayRequest> requests;
  std::vector<std::unique_ptr<beast::tcp_stream>> hung;

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    auto stream = std::make_unique<beast::tcp_stream>(std::move(socket));
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    auto [ec, n] = co_await http::async_read(*stream, buffer, req, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    RelayRequest recorded;
    recorded.target = std::string(req.target());
    for (const auto& field : req) recorded.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    const std::string path = recorded.target.substr(0, recorded.target.find('?'));
    const bool listen = path == "/session/listen";
    const std::string tunnel_id = path.starts_with("/tunnel/") ? path.substr(8) : std::string();
    std::optional<int> refusal;
    bool hang = false;
    {
      std::lock_guard lock(mutex);
      requests.push_back(recorded);
      if (listen) refusal = listen_refusal;
      if (auto it = tunnel_refusals.find(tunnel_id); !listen && it != tunnel_refusals.end()) refusal = it->second;
      hang = !listen && hanging.contains(tunnel_id);
      changed.notify_all();
    }
    if (hang) {
      std::lock_guard lock(mutex);
      hung.push_back(std::move(stream));
      co_return;
    }
    if (!websocket::is_upgrade(req) || (!listen && tunnel_id.empty())) refusal = refusal.value_or(400);
    if (refusal) {
      http::response<http::string_body> res{static_cast<http::status>(*refusal), req.version()};
      res.set(http::field::content_type, "text/plain");
      res.body() = "refused";
      res.prepare_payload();
      res.keep_alive(false);
      co_await http::async_write(*stream, res, asio::as_tuple(asio::use_awaitable));
      stream->socket().shutdown(tcp::socket::shutdown_send, ec);
      co_return;
    }
    auto ws = std::make_unique<WsStream>(std::move(*stream));
    auto [accept_ec] = co_await ws->async_accept(req, asio::as_tuple(asio::use_awaitable));
    if (accept_ec) co_return;
    auto peer = std::make_shared<BeastPeer>(io, std::move(recorded), std::move(ws));
    {
      std::lock_guard lock(mutex);
      if (listen) listens.push_back(peer);
      else tunnels.emplace(tunnel_id, peer);
      changed.notify_all();
    }
    peer->start_reading();
  }
};

TestRelay::TestRelay() : impl_(std::make_unique<Impl>()) {
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

TestRelay::~TestRelay() {
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t TestRelay::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string TestRelay::base_url() const { return fmt::format("http://127.0.0.1:{}", port()); }

void TestRelay::refuse_listen(int status) {
  std::lock_guard lock(impl_->mutex);
  impl_->listen_refusal = status;
}

void TestRelay::refuse_tunnel(const std::string& id, int status) {
  std::lock_guard lock(impl_->mutex);
  impl_->tunnel_refusals[id] = status;
}

void TestRelay::hang_tunnel(const std::string& id) {
  std::lock_guard lock(impl_->mutex);
  impl_->hanging[id] = true;
}

std::shared_ptr<RelayPeer> TestRelay::wait_listen(std::size_t index, std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->listens.size() > index; })) return nullptr;
  return impl_->listens[index];
}

std::shared_ptr<RelayPeer> TestRelay::wait_tunnel(const std::string& id, std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->tunnels.contains(id); })) return nullptr;
  return impl_->tunnels.find(id)->second;
}

std::vector<RelayRequest> TestRelay::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

bool TestRelay::wait_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

}  // namespace tarnwick_test
