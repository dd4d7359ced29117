/*
 * Plays the home's side of pairing on two kinds of thread: one io thread accepts, handshakes,
 * reads and writes, while each connection past its handshake gets a script thread that may block.
 * Frames travel from read_loop through a queue to next_frame on the script thread; replies go back
 * through send, which posts the write to the io thread and waits. The script is pair unless the
 * behaviour supplies another. Impl's mutex guards what the test and these threads share, and each
 * Connection's own mutex guards its queue and end flags. Shutdown closes connections, joins
 * scripts, then stops the loop.
 */
#include "support/fake_pairing_home.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/core.h>

#include "vorn_core/ca.h"
#include "vorn_core/relay_window.h"

namespace tarnwick_test {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using vorn_core::Bytes;
using vorn_core::frame::Frame;

namespace {

constexpr std::uint32_t kStream = 1;
constexpr std::size_t kMaxDataPayload = 65'536;
// Bounds how long send and close make a script thread wait for the io thread.
constexpr auto kWriteWait = 5s;

std::string text_of(const Bytes& bytes) { return std::string(vorn_core::as_text(bytes)); }

// Splits a complete request held in one string; none without a blank line or without two spaces in
// the request line. The body is whatever follows the blank line and is not compared with
// content-length.
std::optional<HomeRequest> parse_request(const std::string& raw) {
  const auto head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return std::nullopt;
  HomeRequest request;
  std::size_t line_end = raw.find("\r\n");
  const std::string line = raw.substr(0, line_end);
  const auto first_space = line.find(' ');
  const auto second_space = line.find(' ', first_space + 1);
  if (first_space == std::string::npos || second_space == std::string::npos) return std::nullopt;
  request.method = line.substr(0, first_space);
  request.target = line.substr(first_space + 1, second_space - first_space - 1);
  // line_end sits on the CRLF that closes the previous line. The CRLF of the last header is where
  // the blank-line match begins, so line_end then equals head_end and the loop stops; a request
  // without headers never enters it.
  while (line_end < head_end) {
    const std::size_t start = line_end + 2;
    line_end = raw.find("\r\n", start);
    const std::string header = raw.substr(start, line_end - start);
    const auto colon = header.find(':');
    // Only the first colon separates, so "x-time: 10:30" gives "x-time" and "10:30". A line
    // without a colon is dropped rather than failing the request.
    if (colon == std::string::npos) continue;
    std::size_t value = colon + 1;
    while (value < header.size() && header[value] == ' ') ++value;
    request.headers.emplace_back(header.substr(0, colon), header.substr(value));
  }
  request.body = raw.substr(head_end + 4);
  return request;
}

struct X509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

X509Ptr x509_of(const certs::Der& der) {
  // d2i_X509 advances the pointer it is given, so it gets a local copy. The result is null when
  // the bytes do not decode.
  const unsigned char* p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

}  // namespace

std::optional<IssuedCertificate> issue_from_csr(const std::string& csr_pem, const certs::Certificate& ca,
                                                EVP_PKEY* other_key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(csr_pem.data(), static_cast<int>(csr_pem.size())),
                                               BIO_free);
  std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> req(PEM_read_bio_X509_REQ(in.get(), nullptr, nullptr, nullptr),
                                                          X509_REQ_free);
  if (!req) return std::nullopt;
  // Borrowed from req, so it must not be freed and is valid only while req lives.
  EVP_PKEY* key = X509_REQ_get0_pubkey(req.get());
  // The request must be signed by the key it carries, which shows that the requester holds the
  // private half. Only 1 means success; 0 and negative values both refuse.
  if (key == nullptr || X509_REQ_verify(req.get(), key) != 1) return std::nullopt;
  const X509Ptr ca_cert = x509_of(ca.der);
  X509Ptr cert(X509_new());
  // Shared by every home in the process and atomic because certificates are issued on separate
  // script threads. The increment comes first, so the first serial is 1001.
  static std::atomic<long> serial{1000};
  X509_set_version(cert.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
  // Valid from an hour ago, so a peer whose clock runs slightly behind still accepts it, until 365
  // days (31,536,000 seconds) from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86'400L * 365);
  X509_set_subject_name(cert.get(), X509_REQ_get_subject_name(req.get()));
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca_cert.get()));
  X509_set_pubkey(cert.get(), other_key != nullptr ? other_key : key);
  // Signing comes after every field is set because the signature covers them. X509_sign returns
  // the signature's size, so zero or less is failure.
  if (X509_sign(cert.get(), ca.key.get(), EVP_sha256()) <= 0) return std::nullopt;
  IssuedCertificate out;
  // Starting from null makes i2d_X509 allocate the buffer, which must then be released with
  // OPENSSL_free.
  unsigned char* der = nullptr;
  const int n = i2d_X509(cert.get(), &der);
  out.der.assign(der, der + n);
  OPENSSL_free(der);
  std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(pem.get(), cert.get());
  char* data = nullptr;
  // data points into the BIO's own memory, so the text is copied out before pem is freed.
  const long length = BIO_get_mem_data(pem.get(), &data);
  out.pem.assign(data, static_cast<std::size_t>(length));
  return out;
}

class Connection;

struct FakePairingHome::Impl {
  // The socket is bound and listening before the constructor returns, so port() is valid and a
  // client can connect at once. Port 0 lets the system choose a free one.
  Impl(certs::Certificate ca_cert, const TlsServerIdentity& identity, std::string window_token)
      : ca(std::move(ca_cert)), token(std::move(window_token)), context(ssl::context::tls_server) {
    context.use_certificate_chain(asio::buffer(identity.chain_pem));
    context.use_private_key(asio::buffer(identity.key_pem), ssl::context::pem);
    const auto spki = vorn_core::ca::extract_spki_der(ca.der);
    // Left empty when the CA's public key cannot be extracted or yields no identifier.
    jid = spki ? vorn_core::relay_window::jid_from_spki(*spki).value_or("") : "";
    acceptor.open(tcp::v4());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    acceptor.listen();
    // Spawned before the thread starts so that run() finds work; the pending accept then keeps it
    // from returning.
    asio::co_spawn(io, accept_loop(), asio::detached);
    thread = std::thread([this] { io.run(); });
  }

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> serve(tcp::socket socket);
  void pair(HomeConnection& connection, const PairingHomeBehaviour& behaviour);

  PairingHomeBehaviour behaviour_now() {
    std::lock_guard lock(mutex);
    return behaviour;
  }

  certs::Certificate ca;
  std::string token;
  std::string jid;
  asio::io_context io;
  ssl::context context;
  // Built on io, so it has to be declared after it.
  tcp::acceptor acceptor{io};
  std::thread thread;

  // Guards behaviour, the counters, requests, issued and scripts. ca, token and jid do not change
  // after construction and are read without it.
  mutable std::mutex mutex;
  PairingHomeBehaviour behaviour;
  int connections = 0;
  int handshakes = 0;
  std::vector<HomeRequest> requests;
  std::vector<std::string> issued;
  std::vector<std::shared_ptr<Connection>> live;          // io thread only
  std::vector<std::shared_ptr<tcp::socket>> stalled;      // io thread only
  std::vector<std::thread> scripts;
};

class Connection final : public HomeConnection, public std::enable_shared_from_this<Connection> {
 public:
  Connection(FakePairingHome::Impl& home, tcp::socket socket) : home_(home), stream_(std::move(socket), home.context) {}

  ssl::stream<tcp::socket>& stream() { return stream_; }

  // Runs on the io thread and turns received bytes into queued frames until the stream ends or the
  // decoder rejects its input. Both ends set input_ended_ and wake waiters, so a script does not
  // sit out its timeout.
  asio::awaitable<void> read_loop() {
    // Keeps the connection alive while the coroutine is suspended.
    auto self = shared_from_this();
    std::vector<std::byte> buffer(65'536);
    for (;;) {
      auto [ec, n] = co_await stream_.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
      // Taken after the read completes and released at the end of each pass, so it is not held
      // across a suspension.
      std::lock_guard lock(mutex_);
      if (ec) {
        // Asio reports a close_notify as eof, while a TCP end without one arrives as a different
        // error.
        peer_said_goodbye_ = ec == asio::error::eof;  // a close_notify
        input_ended_ = true;
        changed_.notify_all();
        co_return;
      }
      decoder_.feed(std::span(buffer).first(n));
      auto frames = decoder_.drain();
      if (!frames) {
        input_ended_ = true;
        changed_.notify_all();
        co_return;
      }
      for (Frame& f : *frames) frames_.push_back(std::move(f));
      changed_.notify_all();
    }
  }

  // After the script: our close_notify when the device sent its own, then the TCP end.
  void finish() {
    asio::co_spawn(home_.io, [self = shared_from_this()]() -> asio::awaitable<void> {
      bool goodbye = false;
      {
        // The flag is copied in its own scope so the lock is gone before the co_await below, where
        // holding it would block other users of the mutex.
        std::lock_guard lock(self->mutex_);
        goodbye = self->peer_said_goodbye_;
      }
      // The shutdown writes to the stream too, so it must not start while a timed-out write is
      // still in flight.
      if (goodbye && !self->write_stuck_) (void)co_await self->stream_.async_shutdown(asio::as_tuple(asio::use_awaitable));
      self->close_now();
    }, asio::detached);
  }

  // Called on the io thread. Closing the socket makes a pending read or write complete with an
  // error, and the notification wakes a script blocked in next_frame. Errors are ignored, so a
  // repeated call, such as finish after close, does no more.
  void close_now() {
    boost::system::error_code ignored;
    stream_.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.lowest_layer().close(ignored);
    std::lock_guard lock(mutex_);
    input_ended_ = true;
    changed_.notify_all();
  }

  std::optional<Frame> next_frame(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    // Frames queued before the end are still handed out first. None can mean either time-out or
    // end, which ended() tells apart.
    changed_.wait_for(lock, timeout, [&] { return !frames_.empty() || input_ended_; });
    if (frames_.empty()) return std::nullopt;
    Frame f = std::move(frames_.front());
    frames_.pop_front();
    return f;
  }

  bool ended() override {
    std::lock_guard lock(mutex_);
    return input_ended_ && frames_.empty();
  }

  // Called from a script thread, since waiting here on the io thread would block the very write it
  // waits for. The promise and the bytes are shared with the handler because it may run after this
  // call has timed out and returned.
  bool send(const Bytes& wire) override {
    if (write_stuck_) return false;
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    auto data = std::make_shared<Bytes>(wire);
    asio::post(home_.io, [self = shared_from_this(), done, data] {
      asio::async_write(self->stream_, asio::buffer(*data),
                        [done, data](boost::system::error_code ec, std::size_t) { done->set_value(!ec); });
    });
    if (result.wait_for(kWriteWait) != std::future_status::ready) {
      write_stuck_ = true;  // the write is still in flight: no second one may start
      return false;
    }
    return result.get();
  }

  std::optional<HomeRequest> read_request(std::chrono::milliseconds timeout) override {
    // One deadline covers the whole request, not each frame: with 10 s allowed and a first frame
    // after 4 s, the next wait gets 6 s.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string raw;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      auto f = next_frame(left);
      if (!f) return std::nullopt;
      if (f->stream_id != kStream) continue;
      // The payload is added before END is tested, so a single frame carrying both flags makes a
      // whole request.
      if ((f->flags & vorn_core::frame::flag::DATA) != 0) raw += text_of(f->payload);
      if ((f->flags & vorn_core::frame::flag::END) != 0) break;
    }
    auto request = parse_request(raw);
    // Recorded before the caller judges it, so requests that are later refused show up in
    // requests() too.
    if (request) {
      std::lock_guard lock(home_.mutex);
      home_.requests.push_back(*request);
    }
    return request;
  }

  bool respond(int status, const std::string& body) override {
    const std::string text = fmt::format("HTTP/1.1 {} {}\r\ncontent-type: application/json\r\ncontent-length: {}\r\n\r\n{}",
                                         status, status == 200 ? "OK" : "Refused", body.size(), body);
    Bytes wire;
    // A text of 150,000 bytes goes out as payloads of 65,536, 65,536 and 18,928, with END on the
    // third only. The head keeps the text from being empty, so there is at least one frame.
    for (std::size_t at = 0; at < text.size(); at += kMaxDataPayload) {
      const std::size_t n = std::min(kMaxDataPayload, text.size() - at);
      const bool last = at + n == text.size();
      Frame f{vorn_core::bytes_of(std::string_view(text).substr(at, n)), kStream,
              static_cast<std::uint8_t>(vorn_core::frame::flag::DATA | (last ? vorn_core::frame::flag::END : 0))};
      (void)f.encode_into(wire);
    }
    return send(wire);
  }

  void close() override {
    auto done = std::make_shared<std::promise<void>>();
    auto result = done->get_future();
    // The socket is touched on the io thread only, so the close is posted there and waited for.
    asio::post(home_.io, [self = shared_from_this(), done] {
      self->close_now();
      done->set_value();
    });
    result.wait_for(kWriteWait);
  }

 private:
  FakePairingHome::Impl& home_;
  ssl::stream<tcp::socket> stream_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Frame> frames_;
  vorn_core::frame::FrameDecoder decoder_;
  bool input_ended_ = false;
  bool peer_said_goodbye_ = false;
  // Atomic because the script thread sets it and finish's coroutine reads it on the io thread.
  std::atomic<bool> write_stuck_{false};
};

asio::awaitable<void> FakePairingHome::Impl::accept_loop() {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    // Closing the acceptor in the destructor ends the loop here.
    if (ec) co_return;
    socket.set_option(tcp::no_delay(true));
    {
      std::lock_guard lock(mutex);
      ++connections;
    }
    // Each connection gets its own coroutine, so a slow or stalled handshake does not hold up the
    // next accept.
    asio::co_spawn(io, serve(std::move(socket)), asio::detached);
  }
}

asio::awaitable<void> FakePairingHome::Impl::serve(tcp::socket socket) {
  // A copy taken as serving begins; a later set_behaviour affects only connections that come
  // after.
  const PairingHomeBehaviour b = behaviour_now();
  if (b.stall_handshake) {
    // Holding the socket keeps the TCP connection open; dropping it would close it and the device
    // would see an end instead of silence.
    stalled.push_back(std::make_shared<tcp::socket>(std::move(socket)));
    co_return;
  }
  auto connection = std::make_shared<Connection>(*this, std::move(socket));
  live.push_back(connection);
  auto [hs] = co_await connection->stream().async_handshake(ssl::stream_base::server,
                                                            asio::as_tuple(asio::use_awaitable));
  if (hs) co_return;
  {
    std::lock_guard lock(mutex);
    ++handshakes;
  }
  if (b.read) asio::co_spawn(io, connection->read_loop(), asio::detached);
  std::lock_guard lock(mutex);
  // The script needs a thread of its own because its calls block on work the io thread does.
  // connection and b are captured by value since this coroutine ends before the script does.
  scripts.emplace_back([this, connection, b] {
    if (b.script) {
      b.script(*connection);
    } else {
      pair(*connection, b);
    }
    connection->finish();
  });
}

void FakePairingHome::Impl::pair(HomeConnection& connection, const PairingHomeBehaviour& b) {
  const auto request = connection.read_request(10s);
  if (!request) return;
  // Gives the device time to close first, so finish can answer its close_notify. A hundred waits
  // of 50 ms make at most about five seconds, and frames that still arrive are discarded.
  const auto wait_for_goodbye = [&] {
    for (int i = 0; i < 100 && !connection.ended(); ++i) (void)connection.next_frame(50ms);
  };
  // Compares the whole target, so a wrong path gets the same 403 as a wrong token. It precedes the
  // scripted status, which a wrong token therefore never reaches.
  if (request->target != "/app/network/pair?token=" + token) {
    connection.respond(403, R"({"error":"unknown pairing token"})");
    return wait_for_goodbye();
  }
  if (b.status != 200) {
    connection.respond(b.status, b.refusal_body);
    return wait_for_goodbye();
  }
  std::string csr;
  try {
    csr = nlohmann::json::parse(request->body).at("csr").get<std::string>();
  } catch (const nlohmann::json::exception&) {
    connection.respond(400, R"({"error":"bad pairing request"})");
    return wait_for_goodbye();
  }
  std::optional<certs::Key> other;
  if (b.issue_for_other_key) other.emplace(certs::KeyType::P256);
  const auto cert = issue_from_csr(csr, ca, other ? other->get() : nullptr);
  if (!cert) {
    connection.respond(400, R"({"error":"bad csr"})");
    return wait_for_goodbye();
  }
  {
    // Stored before the reply is sent, so a test that has seen the reply finds the certificate in
    // issued().
    std::lock_guard lock(mutex);
    issued.push_back(cert->pem);
  }
  nlohmann::ordered_json reply = {
      {"client_cert", cert->pem},
      {"ca_chain", {ca.pem}},
      {"instance_id", jid},
      {"home_label", "Home"},
      {"fingerprint", "sha256:" + vorn_core::ca::sha256_hex(cert->der)},
      {"home_attestation", "home-attestation-1"},
      {"local_endpoints", {{{"ip", "127.0.0.1"}, {"port", 7657}}}},
  };
  // edit_reply changes the JSON value and edit_reply_text the serialized text, so the second can
  // produce text that is no longer valid JSON.
  if (b.edit_reply) b.edit_reply(reply);
  std::string text = reply.dump();
  if (b.edit_reply_text) text = b.edit_reply_text(std::move(text));
  connection.respond(200, text);
  wait_for_goodbye();
}

FakePairingHome::FakePairingHome(certs::Certificate ca, TlsServerIdentity identity, std::string token)
    : impl_(std::make_unique<Impl>(std::move(ca), identity, std::move(token))) {}

FakePairingHome::~FakePairingHome() {
  // End every connection first so scripts blocked on the device return, then the loop.
  std::promise<void> closed;
  // Posted because live and stalled belong to the io thread.
  asio::post(impl_->io, [this, &closed] {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    for (auto& c : impl_->live) c->close_now();
    for (auto& s : impl_->stalled) s->close(ignored);
    closed.set_value();
  });
  closed.get_future().wait_for(5s);
  // Repeats because a handshake finishing meanwhile can add another script. The threads are
  // swapped out and joined without the lock, since a running script may need that mutex to record
  // its request or certificate.
  for (;;) {
    std::vector<std::thread> scripts;
    {
      std::lock_guard lock(impl_->mutex);
      scripts.swap(impl_->scripts);
    }
    if (scripts.empty()) break;
    for (auto& t : scripts) t.join();
  }
  // Only after the joins, because running scripts still depend on the loop for their writes and
  // closes.
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t FakePairingHome::port() const { return impl_->acceptor.local_endpoint().port(); }

void FakePairingHome::set_behaviour(PairingHomeBehaviour behaviour) {
  std::lock_guard lock(impl_->mutex);
  impl_->behaviour = std::move(behaviour);
}

// Returns a reference without locking, as jid is fixed at construction; it is valid as long as the
// home lives.
const std::string& FakePairingHome::instance_id() const { return impl_->jid; }

int FakePairingHome::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

int FakePairingHome::handshakes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->handshakes;
}

// Returns a copy made under the lock, so the caller's list does not change as more requests
// arrive.
std::vector<HomeRequest> FakePairingHome::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<std::string> FakePairingHome::issued() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->issued;
}

}  // namespace tarnwick_test
