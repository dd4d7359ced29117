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
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/this_coro.hpp>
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
namespace ssl = asio::ssl;
using WsStream = websocket::stream<beast::tcp_stream>;

namespace {

// Bounds how long a test waits for one peer operation; the operation itself is not cancelled when
// the time is up.
constexpr auto kOpWait = std::chrono::seconds(10);

// One upgraded WebSocket. `read_loop` fills `inbox_` on the relay's thread and `read` empties it
// on the test's. It must be owned by a shared_ptr, because its coroutines keep it alive through
// shared_from_this.
class BeastPeer final : public RelayPeer, public std::enable_shared_from_this<BeastPeer> {
 public:
  BeastPeer(asio::io_context& io, RelayRequest request, std::unique_ptr<WsStream> ws)
      : io_(io), request_(std::move(request)), ws_(std::move(ws)) {}

  const RelayRequest& request() const override { return request_; }

  // Separate from the constructor, since shared_from_this works only once a shared_ptr owns the
  // object.
  void start_reading() { asio::co_spawn(io_, read_loop(shared_from_this()), asio::detached); }

  // The lambda holds its own copy of the text, which therefore outlives the caller's string if
  // `run` stops waiting. as_tuple returns errors instead of throwing them, and the result is
  // dropped, so sending to a closed peer fails silently.
  void send_text(const std::string& text) override { run([this, text]() -> asio::awaitable<void> {
    ws_->text(true);
    co_await ws_->async_write(asio::buffer(text), asio::as_tuple(asio::use_awaitable));
  }); }

  void send_binary(const std::string& bytes) override { run([this, bytes]() -> asio::awaitable<void> {
    ws_->binary(true);
    co_await ws_->async_write(asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
  }); }

  // Each ping is awaited before the next, and the first error ends the series.
  void send_pings(int count) override { run([this, count]() -> asio::awaitable<void> {
    for (int i = 0; i < count; ++i) {
      auto [ec] = co_await ws_->async_ping(websocket::ping_data("p"), asio::as_tuple(asio::use_awaitable));
      if (ec) break;
    }
  }); }

  // Starts the closing handshake without waiting for the home's answering Close, which the
  // home only sends on tunnels.
  void close() override { close_with(1000); }

  // Without a code the Close frame has an empty payload. The coroutine is detached and holds
  // `self`, so the call returns at once and the peer lives until the close is finished.
  void close_with(std::optional<std::uint16_t> code) override {
    const websocket::close_reason reason = code ? websocket::close_reason(*code) : websocket::close_reason();
    asio::co_spawn(io_, [self = shared_from_this(), reason]() -> asio::awaitable<void> {
      co_await self->ws_->async_close(reason, asio::as_tuple(asio::use_awaitable));
    }, asio::detached);
  }

  void drop() override { run([this]() -> asio::awaitable<void> {
    // Closes the TCP socket beneath the WebSocket, so the other side sees the connection end
    // without a Close frame.
    beast::get_lowest_layer(*ws_).close();
    co_return;
  }); }

  std::optional<RelayMessage> read(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    // Messages already queued are returned at once, in order of arrival; nullopt means that none
    // came in time.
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
    // Keeps the peer alive even if the wait below gives up first. Don't call this from the relay's
    // own thread: that thread would block waiting for work only it can do.
    auto self = shared_from_this();
    auto done = asio::co_spawn(io_, [self, f]() -> asio::awaitable<void> { co_await f(); }, asio::use_future);
    done.wait_for(kOpWait);
  }

  // Static with the pointer as a parameter, so the coroutine frame itself owns the peer for as
  // long as it reads.
  static asio::awaitable<void> read_loop(std::shared_ptr<BeastPeer> self) {
    for (;;) {
      // async_read appends to its buffer, so a new one per message keeps messages apart.
      beast::flat_buffer buffer;
      auto [ec, n] = co_await self->ws_->async_read(buffer, asio::as_tuple(asio::use_awaitable));
      // Taken only after the await, so the mutex is never held while the coroutine is suspended.
      std::lock_guard lock(self->mutex_);
      // A clean close and a broken connection look the same to the test: one final message with
      // `closed` set.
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

// Control paths get scripted raw bytes and are never upgraded; dial paths become WebSockets unless
// refused.
bool is_control_path(const std::string& path) { return path == "/enroll/device" || path == "/token/refresh"; }
bool is_dial_path(const std::string& path) { return path == "/session/dial" || path == "/session/pair-dial"; }

// WebSocket Binary messages to the TCP connection and back, until either side ends.
asio::awaitable<void> pipe_dial(std::shared_ptr<WsStream> ws, std::shared_ptr<tcp::socket> local) {
  // Both lambdas capture nothing and take their streams as parameters. Parameters are copied into
  // the coroutine frame, whereas captures would die with the lambda while the detached coroutine
  // still runs.
  auto ws_to_local = [](std::shared_ptr<WsStream> ws, std::shared_ptr<tcp::socket> local) -> asio::awaitable<void> {
    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, n] = co_await ws->async_read(buffer, asio::as_tuple(asio::use_awaitable));
      if (ec) break;
      auto [wec, w] = co_await asio::async_write(*local, buffer.data(), asio::as_tuple(asio::use_awaitable));
      // Empties the buffer, so that the next message is not sent with this one in front.
      buffer.consume(n);
      if (wec) break;
    }
    boost::system::error_code ignored;
    // Only the sending half is shut: the local server sees the end of input but can still answer
    // through the other direction.
    local->shutdown(tcp::socket::shutdown_send, ignored);
  };
  auto local_to_ws = [](std::shared_ptr<WsStream> ws, std::shared_ptr<tcp::socket> local) -> asio::awaitable<void> {
    // Each read of up to 64 KiB becomes one Binary message, so message boundaries follow the TCP
    // reads, not the local server's writes.
    std::vector<char> buffer(64 * 1024);
    ws->binary(true);
    for (;;) {
      auto [ec, n] = co_await local->async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
      if (ec) break;
      auto [wec, w] = co_await ws->async_write(asio::buffer(buffer.data(), n), asio::as_tuple(asio::use_awaitable));
      if (wec) break;
    }
    (void)co_await ws->async_close(websocket::close_code::normal, asio::as_tuple(asio::use_awaitable));
  };
  const auto ex = co_await asio::this_coro::executor;
  // One direction runs detached and the other is awaited here. Their shared pointers keep both
  // streams open until the slower direction ends.
  asio::co_spawn(ex, ws_to_local(ws, local), asio::detached);
  co_await local_to_ws(ws, local);
}

}  // namespace

// Builds the whole response as one chunk, with "X" as a fixed reason phrase. The length counts
// bytes: status 200 with body "{}" gives "HTTP/1.1 200 X" and content-length 2.
ControlReply json_reply(int status, const std::string& body) {
  return ControlReply{{fmt::format("HTTP/1.1 {} X\r\ncontent-type: application/json\r\ncontent-length: {}\r\n\r\n{}",
                                   status, body.size(), body)}};
}

// State shared by the relay's thread and the test's. `io` is declared first so that it outlives
// the acceptors and connections held in the members below.
struct TestRelay::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::optional<int> listen_refusal;
  // Keyed by tunnel id, as is `hanging`; an id without an entry is served normally.
  std::map<std::string, int> tunnel_refusals;
  std::map<std::string, bool> hanging;
  std::vector<std::shared_ptr<BeastPeer>> listens;
  std::multimap<std::string, std::shared_ptr<BeastPeer>> tunnels;
  std::vector<RelayRequest> requests;
  // Connections left unanswered on purpose. Keeping them here holds their sockets open, since a
  // destroyed stream would show the client an end.
  std::vector<std::unique_ptr<beast::tcp_stream>> hung;
  std::map<std::string, ControlReply> control_scripts;
  std::vector<std::string> control_log;
  DialBehaviour dial;
  // Counts towards `dial.refuse_first`; `set_dial` starts it again from zero.
  std::size_t dials_refused = 0;
  std::vector<std::shared_ptr<BeastPeer>> dials;
  // Empty, like `tls_acceptor`, unless the relay was built with a TLS identity.
  std::optional<ssl::context> tls_context;
  std::optional<tcp::acceptor> tls_acceptor;

  // Reads one request head; the head's bytes, the bytes read past it, and the parsed request.
  template <class Stream>
  asio::awaitable<std::optional<std::pair<std::string, http::request<http::string_body>>>> read_head(Stream& stream,
                                                                                                      std::string& raw) {
    // May read beyond the blank line; `n` counts only up to its end. If 100 bytes arrive and the
    // head takes 90, `head` gets those 90 and `raw` keeps the 10 that begin the body.
    auto [ec, n] = co_await asio::async_read_until(stream, asio::dynamic_buffer(raw), "\r\n\r\n",
                                                   asio::as_tuple(asio::use_awaitable));
    if (ec) co_return std::nullopt;
    std::string head = raw.substr(0, n);
    raw.erase(0, n);
    http::request_parser<http::string_body> parser;
    parser.skip(true);  // the body, if any, is read by the control endpoint itself
    boost::system::error_code parse_ec;
    parser.put(asio::buffer(head), parse_ec);
    if (parse_ec || !parser.is_header_done()) co_return std::nullopt;
    co_return std::pair{std::move(head), parser.release()};
  }

  // Reads the body announced by content-length, records the request and writes the script.
  template <class Stream>
  asio::awaitable<void> serve_control(Stream& stream, std::string head, const http::request<http::string_body>& req,
                                      std::string rest, const std::string& path) {
    // A request without content-length counts as having no body. With a length of 20 and 5 bytes
    // already in `rest`, exactly 15 more are read; if the client stops early, nothing is recorded
    // or answered.
    std::size_t length = 0;
    if (auto it = req.find(http::field::content_length); it != req.end()) length = std::stoul(std::string(it->value()));
    if (rest.size() < length) {
      std::string more(length - rest.size(), '\0');
      auto [ec, n] = co_await asio::async_read(stream, asio::buffer(more), asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      rest += more;
    }
    // The answer for a path without a script.
    ControlReply reply = ControlReply{{"HTTP/1.1 404 Not Found\r\ncontent-length: 0\r\n\r\n"}};
    {
      std::lock_guard lock(mutex);
      control_log.push_back(head + rest.substr(0, length));
      // Copied, not taken: the same script answers every later request on the path, and the slow
      // writes below run without the mutex.
      if (auto it = control_scripts.find(path); it != control_scripts.end()) reply = it->second;
      changed.notify_all();
    }
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (std::size_t i = 0; i < reply.chunks.size(); ++i) {
      // Pauses fall between chunks, not before the first: three chunks with a 50 ms pause wait
      // twice.
      if (i > 0 && reply.pause.count() > 0) {
        timer.expires_after(reply.pause);
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
      }
      auto [ec, n] = co_await asio::async_write(stream, asio::buffer(reply.chunks[i]), asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
    }
    if (!reply.close_after) {
      char byte;  // hold the connection until the client goes
      (void)co_await stream.async_read_some(asio::buffer(&byte, 1), asio::as_tuple(asio::use_awaitable));
    }
    // Closing without a TLS close_notify: the client must take the end of the stream as the end.
    close_transport(stream);
  }

  // Overloaded so that `serve_control` can end a plain or a TLS stream with the same call.
  static void close_transport(beast::tcp_stream& stream) { stream.close(); }
  static void close_transport(ssl::stream<tcp::socket>& stream) {
    boost::system::error_code ignored;
    stream.next_layer().close(ignored);
  }

  asio::awaitable<void> tls_accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await tls_acceptor->async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(io, serve_tls(std::move(socket)), asio::detached);
    }
  }

  // Serves a single request and treats every path as a control path, so over TLS an unscripted one
  // gets the 404 and nothing is upgraded. The query is cut off for the lookup but stays in the
  // logged head.
  asio::awaitable<void> serve_tls(tcp::socket socket) {
    ssl::stream<tcp::socket> stream(std::move(socket), *tls_context);
    auto [ec] = co_await stream.async_handshake(ssl::stream_base::server, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    std::string raw;
    auto request = co_await read_head(stream, raw);
    if (!request) co_return;
    const std::string target(request->second.target());
    co_await serve_control(stream, std::move(request->first), request->second, std::move(raw),
                           target.substr(0, target.find('?')));
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }

  // Decides what becomes of one plain connection. Control paths branch off first; other requests
  // are recorded, then hung, refused, piped or upgraded, in that order of precedence.
  asio::awaitable<void> serve(tcp::socket socket) {
    // Held by pointer so that a hanging connection can be moved into `hung` and outlive this
    // coroutine.
    auto stream = std::make_unique<beast::tcp_stream>(std::move(socket));
    std::string raw;
    auto request = co_await read_head(*stream, raw);
    if (!request) co_return;
    http::request<http::string_body> req = std::move(request->second);
    {
      const std::string target(req.target());
      const std::string path = target.substr(0, target.find('?'));
      // These requests go to `control_log` alone: `requests` and `wait_requests` do not see them.
      if (is_control_path(path)) {
        co_await serve_control(*stream, std::move(request->first), req, std::move(raw), path);
        co_return;
      }
    }
    RelayRequest recorded;
    recorded.target = std::string(req.target());
    for (const auto& field : req) recorded.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    const std::string path = recorded.target.substr(0, recorded.target.find('?'));
    const bool listen = path == "/session/listen";
    const bool dialled = is_dial_path(path);
    // The prefix "/tunnel/" is 8 characters long, so "/tunnel/abc" gives "abc". Other paths give
    // an empty id.
    const std::string tunnel_id = path.starts_with("/tunnel/") ? path.substr(8) : std::string();
    std::optional<int> refusal;
    bool hang = false;
    DialBehaviour dial_behaviour;
    {
      std::lock_guard lock(mutex);
      requests.push_back(recorded);
      // A snapshot: a later `set_dial` does not change how this connection is handled.
      dial_behaviour = dial;
      if (listen) refusal = listen_refusal;
      // A `refuse_first` of 0 refuses every dial while a status is set; with 2, the first two are
      // refused and the third goes through.
      if (dialled && dial.refuse_status != 0 && (dial.refuse_first == 0 || dials_refused < dial.refuse_first)) {
        refusal = dial.refuse_status;
        ++dials_refused;
      }
      if (auto it = tunnel_refusals.find(tunnel_id); !listen && it != tunnel_refusals.end()) refusal = it->second;
      hang = !listen && hanging.contains(tunnel_id);
      changed.notify_all();
    }
    // Checked before the refusal, so a tunnel that is set both to hang and to be refused hangs.
    if (hang) {
      std::lock_guard lock(mutex);
      hung.push_back(std::move(stream));
      co_return;
    }
    // Plain HTTP and unknown paths get 400, unless a scripted refusal already set a status.
    if (!websocket::is_upgrade(req) || (!listen && !dialled && tunnel_id.empty())) refusal = refusal.value_or(400);
    if (refusal) {
      http::response<http::string_body> res{static_cast<http::status>(*refusal), req.version()};
      res.set(http::field::content_type, "text/plain");
      res.body() = "refused";
      res.prepare_payload();
      // Announces the close, and the shutdown below then ends the stream after the response.
      res.keep_alive(false);
      co_await http::async_write(*stream, res, asio::as_tuple(asio::use_awaitable));
      boost::system::error_code ignored;
      stream->socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
    auto ws = std::make_unique<WsStream>(std::move(*stream));
    // Raises the limit for one incoming message to 64 MiB, above Beast's default, so large test
    // messages are not rejected.
    ws->read_message_max(64 * 1024 * 1024);
    if (dialled && dial_behaviour.pipe_port != 0) {
      auto local = std::make_shared<tcp::socket>(io);
      boost::system::error_code connect_ec;
      // Connects before the upgrade is accepted: if nothing listens on the local port, the
      // dialler's handshake gets no answer and its connection closes.
      local->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), dial_behaviour.pipe_port), connect_ec);
      if (connect_ec) co_return;
      // Small pieces go out at once instead of waiting to be merged.
      local->set_option(tcp::no_delay(true));
      auto [accept_ec] = co_await ws->async_accept(req, asio::as_tuple(asio::use_awaitable));
      if (accept_ec) co_return;
      co_await pipe_dial(std::shared_ptr<WsStream>(std::move(ws)), local);
      co_return;
    }
    // The peer is listed only after the handshake succeeds, so what the wait methods return is
    // already an open WebSocket.
    auto [accept_ec] = co_await ws->async_accept(req, asio::as_tuple(asio::use_awaitable));
    if (accept_ec) co_return;
    auto peer = std::make_shared<BeastPeer>(io, std::move(recorded), std::move(ws));
    {
      std::lock_guard lock(mutex);
      if (listen) listens.push_back(peer);
      else if (dialled) dials.push_back(peer);
      else tunnels.emplace(tunnel_id, peer);
      changed.notify_all();
    }
    peer->start_reading();
  }
};

// Port 0 lets the system choose a free port, so several relays can run side by side. Listening
// starts before the constructor returns, and a client may connect right away.
TestRelay::TestRelay() : impl_(std::make_unique<Impl>()) {
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  // The accept loop was spawned first: io.run() returns when there is no work, and the pending
  // accept keeps it going.
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

// The delegated constructor has already started the relay's thread, which is why the TLS members
// are set on that thread and not here.
TestRelay::TestRelay(TlsServerIdentity tls) : TestRelay() {
  // Set up before the thread serves it: posted to the relay's own thread.
  auto ready = asio::co_spawn(impl_->io, [this, tls]() -> asio::awaitable<void> {
    impl_->tls_context.emplace(ssl::context::tls_server);
    impl_->tls_context->use_certificate_chain(asio::buffer(tls.chain_pem));
    impl_->tls_context->use_private_key(asio::buffer(tls.key_pem), ssl::context::pem);
    impl_->tls_acceptor.emplace(impl_->io);
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->tls_acceptor->open(endpoint.protocol());
    impl_->tls_acceptor->bind(endpoint);
    impl_->tls_acceptor->listen();
    asio::co_spawn(impl_->io, impl_->tls_accept_loop(), asio::detached);
    co_return;
  }, asio::use_future);
  // Waits until the TLS port is open, and rethrows a setup failure such as an unusable certificate
  // or key.
  ready.get();
}

// Stops without finishing open connections. The join must come before `impl_` is destroyed,
// because the thread uses it until then.
TestRelay::~TestRelay() {
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t TestRelay::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string TestRelay::base_url() const { return fmt::format("http://127.0.0.1:{}", port()); }

// Valid only on a relay built with a TLS identity; otherwise there is no acceptor to ask.
std::uint16_t TestRelay::tls_port() const { return impl_->tls_acceptor->local_endpoint().port(); }

std::string TestRelay::tls_base_url() const { return fmt::format("https://127.0.0.1:{}", tls_port()); }

// Replaces an earlier script for the same path. The path is matched without its query.
void TestRelay::script_control(const std::string& path, ControlReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->control_scripts[path] = std::move(reply);
}

std::vector<std::string> TestRelay::control_requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->control_log;
}

void TestRelay::set_dial(DialBehaviour behaviour) {
  std::lock_guard lock(impl_->mutex);
  impl_->dial = behaviour;
  // `refuse_first` thus counts from this call, not from the relay's start.
  impl_->dials_refused = 0;
}

// `index` counts from 0 over upgraded dials. Refused dials and those piped to a local port are not
// listed, so waiting for them ends in nullptr.
std::shared_ptr<RelayPeer> TestRelay::wait_dial(std::size_t index, std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->dials.size() > index; })) return nullptr;
  return impl_->dials[index];
}

// Applies to each later listen request; a connection already upgraded stays open.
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

// Ended connections stay in the list, so indexes are stable: after a reconnect, the second
// connection is index 1.
std::shared_ptr<RelayPeer> TestRelay::wait_listen(std::size_t index, std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->listens.size() > index; })) return nullptr;
  return impl_->listens[index];
}

// Finds tunnels that were upgraded; a refused or hanging one yields nullptr after the timeout.
std::shared_ptr<RelayPeer> TestRelay::wait_tunnel(const std::string& id, std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->tunnels.contains(id); })) return nullptr;
  return impl_->tunnels.find(id)->second;
}

std::vector<RelayRequest> TestRelay::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// Refused and hanging requests count too, because they are recorded before their fate is decided.
// The count is a total since the relay started.
bool TestRelay::wait_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

}  // namespace tarnwick_test
