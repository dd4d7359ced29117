// The I/O half of the transport, on Beast over a private Asio io_context per call. Beast's
// blocking calls have no time-outs, so every phase runs as an asynchronous operation driven
// by this thread until it completes or its deadline passes; at the deadline the socket is
// closed, which ends the operation.
//
// Every byte of an answer is bounded: the read buffer holds at most kMaxAnswerFramingBytes, so a
// head, a chunk-size line or a trailer section that does not fit in it is refused as malformed
// however long the server keeps sending, and body bytes pass through it to the body's own bound.
#include "tarnwick_core_tarn_client/transport.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

#include <boost/asio/write.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

namespace tarnwick_core_tarn_client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;
using Deadline = std::optional<SteadyClock::time_point>;

Deadline earliest(Deadline a, Deadline b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

Deadline after(const std::optional<std::chrono::milliseconds>& limit) {
  if (!limit) return std::nullopt;
  return SteadyClock::now() + *limit;
}

struct PhaseResult {
  beast::error_code ec;
  bool timed_out = false;
};

// One call's connection: its io_context, socket and read buffer, and the total deadline.
class Connection {
 public:
  explicit Connection(Deadline total) : total_(total) {}

  asio::io_context io;
  tcp::socket socket{io};
  beast::flat_buffer buffer{kMaxAnswerFramingBytes};

  bool total_expired() const { return total_ && SteadyClock::now() >= *total_; }

  // Starts one asynchronous operation through `start` (which receives the completion
  // handler) and drives the io_context until it completes. When `phase` or the total
  // deadline passes first, `cancel` ends the operation and the result is marked timed out.
  template <class Start, class Cancel>
  PhaseResult run(Start&& start, Deadline phase, Cancel&& cancel) {
    const Deadline deadline = earliest(phase, total_);
    std::optional<beast::error_code> result;
    start([&result](beast::error_code ec, auto&&...) { result = ec; });
    io.restart();
    bool timed_out = false;
    while (!result) {
      const std::size_t ran = deadline ? io.run_one_until(*deadline) : io.run_one();
      if (result) break;
      if (ran != 0) continue;
      if (deadline && SteadyClock::now() >= *deadline) {
        timed_out = true;
        cancel();
        io.restart();
        while (!result && io.run_one() != 0) {
        }
      }
      break;  // nothing left to run: the operation has ended one way or another
    }
    if (!result) result = asio::error::operation_aborted;  // work vanished without completing
    return PhaseResult{*result, timed_out};
  }

  template <class Start>
  PhaseResult run(Start&& start, Deadline phase) {
    return run(std::forward<Start>(start), phase, [this] {
      beast::error_code ignored;
      socket.close(ignored);
    });
  }

 private:
  Deadline total_;
};

bool is_timeout(const PhaseResult& r) { return r.timed_out || r.ec == asio::error::timed_out; }

// What every failure of one call needs to be described.
struct CallContext {
  ZudevoMethod method;
  std::string_view path;  // as given, for the time-out text
  TimeoutClass timeout_class;
  const std::string& url;
};

ZudevoError timeout_error(const CallContext& call) {
  return ZudevoError{ZudevoError::Timeout{timeout_text(call.method, call.path, call.timeout_class)}};
}

ZudevoError transport_error(std::string text) { return ZudevoError{ZudevoError::Transport{std::move(text)}}; }

// An answer the HTTP parser refused: a bad status line, field, length or chunk, or framing past
// its bound. A connection that ended early is the server going away, not a malformed answer.
bool is_malformed_answer(const beast::error_code& ec) {
  if (ec.category() != beast::error_code(http::error::bad_version).category()) return false;
  return ec != http::error::end_of_stream && ec != http::error::partial_message;
}

ZudevoError phase_error(const CallContext& call, const PhaseResult& r, std::string_view what) {
  if (is_timeout(r)) return timeout_error(call);
  if (r.ec == http::error::body_limit) return ZudevoError{ZudevoError::AnswerTooLarge{}};
  std::string text = fmt::format("error {} {}: {}", what, call.url, r.ec.message());
  if (is_malformed_answer(r.ec)) return ZudevoError{ZudevoError::MalformedAnswer{std::move(text)}};
  return transport_error(std::move(text));
}

// The parser of one answer, with the head's bound; the body's is the caller's.
template <class Body>
void bound_head(http::response_parser<Body>& parser) {
  parser.header_limit(static_cast<std::uint32_t>(kMaxAnswerFramingBytes));
}

http::verb verb_of(ZudevoMethod method) {
  switch (method) {
    case ZudevoMethod::Delete: return http::verb::delete_;
    case ZudevoMethod::Get: return http::verb::get;
    case ZudevoMethod::Post: return http::verb::post;
    case ZudevoMethod::Put: return http::verb::put;
  }
  return http::verb::get;
}

// The request as it goes on the wire; `body` absent sends none at all.
struct OutgoingRequest {
  ZudevoMethod method;
  std::string target;  // path and query, never encoded again here
  const HeaderList* headers;
  std::optional<std::string> content_type;
  std::optional<std::string> body;
};

// "localhost" is the loopback host itself: its IPv4 address is tried, then, when that refuses, its
// IPv6 one, each under the connect limit. No name is looked up, so a call starts no resolver
// thread and never enters the system's name services, which abort the process when an allocation
// fails inside them. When neither address answers, the IPv4 one's failure is reported, as it was
// when a lookup listed the loopback addresses.
[[nodiscard]] std::expected<void, ZudevoError> connect_to_server(Connection& connection, std::int64_t port,
                                                  const ClassLimits& limits, const CallContext& call) {
  if (port < 1 || port > 65535) {
    return std::unexpected(transport_error(fmt::format("invalid port {} in {}", port, call.url)));
  }
  const auto port_number = static_cast<asio::ip::port_type>(port);
  const tcp::endpoint loopbacks[] = {{asio::ip::address_v4::loopback(), port_number},
                                     {asio::ip::address_v6::loopback(), port_number}};
  std::optional<PhaseResult> first_failure;
  for (const tcp::endpoint& endpoint : loopbacks) {
    beast::error_code ignored;
    connection.socket.close(ignored);
    const PhaseResult connected = connection.run(
        [&](auto handler) { connection.socket.async_connect(endpoint, handler); }, after(limits.connect));
    if (!connected.ec && !connected.timed_out) return {};
    if (!first_failure) first_failure = connected;
    if (is_timeout(connected) || connection.total_expired()) break;  // a loopback that answers nothing
  }
  return std::unexpected(phase_error(call, *first_failure, "connecting to"));
}

// The head every request carries: Host, Accept, the extra headers, then the content type.
template <class Body>
http::request<Body> request_head(std::int64_t port, ZudevoMethod method, const std::string& target,
                                 const HeaderList& headers, const std::optional<std::string>& content_type) {
  http::request<Body> request{verb_of(method), target, 11};
  request.set(http::field::host, fmt::format("localhost:{}", port));
  request.set(http::field::accept, "*/*");
  for (const auto& [name, value] : headers) request.insert(name, value);
  if (content_type) request.set(http::field::content_type, *content_type);
  return request;
}

// Connects and sends the request. On success the connection is ready for reading the reply.
[[nodiscard]] std::expected<void, ZudevoError> connect_and_send(Connection& connection, std::int64_t port,
                                                                const ClassLimits& limits, const CallContext& call,
                                                                const OutgoingRequest& outgoing) {
  if (auto connected = connect_to_server(connection, port, limits, call); !connected) return connected;
  auto request = request_head<http::string_body>(port, outgoing.method, outgoing.target, *outgoing.headers,
                                                 outgoing.content_type);
  if (outgoing.body) {
    request.body() = *outgoing.body;
    request.content_length(request.body().size());
  }
  const PhaseResult sent = connection.run(
      [&](auto handler) { http::async_write(connection.socket, request, handler); }, std::nullopt);
  if (sent.ec || sent.timed_out) return std::unexpected(phase_error(call, sent, "sending request to"));
  return {};
}

// Reads the reply head and then the whole body into memory. A declared length over the bound is
// refused with the head, before any body byte is read; a chunked or close-delimited body as it
// passes the bound.
[[nodiscard]] std::expected<ZudevoResponse, ZudevoError> read_bounded_reply(Connection& connection,
                                                                            const ClassLimits& limits,
                                                                            const CallContext& call) {
  http::response_parser<http::string_body> parser;
  bound_head(parser);
  parser.body_limit(kMaxAnswerBytes);
  const PhaseResult head = connection.run(
      [&](auto handler) { http::async_read_header(connection.socket, connection.buffer, parser, handler); },
      after(limits.read));
  if (head.ec || head.timed_out) return std::unexpected(phase_error(call, head, "reading the reply head from"));
  const PhaseResult body = connection.run(
      [&](auto handler) { http::async_read(connection.socket, connection.buffer, parser, handler); },
      after(limits.read));
  if (body.ec || body.timed_out) return std::unexpected(phase_error(call, body, "reading the reply body from"));

  ZudevoResponse response;
  response.status = static_cast<std::uint16_t>(parser.get().result_int());
  response.body = std::move(parser.get().body());
  beast::error_code ignored;
  connection.socket.shutdown(tcp::socket::shutdown_both, ignored);
  return response;
}

// The body's bound leaves room for an answer larger than the memory left: a failed allocation
// while it is read is OutOfMemory, and what was read of it is freed with the parser.
[[nodiscard]] std::expected<ZudevoResponse, ZudevoError> read_reply(Connection& connection, const ClassLimits& limits,
                                                                    const CallContext& call) {
  try {
    return read_bounded_reply(connection, limits, call);
  } catch (const std::bad_alloc&) {
    beast::error_code ignored;
    connection.socket.close(ignored);
    return std::unexpected(ZudevoError{ZudevoError::OutOfMemory{}});
  }
}

// One whole exchange: connect, send, read the reply.
[[nodiscard]] std::expected<ZudevoResponse, ZudevoError> exchange(std::int64_t port, const ClassLimits& limits,
                                                                  const CallContext& call, const OutgoingRequest& outgoing) {
  Connection connection(after(limits.total));
  if (auto sent = connect_and_send(connection, port, limits, call, outgoing); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  return read_reply(connection, limits, call);
}

PhaseResult write_bytes(Connection& connection, std::string_view bytes) {
  return connection.run(
      [&](auto handler) { asio::async_write(connection.socket, asio::buffer(bytes.data(), bytes.size()), handler); },
      std::nullopt);
}

// A file part's content: its bytes, or its stream read piece by piece into `piece`. A failed
// read closes the connection, so the server never sees a complete body.
[[nodiscard]] std::expected<void, ZudevoError> send_content(Connection& connection, const UploadFile& file, std::string& piece,
                                                            const CallContext& call) {
  if (!file.stream) {
    const PhaseResult sent = write_bytes(connection, file.data);
    if (sent.ec || sent.timed_out) return std::unexpected(phase_error(call, sent, "sending request to"));
    return {};
  }
  FileStream& stream = *file.stream;
  while (stream.remaining() > 0) {
    piece.resize(kUploadPieceBytes);
    auto got = stream.read(piece);
    if (!got) {
      beast::error_code ignored;
      connection.socket.close(ignored);
      return std::unexpected(transport_error(
          fmt::format("error reading the upload body for {}: {}", call.url, got.error().describe())));
    }
    const PhaseResult sent = write_bytes(connection, std::string_view(piece.data(), *got));
    if (sent.ec || sent.timed_out) return std::unexpected(phase_error(call, sent, "sending request to"));
  }
  return {};
}

// An upload: the head with the whole body's length, then the framing and the contents in
// order, so no more than one piece of a streamed file is in memory at a time.
[[nodiscard]] std::expected<ZudevoResponse, ZudevoError> exchange_upload(std::int64_t port, const ClassLimits& limits,
                                                                         const CallContext& call, const ZudevoUpload& upload,
                                                                         const std::string& boundary) {
  const MultipartFraming framing = multipart_framing(upload.fields, upload.files, boundary);
  std::uint64_t length = 0;
  for (const std::string& text : framing.texts) length += text.size();
  for (const UploadFile& file : upload.files) length += file.content_size();

  Connection connection(after(limits.total));
  if (auto connected = connect_to_server(connection, port, limits, call); !connected) {
    return std::unexpected(std::move(connected.error()));
  }
  auto request = request_head<http::empty_body>(port, ZudevoMethod::Post, upload.path, upload.headers,
                                                fmt::format("multipart/form-data; boundary={}", boundary));
  request.content_length(length);
  http::request_serializer<http::empty_body> serializer(request);
  const PhaseResult head = connection.run(
      [&](auto handler) { http::async_write_header(connection.socket, serializer, handler); }, std::nullopt);
  if (head.ec || head.timed_out) return std::unexpected(phase_error(call, head, "sending request to"));

  std::string piece;
  for (std::size_t i = 0; i < framing.texts.size(); ++i) {
    const PhaseResult sent = write_bytes(connection, framing.texts[i]);
    if (sent.ec || sent.timed_out) return std::unexpected(phase_error(call, sent, "sending request to"));
    if (i < upload.files.size()) {
      if (auto content = send_content(connection, upload.files[i], piece, call); !content) {
        return std::unexpected(std::move(content.error()));
      }
    }
  }
  return read_reply(connection, limits, call);
}

// The event-stream body, read through a buffer-body parser so chunked framing is undone
// while the bytes go straight into the caller's buffer.
class LoopbackZudevoStream final : public ZudevoStream {
 public:
  LoopbackZudevoStream(std::unique_ptr<Connection> connection,
                       std::unique_ptr<http::response_parser<http::buffer_body>> parser, Deadline body_deadline,
                       ZudevoMethod method, std::string path, TimeoutClass timeout_class, std::string url)
      : connection_(std::move(connection)),
        parser_(std::move(parser)),
        body_deadline_(body_deadline),
        method_(method),
        path_(std::move(path)),
        timeout_class_(timeout_class),
        url_(std::move(url)) {}

  std::expected<std::size_t, ZudevoError> read(std::span<char> buffer) override {
    try {
      return read_available(buffer);
    } catch (const std::bad_alloc&) {  // the fields of a trailer section
      finished_ = true;
      return std::unexpected(ZudevoError{ZudevoError::OutOfMemory{}});
    }
  }

  void close() override {
    if (closed_.exchange(true)) return;
    // The socket belongs to the reading thread: the close runs there, inside the read that is
    // waiting (or at the start of the next one), and ends it.
    asio::post(connection_->io, [connection = connection_.get()] {
      beast::error_code ignored;
      connection->socket.close(ignored);
    });
  }

 private:
  [[nodiscard]] std::expected<std::size_t, ZudevoError> read_available(std::span<char> buffer) {
    if (finished_ || closed_.load() || buffer.empty()) return 0;
    const CallContext call{method_, path_, timeout_class_, url_};
    while (!parser_->is_done()) {
      auto& body = parser_->get().body();
      body.data = buffer.data();
      body.size = buffer.size();
      const PhaseResult r = connection_->run(
          [&](auto handler) {
            http::async_read_some(connection_->socket, connection_->buffer, *parser_, handler);
          },
          body_deadline_);
      const std::size_t filled = buffer.size() - body.size;
      body.data = nullptr;
      body.size = 0;
      if (closed_.load()) {
        finished_ = true;
        return 0;
      }
      if (r.timed_out || (r.ec && r.ec != http::error::need_buffer)) {
        finished_ = true;
        return std::unexpected(phase_error(call, r, "reading the event stream from"));
      }
      if (filled > 0) return filled;
    }
    finished_ = true;
    return 0;
  }

  std::unique_ptr<Connection> connection_;
  std::unique_ptr<http::response_parser<http::buffer_body>> parser_;
  Deadline body_deadline_;
  ZudevoMethod method_;
  std::string path_;
  TimeoutClass timeout_class_;
  std::string url_;
  bool finished_ = false;
  std::atomic<bool> closed_{false};
};

}  // namespace

LoopbackHttpTransport::LoopbackHttpTransport(std::int64_t port)
    : LoopbackHttpTransport(port, TransportLimits::standard(), std::make_shared<SystemBoundaryGenerator>()) {}

LoopbackHttpTransport::LoopbackHttpTransport(std::int64_t port, TransportLimits limits,
                                             std::shared_ptr<BoundaryGenerator> boundaries)
    : port_(port),
      base_url_(fmt::format("http://localhost:{}", port)),
      limits_(limits),
      boundaries_(std::move(boundaries)) {}

std::expected<ZudevoResponse, ZudevoError> LoopbackHttpTransport::request(ZudevoRequest request) {
  check_zudevo_path(request.path);
  const std::string url = build_url(base_url_, request.path, request.query);
  OutgoingRequest outgoing{request.method, build_url("", request.path, request.query), &request.headers,
                           std::nullopt, std::nullopt};
  const bool sends_body = request.method == ZudevoMethod::Post || request.method == ZudevoMethod::Put;
  if (sends_body) {
    outgoing.body.emplace();
    if (request.body) {
      try {
        outgoing.body = request.body->dump();
      } catch (const nlohmann::json::exception& e) {
        return std::unexpected(transport_error(fmt::format("failed to encode JSON request: {}", e.what())));
      }
      outgoing.content_type = "application/json";
    }
  }
  const CallContext call{request.method, request.path, request.timeout_class, url};
  return exchange(port_, limits_.of(request.timeout_class), call, outgoing);
}

std::expected<ZudevoResponse, ZudevoError> LoopbackHttpTransport::upload(ZudevoUpload upload) {
  check_zudevo_path(upload.path);
  const std::string boundary = upload.boundary ? *upload.boundary : boundaries_->boundary();
  const std::string url = build_url(base_url_, upload.path, {});
  const CallContext call{ZudevoMethod::Post, upload.path, upload.timeout_class, url};
  return exchange_upload(port_, limits_.of(upload.timeout_class), call, upload, boundary);
}

std::expected<std::unique_ptr<ZudevoStream>, ZudevoError> LoopbackHttpTransport::open_sse(
    ZudevoStreamRequest request) {
  check_zudevo_path(request.path);
  const std::string url = build_url(base_url_, request.path, {});
  const HeaderList no_headers;
  const OutgoingRequest outgoing{ZudevoMethod::Get, request.path, &no_headers, std::nullopt, std::nullopt};
  const CallContext call{ZudevoMethod::Get, request.path, request.timeout_class, url};
  const ClassLimits& limits = limits_.of(request.timeout_class);

  auto connection = std::make_unique<Connection>(after(limits.total));
  if (auto sent = connect_and_send(*connection, port_, limits, call, outgoing); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  auto parser = std::make_unique<http::response_parser<http::buffer_body>>();
  bound_head(*parser);
  parser->body_limit(boost::none);  // the decoder bounds each event instead
  // A stream's body may stay quiet for ever, but its head must come: without a read limit the
  // wait for it is bounded by the connect limit, so a server that accepts and never answers
  // cannot hold the caller.
  const PhaseResult head = connection->run(
      [&](auto handler) { http::async_read_header(connection->socket, connection->buffer, *parser, handler); },
      after(limits.read ? limits.read : std::optional(limits.connect)));
  if (head.ec || head.timed_out) return std::unexpected(phase_error(call, head, "reading the reply head from"));
  return std::make_unique<LoopbackZudevoStream>(std::move(connection), std::move(parser), after(limits.read),
                                                ZudevoMethod::Get, request.path, request.timeout_class, url);
}

}  // namespace tarnwick_core_tarn_client
