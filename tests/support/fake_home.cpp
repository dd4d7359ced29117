#include "support/fake_home.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "tarnwick_core_support/big_endian.h"
#include "vorn_core/frame.h"

namespace tarnwick_test {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace frame = vorn_core::frame;
using tcp = asio::ip::tcp;

namespace {

constexpr std::int64_t kInitialCredit = 1'048'576;  // the device's receive credit per stream
constexpr std::size_t kFramePayload = 65'536;
// A quarter of the initial credit. Upload credit is handed back in steps of at least this size
// instead of one WINDOW frame per DATA frame.
constexpr std::uint64_t kUploadGrantStep = 262'144;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Method, target and headers of a head (blank line included).
void parse_head(LinkRequest& request) {
  std::string_view text(request.head);
  std::size_t line_end = text.find("\r\n");
  // With no line end found, substr takes the whole text and the remove_prefix below empties it, so
  // a head without "\r\n" still parses as a request line alone.
  const std::string_view line = text.substr(0, line_end);
  const std::size_t space = line.find(' ');
  request.method = std::string(line.substr(0, space));
  const std::string_view rest = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
  request.target = std::string(rest.substr(0, rest.find(' ')));
  text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 2);
  while (!text.empty()) {
    line_end = text.find("\r\n");
    const std::string_view header = text.substr(0, line_end);
    text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 2);
    if (header.empty()) break;
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    // Names are lowercased here so that lookups such as content_length_of find them however the
    // client wrote them; values keep their case and lose only outer spaces and tabs.
    request.headers.emplace_back(lower(std::string(header.substr(0, colon))), trim(header.substr(colon + 1)));
  }
}

// The first content-length header counts; a request without one is taken to have no body.
std::uint64_t content_length_of(const LinkRequest& request) {
  for (const auto& [name, value] : request.headers) {
    if (name == "content-length") return std::stoull(value);
  }
  return 0;
}

// A positive pattern_bytes takes precedence over body, so a test can ask for a huge reply without
// holding it in memory.
std::uint64_t body_size(const LinkReply& reply) {
  return reply.pattern_bytes > 0 ? reply.pattern_bytes : reply.body.size();
}

// Bytes [at, at + n) of the reply's body.
std::string body_slice(const LinkReply& reply, std::uint64_t at, std::size_t n) {
  if (reply.pattern_bytes == 0) return reply.body.substr(static_cast<std::size_t>(at), n);
  std::string out(n, '\0');
  // The byte depends on its offset in the whole body, not in the slice, so pieces of any size join
  // into the same body.
  for (std::size_t i = 0; i < n; ++i) out[i] = pattern_byte(at + i);
  return out;
}

std::string reply_head(const LinkReply& reply) {
  const std::string code = reply.status_text.empty() ? std::to_string(reply.status) : reply.status_text;
  // The interim text goes out as given, ahead of the status line. A non-empty status_text stands
  // in place of the numeric code, which lets a test send a status that is not a number.
  std::string head = reply.interim + "HTTP/1.1 " + code + " Reply\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (reply.framing == LinkReply::Framing::Chunked) {
    head += "transfer-encoding: chunked\r\n";
  } else if (reply.framing == LinkReply::Framing::ContentLength) {
    // The length is that of the unframed body. Any other framing writes no length header at all.
    head += "content-length: " + std::to_string(body_size(reply)) + "\r\n";
  }
  return head + "\r\n";
}

// The body piece as the framing carries it.
std::string framed_piece(const LinkReply& reply, std::string piece) {
  // One piece becomes one chunk: 60'000 bytes are sent as "ea60\r\n", the bytes and "\r\n". An
  // empty piece would read as the last chunk, so callers pass at least one byte.
  if (reply.framing != LinkReply::Framing::Chunked) return piece;
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  return size + piece + "\r\n";
}

}  // namespace

// The i / 251 term shifts the sequence by one letter every 251 bytes, so it repeats after 6'526
// bytes rather than 26 and misplaced data is likelier to show. Offset 0 gives 'a', 1 gives 'h' and
// 251 gives 'q'.
char pattern_byte(std::uint64_t i) { return static_cast<char>('a' + (i * 7 + i / 251) % 26); }

// Returns the header and payload as one string, the unit in which Link::send queues bytes and
// FakeHome::inject accepts them.
std::string home_frame(std::uint32_t stream_id, std::uint8_t flags, const std::string& payload) {
  vorn_core::Bytes out;
  frame::append_header(out, stream_id, flags, payload.size());
  vorn_core::append_text(out, payload);
  return std::string(vorn_core::as_text(out));
}

// Holds everything the home's thread touches, behind a pointer whose address the coroutines and
// posted functions can rely on until the destructor has joined that thread.
struct FakeHome::Impl {
  struct StreamInfo {
    std::size_t request_index = 0;
    // Collects the head until its blank line arrives, then is cleared and collects the body, if
    // recording is on.
    std::string raw;
    bool head_done = false;
    std::uint64_t content_length = 0;
    std::uint64_t received = 0;
    // Body bytes taken since the last WINDOW frame sent to the device for this stream.
    std::uint64_t ungranted = 0;
    // Bytes the home may still send on this stream: send_data lowers it, a WINDOW frame from the
    // device raises it.
    std::int64_t credit = kInitialCredit;
    bool reset = false;
    // Set once a reply is chosen, so that END does not answer a stream already answered after its
    // head.
    bool answered = false;
  };

  // One link connection; everything runs on the home's single thread.
  struct Link : std::enable_shared_from_this<Link> {
    Link(Impl& home, tcp::socket socket)
        : home(home), stream(std::move(socket), home.context), write_wake(home.io), credit_wake(home.io) {}

    void send(std::string bytes) {
      // An empty string would be taken as the close mark, so real output must hold at least one
      // byte; frames always do, having a header.
      out.push_back(std::move(bytes));
      write_wake.cancel();
    }
    void close_after_writes() { send(std::string()); }  // the empty entry marks the close

    // Sole writer once the handshake is over. Other coroutines only queue, because a TLS stream
    // allows one write at a time and frames must not interleave.
    asio::awaitable<void> write_loop() {
      auto self = shared_from_this();
      while (!closed) {
        if (out.empty()) {
          // The timer serves as a wake-up signal: it has no reachable deadline, and send() or
          // end() cancels it. The result of the wait is ignored because the loop looks at the
          // queue and closed again.
          write_wake.expires_at(asio::steady_timer::time_point::max());
          (void)co_await write_wake.async_wait(asio::as_tuple(asio::use_awaitable));
          continue;
        }
        // The entry moves into a local, which keeps its bytes alive during the write, and leaves
        // the queue at once, so send_data sees the queue shrink.
        std::string next = std::move(out.front());
        out.pop_front();
        if (next.empty()) break;
        auto [ec, n] = co_await asio::async_write(stream, asio::buffer(next), asio::as_tuple(asio::use_awaitable));
        if (ec) break;
      }
      end();
    }

    // May be called by the reader, the writer and close_connections in any order; the first call
    // does the work. Closing the socket makes a pending read or write fail, and cancelling both
    // timers lets waiting coroutines notice closed.
    void end() {
      if (closed) return;
      closed = true;
      boost::system::error_code ignored;
      stream.next_layer().close(ignored);
      write_wake.cancel();
      credit_wake.cancel();
    }

    asio::awaitable<void> run() {
      auto self = shared_from_this();
      auto [hs] = co_await stream.async_handshake(ssl::stream_base::server, asio::as_tuple(asio::use_awaitable));
      if (hs) co_return;
      // The call returns a counted reference, hence the X509_free. A client that presents no
      // certificate still gets a link but is not counted.
      if (X509* peer = SSL_get1_peer_certificate(stream.native_handle())) {
        ++home.client_certificates;
        X509_free(peer);
      }
      // The writer starts only after the handshake, which must have the stream to itself. Anything
      // queued earlier waits in out.
      asio::co_spawn(home.io, write_loop(), asio::detached);
      std::vector<std::byte> buffer(256 * 1024);
      frame::FrameDecoder decoder;
      while (!closed) {
        auto [ec, n] = co_await stream.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
        if (ec) break;
        decoder.feed(std::span<const std::byte>(buffer.data(), n));
        auto frames = decoder.drain();
        // Input the decoder rejects ends the whole connection, not just one stream.
        if (!frames) break;
        for (auto& f : *frames) handle(f);
      }
      end();
    }

    void handle(const frame::Frame& f) {
      home.record_frame(f.stream_id, f.flags);
      const std::string payload(vorn_core::as_text(f.payload));
      if (f.stream_id == 0) {
        // Only a frame whose flags are exactly PING is acted on here; anything else on stream 0 is
        // logged and dropped.
        if (f.flags != frame::flag::PING) return;
        ++home.pings;
        // Each ping is answered with the payload of the one before it: pings A, B, C get nothing,
        // A, B. This mode overrides answer_pings.
        if (home.stale_pongs) {
          if (last_ping) send(home_frame(0, frame::flag::PONG, *last_ping));
          last_ping = payload;
        } else if (home.answer_pings) {
          send(home_frame(0, frame::flag::PONG, payload));
        }
        return;
      }
      // Checked first, so other flags on the same frame are ignored. A reset for an unknown stream
      // is recorded but creates no entry; cancelling credit_wake lets a reply waiting for credit
      // see the reset and stop.
      if (f.flags & frame::flag::RESET) {
        home.record_reset(f.stream_id, f.payload.empty() ? 0 : std::to_integer<std::uint8_t>(f.payload[0]));
        if (auto it = streams.find(f.stream_id); it != streams.end()) it->second.reset = true;
        credit_wake.cancel();
        return;
      }
      if (f.flags & frame::flag::WINDOW) {
        // A grant for an unknown stream, or one whose payload is not four bytes, changes nothing.
        if (auto it = streams.find(f.stream_id); it != streams.end() && f.payload.size() == 4) {
          it->second.credit += tarnwick_core_support::big_endian::read_u32(f.payload.data());
          credit_wake.cancel();
        }
        return;
      }
      StreamInfo& info = streams[f.stream_id];
      // One frame may carry OPEN, DATA and END together, so the order of these three checks
      // matters: the record must exist before data fills in its head, and the data must be in
      // before the request is completed.
      if (f.flags & frame::flag::OPEN) info.request_index = home.new_request(f.stream_id);
      if (f.flags & frame::flag::DATA) take_data(f.stream_id, info, payload);
      if (f.flags & frame::flag::END) {
        home.complete_request(info.request_index, info.raw);
        if (!info.answered) maybe_answer(f.stream_id, info, LinkReply::Timing::AfterRequest);
      }
    }

    void take_data(std::uint32_t id, StreamInfo& info, const std::string& payload) {
      if (info.head_done) {
        info.received += payload.size();
        info.ungranted += payload.size();
        if (home.recording) info.raw += payload;
        // Four full payloads of 65'536 bytes reach the step and are granted back as one increment
        // of 262'144. Head bytes are not counted, only body bytes.
        if (info.ungranted >= kUploadGrantStep) {
          vorn_core::Bytes window = frame::encode_window(id, static_cast<std::uint32_t>(info.ungranted));
          send(std::string(vorn_core::as_text(window)));
          info.ungranted = 0;
        }
        return;
      }
      info.raw += payload;
      // The search covers all bytes so far, so a blank line split between two frames is still
      // found.
      const std::size_t end = info.raw.find("\r\n\r\n");
      if (end == std::string::npos) return;
      LinkRequest head_only;
      head_only.head = info.raw.substr(0, end + 4);
      parse_head(head_only);
      info.content_length = content_length_of(head_only);
      std::string rest = info.raw.substr(end + 4);
      home.set_head(info.request_index, head_only);
      // Both the clearing and head_done must come before the call below: raw now stands for the
      // body, and the bytes after the blank line must take the body branch.
      info.raw.clear();
      info.head_done = true;
      if (!rest.empty()) take_data(id, info, rest);
      maybe_answer(id, info, LinkReply::Timing::AfterHead);
    }

    // The handler is asked after the head and, unless that reply was sent, again at END. It can
    // thus run twice for one request: first with complete false and no body, then with the full
    // record. A reply whose timing does not match is discarded.
    void maybe_answer(std::uint32_t id, StreamInfo& info, LinkReply::Timing when) {
      LinkRequest request = home.request_at(info.request_index);
      LinkReply reply = home.reply_for(request);
      if (reply.timing != when) return;
      info.answered = true;
      asio::co_spawn(home.io, respond(id, std::move(reply)), asio::detached);
    }

    // Sends `bytes` as DATA frames within the stream's credit; false when the stream or the
    // connection went away.
    asio::awaitable<bool> send_data(std::uint32_t id, std::string bytes) {
      std::size_t at = 0;
      while (at < bytes.size()) {
        // Looked up again on every turn, since the stream may be reset or the link closed while
        // this coroutine is suspended.
        auto it = streams.find(id);
        if (closed || it == streams.end() || it->second.reset) co_return false;
        if (it->second.credit <= 0) {
          // All streams of the link share this timer, so a wake-up does not mean this stream got
          // credit; the loop checks its state afresh.
          credit_wake.expires_at(asio::steady_timer::time_point::max());
          (void)co_await credit_wake.async_wait(asio::as_tuple(asio::use_awaitable));
          continue;
        }
        // With 150'000 bytes to send and a credit of 100'000, frames of 65'536 and 34'464 bytes go
        // out, then the loop waits for a WINDOW frame.
        const std::size_t n = std::min<std::size_t>(
            {bytes.size() - at, kFramePayload, static_cast<std::size_t>(it->second.credit)});
        it->second.credit -= static_cast<std::int64_t>(n);
        send(home_frame(id, frame::flag::DATA, bytes.substr(at, n)));
        at += n;
        // Lets the writer drain before queueing much more.
        while (!closed && out.size() > 8) {
          write_wake.cancel();
          // Posting gives the thread back to the writer and reader. A plain loop would hold the
          // only thread, and the queue could not shrink.
          co_await asio::post(home.io, asio::use_awaitable);
        }
      }
      co_return true;
    }

    asio::awaitable<void> respond(std::uint32_t id, LinkReply reply) {
      auto self = shared_from_this();
      // The head is DATA like the body and uses up the same credit.
      const bool head_sent = co_await send_data(id, reply_head(reply));
      if (!head_sent) co_return;
      switch (reply.ending) {
        case LinkReply::Ending::ResetAfterHead:
          // The single payload byte is the reset code, in the place where handle() reads it from
          // the device's resets.
          send(home_frame(id, frame::flag::RESET, std::string(1, '\x03')));
          co_return;
        case LinkReply::Ending::CloseAfterHead:
          close_after_writes();
          co_return;
        case LinkReply::Ending::OverCreditData: {
          const auto credit = streams[id].credit;
          // One byte more than the device has allowed. After a 100-byte head and no grants that is
          // 1'048'477 bytes: 15 full frames and one of 65'437. They bypass send_data, which would
          // wait for credit instead.
          std::string extra(static_cast<std::size_t>(std::max<std::int64_t>(credit, 0)) + 1, 'x');
          for (std::size_t at = 0; at < extra.size(); at += kFramePayload) {
            send(home_frame(id, frame::flag::DATA, extra.substr(at, kFramePayload)));
          }
          co_return;
        }
        case LinkReply::Ending::HugeGrant: {
          std::string increment(4, '\0');
          const std::uint32_t huge = 0x7FFF'FFFF;
          // Writes the increment big-endian, highest byte first: 7F FF FF FF. The cast to char
          // keeps the low eight bits of each shift.
          for (int i = 0; i < 4; ++i) increment[static_cast<std::size_t>(i)] = static_cast<char>(huge >> (24 - 8 * i));
          send(home_frame(id, frame::flag::WINDOW, increment));
          co_return;
        }
        case LinkReply::Ending::End:
        case LinkReply::Ending::ResetAfterBody:
        case LinkReply::Ending::CloseAfterBody:
          break;
      }
      const std::uint64_t total = body_size(reply);
      for (std::uint64_t at = 0; at < total;) {
        // Pieces stay below kFramePayload so that a chunk with its size line and line end, 60'008
        // bytes at most, fits in one DATA frame when credit allows.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(total - at, 60'000));
        const bool sent = co_await send_data(id, framed_piece(reply, body_slice(reply, at, n)));
        if (!sent) co_return;
        at += n;
      }
      // This ending and the next come before the last chunk, so a chunked body is left
      // unterminated and the device gets no END.
      if (reply.ending == LinkReply::Ending::ResetAfterBody) {
        send(home_frame(id, frame::flag::RESET, std::string(1, '\x03')));
        co_return;
      }
      if (reply.ending == LinkReply::Ending::CloseAfterBody) {
        // The close mark queues behind the body, so all frames before it are written first.
        close_after_writes();
        co_return;
      }
      if (reply.framing == LinkReply::Framing::Chunked) {
        const bool last_sent = co_await send_data(id, "0\r\n\r\n");
        if (!last_sent) co_return;
      }
      send(home_frame(id, frame::flag::END, ""));
    }

    Impl& home;
    ssl::stream<tcp::socket> stream;
    std::deque<std::string> out;
    asio::steady_timer write_wake;
    asio::steady_timer credit_wake;
    std::map<std::uint32_t, StreamInfo> streams;
    std::optional<std::string> last_ping;
    bool closed = false;
  };

  Impl() : context(ssl::context::tls_server) {
    // The leaf must come first: OpenSSL takes the first certificate as the server's own and the
    // rest as its chain.
    const std::string chain = leaf.pem + ca_cert.pem;
    context.use_certificate_chain(asio::buffer(chain));
    const std::string key = leaf.key.pkcs8_pem();
    context.use_private_key(asio::buffer(key), ssl::context::pem);
    context.set_verify_mode(ssl::verify_peer);
    // verify_peer makes the server ask for a client certificate, and this callback accepts
    // whichever one arrives, so that run() can count it.
    context.set_verify_callback([](bool, ssl::verify_context&) { return true; });
    for (tcp::acceptor* acceptor : {&tls_acceptor, &http_acceptor}) {
      acceptor->open(tcp::v4());
      acceptor->set_option(tcp::acceptor::reuse_address(true));
      // Port 0 lets the system choose a free port, which tls_port() and http_port() read back;
      // tests running side by side do not collide.
      acceptor->bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
      acceptor->listen();
    }
    asio::co_spawn(io, accept_links(), asio::detached);
    asio::co_spawn(io, accept_http(), asio::detached);
    // Started last: the two accept loops above give io work, without which run() would return at
    // once, and the members the thread uses are all built by now.
    thread = std::thread([this] { io.run(); });
  }

  asio::awaitable<void> accept_links() {
    for (;;) {
      auto [ec, socket] = co_await tls_acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      socket.set_option(tcp::no_delay(true));
      auto link = std::make_shared<Link>(*this, std::move(socket));
      // Held weakly so that the list does not keep a finished link alive; inject and
      // close_connections skip entries that have expired.
      links.push_back(link);
      ++connections;
      asio::co_spawn(io, link->run(), asio::detached);
    }
  }

  asio::awaitable<void> accept_http() {
    for (;;) {
      auto [ec, socket] = co_await http_acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      socket.set_option(tcp::no_delay(true));
      asio::co_spawn(io, serve_http(std::move(socket)), asio::detached);
    }
  }

  // Serves one request per connection, with the same handler but without frames. The request is
  // not added to the records, so requests() and the wait functions do not see it, and the reply's
  // timing and ending are not consulted.
  asio::awaitable<void> serve_http(tcp::socket socket) {
    std::string buffer;
    std::vector<char> scratch(256 * 1024);
    std::size_t end = std::string::npos;
    while (end == std::string::npos) {
      auto [ec, n] = co_await socket.async_read_some(asio::buffer(scratch), asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      buffer.append(scratch.data(), n);
      end = buffer.find("\r\n\r\n");
    }
    LinkRequest request;
    request.head = buffer.substr(0, end + 4);
    parse_head(request);
    const std::uint64_t length = content_length_of(request);
    // Body bytes that came along with the head count as received: in a 150-byte buffer whose blank
    // line begins at 96, the head takes 100 and 50 are body.
    std::uint64_t received = buffer.size() - end - 4;
    if (recording) request.body = buffer.substr(end + 4);
    while (received < length) {
      auto [ec, n] = co_await socket.async_read_some(asio::buffer(scratch), asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      received += n;
      if (recording) request.body.append(scratch.data(), n);
    }
    request.complete = true;
    const LinkReply reply = reply_for(request);
    std::string head = reply_head(reply);
    auto [hec, hn] = co_await asio::async_write(socket, asio::buffer(head), asio::as_tuple(asio::use_awaitable));
    if (hec) co_return;
    const std::uint64_t total = body_size(reply);
    for (std::uint64_t at = 0; at < total;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(total - at, 60'000));
      const std::string piece = framed_piece(reply, body_slice(reply, at, n));
      auto [wec, wn] = co_await asio::async_write(socket, asio::buffer(piece), asio::as_tuple(asio::use_awaitable));
      if (wec) co_return;
      at += n;
    }
    if (reply.framing == LinkReply::Framing::Chunked) {
      (void)co_await asio::async_write(socket, asio::buffer(std::string_view("0\r\n\r\n")),
                                       asio::as_tuple(asio::use_awaitable));
    }
    boost::system::error_code ignored;
    // Closing the sending side marks the end of a body that has neither a length nor chunks.
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    // Waits for the client to close, so that it reads everything before the socket goes.
    (void)co_await socket.async_read_some(asio::buffer(scratch), asio::as_tuple(asio::use_awaitable));
  }

  // ---- records, shared with the test thread --------------------------------------------

  std::size_t new_request(std::uint32_t stream_id) {
    std::lock_guard lock(mutex);
    LinkRequest request;
    request.stream_id = stream_id;
    requests.push_back(std::move(request));
    changed.notify_all();
    // The index stays valid for the life of the home, since records are only appended.
    return requests.size() - 1;
  }
  void set_head(std::size_t index, const LinkRequest& head) {
    std::lock_guard lock(mutex);
    LinkRequest& request = requests[index];
    request.head = head.head;
    request.method = head.method;
    request.target = head.target;
    request.headers = head.headers;
    changed.notify_all();
  }
  void complete_request(std::size_t index, const std::string& body) {
    std::lock_guard lock(mutex);
    requests[index].body = body;
    requests[index].complete = true;
    changed.notify_all();
  }
  LinkRequest request_at(std::size_t index) {
    std::lock_guard lock(mutex);
    // Returns a copy, because the vector may be changed or reallocated once the lock is released.
    return requests[index];
  }
  void record_frame(std::uint32_t id, std::uint8_t flags) {
    std::lock_guard lock(mutex);
    // No notify here: no wait function looks at the frame log.
    frame_log.emplace_back(id, flags);
  }
  void record_reset(std::uint32_t id, std::uint8_t code) {
    std::lock_guard lock(mutex);
    reset_log.emplace_back(id, code);
    changed.notify_all();
  }
  LinkReply reply_for(const LinkRequest& request) {
    LinkHandler current;
    {
      std::lock_guard lock(mutex);
      // The handler is copied under the lock and called without it, so it may itself call
      // requests() or set_handler() without deadlock. It runs on the home's thread, and a handler
      // that blocks holds up every connection.
      current = handler;
    }
    if (current) return current(request);
    LinkReply reply;
    reply.body = "ok";
    return reply;
  }

  template <class Pred>
  bool wait_for(std::chrono::milliseconds timeout, Pred pred) const {
    std::unique_lock lock(mutex);
    // The predicate runs with the mutex held, so it must read the records directly; a getter that
    // locks would deadlock. On timeout the result is the predicate's last value.
    return changed.wait_for(lock, timeout, pred);
  }

  // Declaration order is construction order: the CA must exist before the two certificates it
  // signs, and io before the acceptors.
  certs::Certificate ca_cert = certs::home_ca();
  certs::Certificate leaf = certs::server_leaf(ca_cert);
  certs::Certificate device_cert = certs::make({.common_name = "device"}, &ca_cert);
  asio::io_context io;
  ssl::context context;
  tcp::acceptor tls_acceptor{io};
  tcp::acceptor http_acceptor{io};
  std::thread thread;
  std::vector<std::weak_ptr<Link>> links;  // the home's thread only

  // The test thread may change these switches while the home runs, so they are atomics and need no
  // lock.
  std::atomic<bool> answer_pings{true};
  std::atomic<bool> stale_pongs{false};
  std::atomic<bool> recording{true};
  std::atomic<int> connections{0};
  std::atomic<int> client_certificates{0};
  std::atomic<int> pings{0};

  // Guards the handler and the three record lists below; mutable so that const getters can lock
  // it.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  LinkHandler handler;
  std::vector<LinkRequest> requests;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> reset_log;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> frame_log;
};

FakeHome::FakeHome() : impl_(std::make_unique<Impl>()) {}

FakeHome::~FakeHome() {
  // The thread must be stopped and joined before Impl goes: it uses Impl's members, and destroying
  // a joinable std::thread terminates the process.
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t FakeHome::tls_port() const { return impl_->tls_acceptor.local_endpoint().port(); }
std::uint16_t FakeHome::http_port() const { return impl_->http_acceptor.local_endpoint().port(); }
const certs::Certificate& FakeHome::ca() const { return impl_->ca_cert; }
const certs::Certificate& FakeHome::device() const { return impl_->device_cert; }

void FakeHome::set_handler(LinkHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}
void FakeHome::set_answer_pings(bool answer) { impl_->answer_pings = answer; }
void FakeHome::set_stale_pongs(bool stale) { impl_->stale_pongs = stale; }
void FakeHome::set_recording(bool record) { impl_->recording = record; }

void FakeHome::inject(std::string bytes) {
  asio::post(impl_->io, [impl = impl_.get(), bytes = std::move(bytes)]() mutable {
    // Goes from the newest link backwards and sends on the first one still open; with none open
    // the bytes are dropped. The work is posted because links and their queues belong to the
    // home's thread.
    for (auto it = impl->links.rbegin(); it != impl->links.rend(); ++it) {
      if (auto link = it->lock(); link && !link->closed) {
        link->send(std::move(bytes));
        return;
      }
    }
  });
}

void FakeHome::close_connections() {
  // Returns before the links are closed; the closing happens when the home's thread reaches this
  // function.
  asio::post(impl_->io, [impl = impl_.get()] {
    for (auto& weak : impl->links) {
      if (auto link = weak.lock()) link->end();
    }
  });
}

std::vector<LinkRequest> FakeHome::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}
std::vector<std::pair<std::uint32_t, std::uint8_t>> FakeHome::resets() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->reset_log;
}
std::vector<std::pair<std::uint32_t, std::uint8_t>> FakeHome::frames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->frame_log;
}
int FakeHome::connections() const { return impl_->connections.load(); }
int FakeHome::client_certificates() const { return impl_->client_certificates.load(); }
int FakeHome::pings() const { return impl_->pings.load(); }

bool FakeHome::wait_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  // Counts every request since the home was built, from its OPEN frame on, so a counted request
  // may still lack its head.
  return impl_->wait_for(timeout, [&] { return impl_->requests.size() >= count; });
}
bool FakeHome::wait_complete(std::size_t count, std::chrono::milliseconds timeout) const {
  return impl_->wait_for(timeout, [&] {
    // Counts requests whose END has arrived, in whatever order they finished.
    return static_cast<std::size_t>(std::ranges::count_if(impl_->requests, [](const auto& r) { return r.complete; })) >=
           count;
  });
}
bool FakeHome::wait_resets(std::size_t count, std::chrono::milliseconds timeout) const {
  return impl_->wait_for(timeout, [&] { return impl_->reset_log.size() >= count; });
}

}  // namespace tarnwick_test
