/*
 * Runs a scripted HTTP/1.1 server on loopback with blocking sockets: one thread accepts, and each
 * connection gets its own thread. A connection thread reads a request, picks the reply by method
 * and path, records the request, then sends the reply or turns into an event stream. Scripts,
 * recorded requests, the event log and the stop flag share one mutex, and one condition variable
 * wakes everyone who waits on them. Socket reads and writes happen outside that mutex, so a
 * stalled client does not block the others. Destruction sets the stop flag first, then wakes and
 * joins the threads.
 */
#include "support/fake_journal_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>

namespace tarnwick_test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

bool iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// MSG_NOSIGNAL: a client that went away must not kill the test with SIGPIPE.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // The kernel may take fewer bytes than offered, so the loop drops what was sent and offers the
    // rest. An interrupted call is simply repeated.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The size is in hex: 16 bytes of data start with "10". Empty data gives "0\r\n\r\n", which is the
// end of a chunked body, so an empty piece is not harmless.
std::string chunk(std::string_view data) { return fmt::format("{:x}\r\n{}\r\n", data.size(), data); }

// The raw text between the quotes after `key=` in a Content-Disposition value, escapes kept.
std::optional<std::string> quoted_parameter(std::string_view header, std::string_view key) {
  // The leading "; " keeps a search for name from matching inside filename, whose text before the
  // quote also ends in name=.
  const std::string needle = fmt::format("; {}=\"", key);
  std::size_t at = header.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  at += needle.size();
  std::string value;
  for (std::size_t i = at; i < header.size(); ++i) {
    // A backslash carries the next character along, so an escaped quote does not end the value.
    // Both characters are kept, which lets a test check the escaping the client sent.
    if (header[i] == '\\' && i + 1 < header.size()) {
      value.push_back(header[i]);
      value.push_back(header[++i]);
    } else if (header[i] == '"') {
      return value;
    } else {
      value.push_back(header[i]);
    }
  }
  return std::nullopt;
}

// Each pass starts with `pos` on a delimiter. With boundary X, "--X\r\n" opens a part, a blank
// line ends its headers, "\r\n--X" ends its data, and "--X--" ends the loop. Malformed input stops
// the parse and returns the parts finished so far.
std::vector<MultipartPart> parse_multipart(std::string_view body, std::string_view boundary) {
  std::vector<MultipartPart> parts;
  const std::string delimiter = fmt::format("--{}", boundary);
  std::size_t pos = body.find(delimiter);
  while (pos != std::string_view::npos) {
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--" || body.substr(pos, 2) != "\r\n") break;
    pos += 2;
    const std::size_t headers_end = body.find("\r\n\r\n", pos);
    if (headers_end == std::string_view::npos) break;
    MultipartPart part;
    std::string_view header_block = body.substr(pos, headers_end - pos);
    while (!header_block.empty()) {
      const std::size_t eol = header_block.find("\r\n");
      const std::string_view line = header_block.substr(0, eol);
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        if (value.starts_with(' ')) value.remove_prefix(1);
        part.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        if (iequals(line.substr(0, colon), "Content-Disposition")) {
          part.name = quoted_parameter(value, "name").value_or("");
          part.filename = quoted_parameter(value, "filename");
        } else if (iequals(line.substr(0, colon), "Content-Type")) {
          part.content_type = std::string(value);
        }
      }
      // The block was cut before the blank line, so its last header has no line end and finishes
      // the loop here.
      if (eol == std::string_view::npos) break;
      header_block.remove_prefix(eol + 2);
    }
    const std::size_t data_start = headers_end + 4;
    // The line break before a delimiter belongs to the delimiter, not to the data. Searching for
    // both together keeps it out of `data` and ignores a delimiter in the middle of a line.
    const std::size_t next = body.find(fmt::format("\r\n{}", delimiter), data_start);
    if (next == std::string_view::npos) break;
    part.data = std::string(body.substr(data_start, next - data_start));
    parts.push_back(std::move(part));
    // Skips only the line break, leaving `pos` on the delimiter as the top of the loop expects.
    pos = next + 2;
  }
  return parts;
}

std::optional<std::string> multipart_boundary(const RecordedRequest& request) {
  const std::optional<std::string> type = request.header("Content-Type");
  if (!type || !type->starts_with("multipart/form-data")) return std::nullopt;
  const std::size_t at = type->find("boundary=");
  if (at == std::string::npos) return std::nullopt;
  // Skips the 9 characters of "boundary=" and takes the rest of the header as it is, so the
  // boundary has to be unquoted and the last parameter.
  return type->substr(at + 9);
}

// `framing_header` must bring its own line ends, since only the blank line that closes the head is
// added after it.
std::string head_text(const Reply& reply, std::string_view framing_header) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", reply.status,
                                 std::string_view(http::obsolete_reason(static_cast<http::status>(reply.status))));
  if (!reply.content_type.empty()) head += fmt::format("Content-Type: {}\r\n", reply.content_type);
  for (const auto& [name, value] : reply.headers) head += fmt::format("{}: {}\r\n", name, value);
  head.append(framing_header);
  head.append("\r\n");
  return head;
}

// The request line and header fields, whatever the body type.
template <class Message>
void fill_head(RecordedRequest& request, const Message& message) {
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  const std::size_t question = request.target.find('?');
  // "/a?b=1" gives path "/a" and query "b=1". Without a question mark the whole target is the
  // path, and `query` is left alone.
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) request.query = request.target.substr(question + 1);
  for (const auto& field : message) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
}

// Owns its OpenSSL context, so copying is disabled to avoid freeing it twice. hex() finalises the
// digest: call it once, after the last update.
class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context_, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(context_); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes) { EVP_DigestUpdate(context_, bytes.data(), bytes.size()); }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_, digest, &length);
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
    return out;
  }

 private:
  EVP_MD_CTX* context_;
};

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.hex();
}

// Names compare without regard to case, and the first of several equal names wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

Reply Reply::json(int status, const nlohmann::ordered_json& body) {
  Reply reply;
  reply.status = status;
  reply.body = body.dump();
  return reply;
}

Reply Reply::raw(int status, std::string body, std::string content_type) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

// A verbatim reply bypasses status, headers, framing and fault when it is served; only `delay`
// still applies.
Reply Reply::bytes(Verbatim wire) {
  Reply reply;
  reply.verbatim = std::move(wire);
  return reply;
}

Reply Reply::hang() { return Reply{}.with_fault(Fault::Hang); }
Reply Reply::close() { return Reply{}.with_fault(Fault::Close); }

struct FakeJournalServer::Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
  // Lives as long as the connection because a read may take in bytes of the next request, which
  // the next parse must find here.
  beast::flat_buffer buffer;
};

struct FakeJournalServer::Impl {
  // Must be declared before the acceptor that is built on it. Nothing runs this context, as all
  // socket calls here block.
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

FakeJournalServer::FakeJournalServer() : impl_(std::make_unique<Impl>()) {
  // Port 0 lets the system choose a free port; the real number is read back after the bind.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  acceptor_thread_ = std::thread([this] { accept_loop(); });
}

// The order matters. Once the flag is set under the mutex, accept_loop adds no more connections,
// so the copied list is complete. The acceptor is then woken and joined, readers are unblocked by
// shutdown, and their threads are joined last.
FakeJournalServer::~FakeJournalServer() {
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    connections = connections_;
  }
  changed_.notify_all();
  // Wake the blocking accept with one last connection of our own.
  {
    asio::io_context io;
    tcp::socket waker(io);
    boost::system::error_code ignored;
    waker.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ignored);
    acceptor_thread_.join();
  }
  // Unblock every reader; shutdown is safe from another thread, close is not.
  for (const auto& connection : connections) ::shutdown(connection->socket.native_handle(), SHUT_RDWR);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Joining happens outside the mutex, because connection threads need it to notice the stop and
    // finish.
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

void FakeJournalServer::write_port_file(const std::string& journal) const { tarnwick_test::write_port_file(journal, port_); }

// Writes the decimal port and a newline to health/zudevo.port under the journal, replacing earlier
// content. A file that cannot be opened throws.
void write_port_file(const std::string& journal, std::uint16_t port) {
  const std::filesystem::path health = std::filesystem::path(journal) / "health";
  std::filesystem::create_directories(health);
  std::ofstream out(health / "zudevo.port", std::ios::binary | std::ios::trunc);
  out << port << "\n";
  if (!out) throw std::runtime_error("cannot write zudevo.port");
}

void FakeJournalServer::on(std::string method, std::string path, std::vector<Reply> replies) {
  // next_reply takes the index size() - 1 as its upper limit, which would wrap around for an empty
  // script.
  if (replies.empty()) throw std::invalid_argument("a script needs at least one reply");
  std::lock_guard lock(mutex_);
  auto key = std::make_pair(std::move(method), std::move(path));
  // Scripting the same method and path again replaces the old replies and starts from the first
  // one.
  served_[key] = 0;
  scripts_[std::move(key)] = std::move(replies);
}

void FakeJournalServer::on(std::string method, std::string path, Reply reply) {
  on(std::move(method), std::move(path), std::vector<Reply>{std::move(reply)});
}

void FakeJournalServer::serve_events(std::string path) {
  std::lock_guard lock(mutex_);
  event_paths_.push_back(std::move(path));
}

// Entries are appended and kept, so a stream opened later still receives everything pushed before
// it.
void FakeJournalServer::push_events(std::string bytes) {
  {
    std::lock_guard lock(mutex_);
    event_log_.push_back(std::move(bytes));
  }
  changed_.notify_all();
}

// Open streams first send what is left in the log, then the closing chunk.
void FakeJournalServer::end_events() {
  {
    std::lock_guard lock(mutex_);
    events_ended_ = true;
  }
  changed_.notify_all();
}

bool FakeJournalServer::wait_for_event_clients(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Counts streams that have been opened; serve_event_stream does not lower the number when a
  // client leaves.
  return changed_.wait_for(lock, timeout, [&] { return event_clients_ >= count; });
}

std::vector<RecordedRequest> FakeJournalServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeJournalServer::wait_for_pushes(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts log entries, including empty ones, and says nothing about whether a client has received
  // them.
  return changed_.wait_for(lock, timeout, [&] { return event_log_.size() >= count; });
}

bool FakeJournalServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// Returns true when the server is stopping and false when the full wait has passed. Other
// notifications do not cut it short, because the predicate looks at the stop flag alone.
bool FakeJournalServer::sleep_or_stop(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait, [&] { return stopping_; });
}

void FakeJournalServer::accept_loop() {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket = impl_->acceptor.accept(ec);
    // Checking the flag and registering the connection with its thread under one lock means the
    // destructor sees either both or neither.
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (ec) continue;
    auto connection = std::make_shared<Connection>(std::move(socket));
    connections_.push_back(connection);
    threads_.emplace_back([this, connection] { serve_connection(connection); });
  }
}

// Replies are served in order and the last one repeats: with two replies, requests get index 0, 1,
// 1 and so on. An event path wins over a script, but only for GET. Unscripted requests get the
// fallback reply, or a 404 if none is set.
std::optional<Reply> FakeJournalServer::next_reply(const std::string& method, const std::string& path,
                                                   bool& is_event_stream) {
  std::lock_guard lock(mutex_);
  is_event_stream = method == "GET" && std::find(event_paths_.begin(), event_paths_.end(), path) != event_paths_.end();
  if (is_event_stream) return std::nullopt;
  const auto key = std::make_pair(method, path);
  const auto script = scripts_.find(key);
  if (script == scripts_.end()) return otherwise_ ? *otherwise_ : Reply::json(404, {{"error", "no scripted reply"}});
  std::size_t& served = served_[key];
  const std::size_t index = std::min(served, script->second.size() - 1);
  ++served;
  return script->second[index];
}

void FakeJournalServer::otherwise(Reply reply) {
  std::lock_guard lock(mutex_);
  otherwise_ = std::move(reply);
}

void FakeJournalServer::count_bodies() {
  std::lock_guard lock(mutex_);
  counting_ = true;
}

// Hashes and counts the body piece by piece instead of storing it, so large uploads cost one 64
// KiB buffer. False means no complete head arrived. A body cut short still returns true, with
// `body_complete` cleared and the hash covering what did arrive.
bool FakeJournalServer::read_counted(Connection& connection, RecordedRequest& request, bool& keep_alive) {
  http::request_parser<http::buffer_body> parser;
  parser.body_limit(boost::none);
  boost::system::error_code ec;
  http::read_header(connection.socket, connection.buffer, parser, ec);
  if (ec) return false;
  fill_head(request, parser.get());
  keep_alive = parser.get().keep_alive();
  Sha256 hash;
  std::vector<char> piece(64 * 1024);
  while (!parser.is_done()) {
    auto& body = parser.get().body();
    body.data = piece.data();
    body.size = piece.size();
    http::read(connection.socket, connection.buffer, parser, ec);
    // The parser lowers `size` to the room left: 65536 minus 1536 left means 64000 bytes arrived.
    const std::size_t got = piece.size() - body.size;
    hash.update(std::string_view(piece.data(), got));
    request.body_bytes += got;
    // Not a failure: the piece is full and the parser wants a fresh one.
    if (ec == http::error::need_buffer) continue;
    if (ec) {
      request.body_complete = false;
      break;
    }
  }
  request.body_sha256 = hash.hex();
  return true;
}

void FakeJournalServer::serve_connection(std::shared_ptr<Connection> connection) {
  for (;;) {
    bool counting = false;
    {
      std::lock_guard lock(mutex_);
      // Sampled before the read, so a connection already waiting for its next request keeps the
      // mode it saw.
      counting = counting_;
    }
    RecordedRequest request;
    bool keep_alive = false;
    if (counting) {
      if (!read_counted(*connection, request, keep_alive)) return;
    } else {
      http::request_parser<http::string_body> parser;
      parser.body_limit(boost::none);
      boost::system::error_code ec;
      http::read(connection->socket, connection->buffer, parser, ec);
      if (ec) return;
      const auto& message = parser.get();
      fill_head(request, message);
      request.body = message.body();
      request.body_bytes = request.body.size();
      request.body_sha256 = sha256_hex(request.body);
      if (const auto boundary = multipart_boundary(request)) request.parts = parse_multipart(request.body, *boundary);
      keep_alive = message.keep_alive();
    }

    // Read now because the request is moved into the record below.
    const bool complete = request.body_complete;
    bool is_event_stream = false;
    // The reply is chosen before the request is recorded, so a script changed after
    // wait_for_requests returns cannot affect the request it waited for.
    const std::optional<Reply> reply =
        complete ? next_reply(request.method, request.path, is_event_stream) : std::nullopt;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(request));
    }
    changed_.notify_all();
    if (!complete) return;  // the peer has gone; nobody to answer

    if (is_event_stream) {
      serve_event_stream(*connection);
      return;
    }
    // The shared connection list keeps the socket object alive, so returning alone would not end
    // the connection; the shutdown is what the client sees.
    if (!serve_reply(*connection, *reply) || !keep_alive) {
      ::shutdown(connection->socket.native_handle(), SHUT_RDWR);
      return;
    }
  }
}

// Sends one reply; false when the connection must end afterwards.
bool FakeJournalServer::serve_reply(Connection& connection, const Reply& reply) {
  if (reply.delay.count() > 0 && sleep_or_stop(reply.delay)) return false;
  const int fd = connection.socket.native_handle();
  if (reply.verbatim) {
    const Reply::Verbatim& wire = *reply.verbatim;
    bool ok = send_all(fd, wire.before);
    // The flood goes out in whole pieces: 4096-byte pieces for 10000 bytes make three sends, 12288
    // bytes. An empty piece would never advance `sent`, hence the check.
    for (std::uint64_t sent = 0; ok && !wire.flood.empty() && sent < wire.flood_bytes; sent += wire.flood.size()) {
      ok = send_all(fd, wire.flood);
    }
    if (ok) send_all(fd, wire.after);
    return false;
  }
  switch (reply.fault) {
    // The long sleep ends early when the server stops, so a hanging reply does not delay
    // destruction.
    case Reply::Fault::Hang: sleep_or_stop(std::chrono::hours(24)); return false;
    case Reply::Fault::Close: return false;
    case Reply::Fault::HangAfterHead:
      send_all(fd, head_text(reply, "Transfer-Encoding: chunked\r\n"));
      if (!reply.body.empty()) send_all(fd, chunk(std::string_view(reply.body).substr(0, reply.body.size() / 2)));
      sleep_or_stop(std::chrono::hours(24));
      return false;
    case Reply::Fault::CloseMidBody:
      // Announces the full length but sends half: a 10-byte body declares 10 and ends after 5.
      send_all(fd, head_text(reply, fmt::format("Content-Length: {}\r\n", reply.body.size())));
      send_all(fd, std::string_view(reply.body).substr(0, reply.body.size() / 2));
      return false;
    case Reply::Fault::Endless: {
      // Content-length framing also goes out chunked here, since an endless body has no length to
      // declare.
      const bool chunked = reply.framing != Reply::Framing::CloseDelimited;
      if (!send_all(fd, head_text(reply, chunked ? "Transfer-Encoding: chunked\r\n" : "Connection: close\r\n"))) {
        return false;
      }
      const std::string piece = chunked ? chunk(reply.body) : reply.body;
      while (send_all(fd, piece)) {  // the client's close, or the server's stop, ends it
      }
      return false;
    }
    case Reply::Fault::None: break;
  }
  bool ok = true;
  switch (reply.framing) {
    case Reply::Framing::ContentLength: {
      const std::uint64_t declared = reply.declared_length.value_or(reply.body.size());
      // A declared length that differs from the body ends the connection, because the client could
      // no longer tell where the next response starts.
      ok = send_all(fd, head_text(reply, fmt::format("Content-Length: {}\r\n", declared))) &&
           send_all(fd, reply.body) && declared == reply.body.size();
      break;
    }
    case Reply::Framing::Chunked: {
      ok = send_all(fd, head_text(reply, "Transfer-Encoding: chunked\r\n"));
      // A chunk size of 0 sends the body as one chunk. Ten bytes with size 4 go out as 4, 4 and 2;
      // an empty body sends just the final chunk.
      const std::size_t size = reply.chunk_size == 0 ? std::max<std::size_t>(reply.body.size(), 1) : reply.chunk_size;
      for (std::size_t at = 0; ok && at < reply.body.size(); at += size) {
        ok = send_all(fd, chunk(std::string_view(reply.body).substr(at, size)));
      }
      ok = ok && send_all(fd, "0\r\n\r\n");
      break;
    }
    case Reply::Framing::CloseDelimited:
      send_all(fd, head_text(reply, "Connection: close\r\n"));
      send_all(fd, reply.body);
      ok = false;
      break;
  }
  // Pushed after the response is written, so its bytes are sent before the events. Verbatim and
  // fault replies have returned by now and push nothing.
  if (!reply.push_events.empty()) push_events(reply.push_events);
  return ok;
}

void FakeJournalServer::serve_event_stream(Connection& connection) {
  const int fd = connection.socket.native_handle();
  Reply head;
  head.content_type = "text/event-stream";
  if (!send_all(fd, head_text(head, "Cache-Control: no-cache\r\nTransfer-Encoding: chunked\r\n"))) return;
  // Each stream keeps its own position in the shared log and starts at the beginning.
  std::size_t sent = 0;
  std::unique_lock lock(mutex_);
  ++event_clients_;
  // The head has been sent by now, so a test woken here knows the stream is open.
  changed_.notify_all();
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || events_ended_ || sent < event_log_.size(); });
    if (stopping_) return;
    while (sent < event_log_.size()) {
      // Copied because the mutex is released during the send, when a push may move the log's
      // storage.
      const std::string bytes = event_log_[sent++];
      lock.unlock();
      // An empty entry is skipped, as its chunk would end the stream.
      const bool ok = bytes.empty() || send_all(fd, chunk(bytes));
      lock.lock();
      if (!ok) return;
    }
    // Reached with the mutex held and the log drained, so nothing pushed before the end is lost.
    if (events_ended_) {
      lock.unlock();
      send_all(fd, "0\r\n\r\n");
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

}  // namespace tarnwick_test
