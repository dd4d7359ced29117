/*
 * Takes connections from a loopback listener and answers one HTTP request on each, either here or
 * by forwarding it to the journal. accept_loop spawns a serve_connection task per socket. That
 * task reads the head, then passes it through the bootstrap, access and origin checks and the
 * local route; what remains goes to forward_request. Two signals drive the end: stop breaks the
 * accept loop, which then sets shutdown, the signal connection tasks race their waits against
 * through unless_shutdown. The tasks share one const BridgeRuntime, and the loop joins them before
 * it reports the final status.
 */
#include "vorn_transport/journal_bridge_request.h"

#include <algorithm>
#include <array>
#include <list>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "tarnwick_core_net/accept_pause.h"
#include "tarnwick_core_support/ascii.h"
#include "vorn_core/bridge_rewrite.h"
#include "vorn_transport/diagnostics.h"
#include "vorn_transport/journal_bridge_forward.h"

namespace vorn_transport::journal_bridge {

namespace asio = boost::asio;
namespace ascii = tarnwick_core_support::ascii;
using asio::ip::tcp;
using vorn_core::bridge::Headers;
using vorn_core::bridge::RequestHead;

namespace {

constexpr std::string_view kBootstrapPath = "/_bridge/bootstrap";
// Two bounds, because either alone leaves a gap: the time limit ends the wait for a client that
// sends slowly or not at all, the byte limit ends it for one that sends fast. The byte limit is
// tested before a read, so the total may pass it by less than one scratch buffer: 1,024 full reads
// of 16,384 bytes reach it exactly.
constexpr auto kDrainLimit = std::chrono::seconds(2);
constexpr std::size_t kDrainBytes = 16 * 1024 * 1024;

// Reads and drops what the client still sends, up to a bound, until it closes.
asio::awaitable<bool> drain(tcp::socket& socket) {
  std::array<char, 16 * 1024> scratch{};
  std::size_t taken = 0;
  while (taken < kDrainBytes) {
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(scratch), asio::as_tuple(asio::use_awaitable));
    if (ec) break;
    taken += n;
  }
  co_return true;
}
constexpr std::size_t kReadChunk = 4'096;

bool is_token_char(char c) {
  return ascii::is_alnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The empty test is needed because all_of is true for an empty range, and an empty name would pass
// as a token.
bool is_token(std::string_view name) { return !name.empty() && std::ranges::all_of(name, is_token_char); }

void log_local_request(const RequestHead& head, std::string_view route) {
  diagnostics::emit({diagnostics::Level::Info,
                     "journal_bridge",
                     "local request",
                     {{"method", head.method}, {"route", std::string(route)}}});
}

// What reading the head gave: the request, or done (answered already, or closed silently).
using HeadOutcome = std::optional<ReadRequest>;

// Reads until the blank line, then checks the head in order: parse, line breaks, declared body
// size. A refusal is written here, so an empty result tells the caller to do nothing more with the
// socket.
asio::awaitable<HeadOutcome> read_request_head(tcp::socket& socket, ShutdownSignal& shutdown,
                                               std::uint64_t max_request_body) {
  std::string buffer;
  std::array<char, kReadChunk> scratch{};
  std::optional<std::size_t> end;
  while (!end) {
    // The subtraction cannot wrap: the loop goes on only while the buffer is below the limit. It
    // also keeps the request at one byte or more, which matters because a read of zero bytes would
    // be taken below for the client's end.
    const std::size_t want = std::min(vorn_core::bridge::kMaxRequestHead - buffer.size(), kReadChunk);
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(scratch.data(), want), asio::as_tuple(asio::use_awaitable));
    // An end of stream before the blank line is answered, since the client may have closed only
    // its sending side. Other read errors get no answer.
    if (ec == asio::error::eof || (!ec && n == 0)) {
      co_await write_local_response(socket, shutdown, 400, "text/plain", "bad request");
      co_return std::nullopt;
    }
    if (ec) co_return std::nullopt;
    buffer.append(scratch.data(), n);
    // The whole buffer is searched again, so a terminator split between two reads is still found.
    end = find_header_end(buffer);
    // A head whose blank line ends exactly at the limit is accepted; the refusal needs a full
    // buffer with no terminator in it.
    if (!end && buffer.size() >= vorn_core::bridge::kMaxRequestHead) {
      co_await write_local_response(socket, shutdown, 400, "text/plain", "bad request");
      co_return std::nullopt;
    }
  }
  // The offset points at the first CR of the terminator, so 4 more bytes complete the head. For
  // "GET / HTTP/1.1", CR LF, "Host: a" and the terminator, the offset is 23 and the head is 27
  // bytes long; the body starts at byte 27.
  const std::size_t head_size = *end + 4;
  auto parsed = vorn_core::bridge::parse_request_head(std::string_view(buffer).substr(0, head_size));
  if (!parsed) {
    if (parsed.error() == vorn_core::bridge::RequestHeadError::ExpectHeader) {
      co_await write_local_response(socket, shutdown, 417, "text/plain", "expectation failed");
    } else {
      co_await write_local_response(socket, shutdown, 400, "text/plain", "bad request");
    }
    co_return std::nullopt;
  }
  // The head parser splits lines only at CR LF: a lone CR or LF inside a header would reach the
  // journal's head as a line of its own.
  if (has_line_break_in_headers(parsed->head)) {
    co_await write_local_response(socket, shutdown, 400, "text/plain", "bad request");
    co_return std::nullopt;
  }
  // The declared length is judged before the rest of the body is read. A length equal to the limit
  // passes.
  if (parsed->content_length > max_request_body) {
    co_await write_local_response(socket, shutdown, 413, "text/plain", "payload too large");
    co_return std::nullopt;
  }
  // Bytes past the head have already left the socket, so they travel with the request as the start
  // of its body; this is an empty string when the read ended at the blank line.
  co_return ReadRequest{std::move(parsed->head), parsed->content_length, buffer.substr(head_size)};
}

// (Outcomes go into locals before they are tested: GCC 12 mishandles co_await inside conditions
// and declarations in conditions of coroutines.)
asio::awaitable<void> serve_bootstrap(tcp::socket& socket, ShutdownSignal& shutdown, const RequestHead& head,
                                      const BridgeRuntime& runtime) {
  using vorn_core::bridge::RejectReason;
  // The first failing check decides the answer: a POST with a bad host gets 403, and 405 needs a
  // good host. The last test dereferences the runtime's capability, so callers must have checked
  // that there is one.
  std::optional<RejectReason> refusal;
  const auto cap = vorn_core::bridge::bootstrap_cap(head.target);
  if (!vorn_core::bridge::check_loopback_host(head, runtime.port)) {
    refusal = RejectReason::BadHost;
  } else if (head.method != "GET") {
    refusal = RejectReason::BadMethod;
  } else if (!vorn_core::bridge::check_caller_auth(head, runtime.settings).has_value()) {
    refusal = RejectReason::CallerAuth;
  } else if (!cap || !vorn_core::bridge::ct_eq(*cap, *runtime.capability)) {
    refusal = RejectReason::BadCapability;
  }
  if (refusal) {
    // The precise reason goes to the log; the client sees the same "forbidden" text whichever
    // check failed.
    log_capability_reject(vorn_core::bridge::describe(*refusal));
    const std::uint16_t status = *refusal == RejectReason::BadMethod ? 405 : 403;
    co_await write_local_response(socket, shutdown, status, "text/plain", "forbidden");
    co_return;
  }
  if (shutdown.is_set()) co_return;
  // The browser stores the capability as a cookie and is sent on to "/", so later requests can
  // carry it without having it in the address. HttpOnly keeps it from page scripts,
  // SameSite=Strict from requests started by other sites. The string must outlive the write, which
  // borrows its bytes.
  const std::string reply = fmt::format(
      "HTTP/1.1 302 Found\r\nSet-Cookie: {}={}; Path=/; HttpOnly; SameSite=Strict\r\nLocation: /\r\n"
      "Content-Length: 0\r\nConnection: close\r\n\r\n",
      runtime.settings.cap_cookie_name, *runtime.capability);
  (void)co_await unless_shutdown(
      shutdown, asio::async_write(socket, asio::buffer(reply), asio::as_tuple(asio::use_awaitable)));
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

// The forwarded request's headers: the request's own as rewritten for upstream, each replaced
// by an extra header of its name.
Headers prepare_upstream_headers(const RequestHead& head, const BridgeRuntime& runtime) {
  // No list and an empty list are different values here, so an absent setting stays nullopt. The
  // span borrows the runtime's strings and is used within this call.
  std::optional<std::span<const std::string>> allowed;
  if (runtime.allowed_request_headers) allowed = std::span<const std::string>(*runtime.allowed_request_headers);
  Headers headers = vorn_core::bridge::upstream_request_headers(head, runtime.settings, allowed);
  const Headers extra = runtime.extra_headers ? runtime.extra_headers(head) : Headers{};
  // Filtering comes before the erasing below, so an extra header that is dropped does not take the
  // request's own header with it. Erasing is finished before the insert, so two extras of one name
  // both remain.
  const Headers filtered = filtered_attribution_headers(head, runtime.settings, extra);
  for (const auto& [name, value] : filtered) {
    std::erase_if(headers, [&](const auto& h) { return ascii::iequals(h.first, name); });
  }
  headers.insert(headers.end(), filtered.begin(), filtered.end());
  return headers;
}

}  // namespace

// Runs op against the shutdown signal; whichever ends first cancels the other. If shutdown is
// already set, op is dropped without being started. True means that op ended, not that it
// succeeded: with as_tuple, I/O errors arrive as values and count as an end.
asio::awaitable<bool> unless_shutdown(ShutdownSignal& shutdown, asio::awaitable<void> op) {
  using namespace asio::experimental::awaitable_operators;
  if (shutdown.is_set()) co_return false;
  auto outcome = co_await (std::move(op) || shutdown.wait());
  co_return outcome.index() == 0;
}

std::optional<std::size_t> find_header_end(std::string_view bytes) {
  const std::size_t at = bytes.find("\r\n\r\n");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// A status outside the table still gets a phrase, so a local route answering 418 produces
// "HTTP/1.1 418 Status".
std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// The type is copied into the response head as it stands, where a CR or LF would begin a header of
// its own. Such a value is replaced whole rather than trimmed.
std::string safe_content_type(std::string_view content_type) {
  if (content_type.find_first_of("\r\n") != std::string_view::npos) return "application/octet-stream";
  return std::string(content_type);
}

// The length counts bytes of the body: "forbidden" gives Content-Length: 9. "Connection: close"
// matches serve_connection, which handles one request and ends.
std::string local_response_bytes(std::uint16_t status, std::string_view content_type, std::string_view body) {
  return fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}", status,
                     reason_phrase(status), content_type, body.size(), body);
}

// Extras that could break the head or replace the cookie are skipped without a log entry. The rest
// go through the same upstream rewriting as the client's headers, under the real method and
// target, but with no allow list: the list narrows what the client sends, not these.
Headers filtered_attribution_headers(const RequestHead& head, const vorn_core::bridge::BridgeSettings& settings,
                                     const Headers& extra) {
  RequestHead kept{head.method, head.target, {}};
  for (const auto& [name, value] : extra) {
    if (!is_token(name) || ascii::iequals(name, "cookie")) continue;
    // The explicit length of 3 is needed: the literal starts with a NUL, and without the length
    // the view would be empty and match nothing.
    if (value.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) continue;
    kept.headers.emplace_back(ascii::to_lower(name), value);
  }
  return vorn_core::bridge::upstream_request_headers(kept, settings, std::nullopt);
}

bool has_line_break_in_headers(const RequestHead& head) {
  return std::ranges::any_of(head.headers, [](const auto& h) {
    return h.first.find_first_of("\r\n") != std::string::npos || h.second.find_first_of("\r\n") != std::string::npos;
  });
}

// Sends a complete answer, then closes the sending side alone, so the client sees the end of the
// response while the socket can still be read. Callers must be done with the request, since
// whatever else arrives is thrown away. The call may last up to the drain limit after the write,
// and the connection's guard stays held meanwhile.
asio::awaitable<void> write_local_response(tcp::socket& socket, ShutdownSignal& shutdown, std::uint16_t status,
                                           std::string_view content_type, std::string_view body) {
  if (shutdown.is_set()) co_return;
  const std::string bytes = local_response_bytes(status, content_type, body);
  (void)co_await unless_shutdown(shutdown,
                                 asio::async_write(socket, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable)));
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  // A refused request may still be arriving (a body over the limit). Closing with unread bytes
  // makes the system reset the connection, and the client may lose the answer before reading it:
  // take what comes for a short while, until the client closes.
  (void)co_await unless_shutdown(shutdown, tarnwick_core_net::runtime::within(kDrainLimit, drain(socket)));
}

void log_capability_reject(std::string_view reason) {
  diagnostics::emit({diagnostics::Level::Warn,
                     "journal_bridge",
                     "local capability reject",
                     {{"category", "local_capability_reject"}, {"reason", std::string(reason)}}});
}

// Runtime and shutdown are taken as shared pointers by value because the helper coroutines get
// plain references to them; this frame keeps both alive until the helpers return.
asio::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<const BridgeRuntime> runtime,
                                       ActiveRequestGuard guard, std::shared_ptr<ShutdownSignal> shutdown) {
  (void)guard;  // held until the task ends
  if (shutdown->is_set()) co_return;
  auto read = co_await unless_shutdown(*shutdown, read_request_head(socket, *shutdown, runtime->max_request_body));
  // The outer optional is empty when shutdown won the race, the inner one when the head was
  // refused or the client went away. Neither leaves anything to answer.
  if (!read || !*read) co_return;
  ReadRequest request = std::move(**read);
  const RequestHead& head = request.head;

  // This comes before the general authorization because a bootstrap request brings its capability
  // in the target. With no capability configured, the path has no special meaning and takes the
  // ordinary route.
  if (head.path() == kBootstrapPath && runtime->capability) {
    log_local_request(head, "bootstrap");
    co_await serve_bootstrap(socket, *shutdown, head, *runtime);
    co_return;
  }

  // A default expected holds a value, which means access is granted; the branches below replace it
  // on refusal. Without a capability, the loopback host check alone decides here.
  std::expected<void, vorn_core::bridge::RejectReason> access;
  if (runtime->capability) {
    access = vorn_core::bridge::authorize(head, *runtime->capability, runtime->port, runtime->settings);
  } else if (!vorn_core::bridge::check_loopback_host(head, runtime->port)) {
    access = std::unexpected(vorn_core::bridge::RejectReason::BadHost);
  }
  if (!access) {
    log_capability_reject(vorn_core::bridge::describe(access.error()));
    const std::uint16_t status = access.error() == vorn_core::bridge::RejectReason::BadMethod ? 405 : 403;
    co_await write_local_response(socket, *shutdown, status, "text/plain", "forbidden");
    co_return;
  }
  // A page of another origin (another port of this machine included) may make the browser send
  // requests here with the session the bridge's own pages hold with the home; only the bridge's
  // own pages may act through it.
  const auto origin = vorn_core::bridge::check_request_origin(head, runtime->port);
  if (!origin) {
    log_capability_reject(vorn_core::bridge::describe(origin.error()));
    co_await write_local_response(socket, *shutdown, 403, "text/plain", "forbidden");
    co_return;
  }

  std::optional<LocalResponse> local;
  // The route sees the head and a status snapshot, not the body. An empty result sends the request
  // upstream; after an answer, unread body bytes are left to the drain in write_local_response.
  if (runtime->local_route) local = runtime->local_route(head, status_snapshot(runtime->status));
  if (local) {
    log_local_request(head, "local");
    co_await write_local_response(socket, *shutdown, local->status, safe_content_type(local->content_type),
                                  local->body);
    co_return;
  }

  log_local_request(head, "upstream");
  Headers headers = prepare_upstream_headers(head, *runtime);
  // Without a callback the response is streamed. This and the header preparation must come before
  // the move below, because head refers into request.
  const bool stream_mode = runtime->stream_response ? runtime->stream_response(head) : true;
  co_await forward_request(socket, std::move(request), std::move(headers), stream_mode, *runtime, *shutdown);
}

// Accepts until stop fires, then winds down and returns the status as it stands after the
// connection tasks have been joined.
asio::awaitable<JournalBridgeStatus> accept_loop(tcp::acceptor listener, std::shared_ptr<const BridgeRuntime> runtime,
                                                 ListenerActiveGuard listener_guard,
                                                 std::shared_ptr<tarnwick_core_net::runtime::Signal> stop,
                                                 std::shared_ptr<ShutdownSignal> shutdown) {
  using namespace asio::experimental::awaitable_operators;
  // Held in an optional so that it can be released before the final snapshot instead of when the
  // coroutine ends.
  std::optional<ListenerActiveGuard> listening(std::move(listener_guard));
  std::list<tarnwick_core_net::runtime::TaskHandle> connections;
  for (;;) {
    // Finished handles are dropped on each pass, which keeps the list from growing with the number
    // of connections served over time.
    std::erase_if(connections, [](const auto& task) { return task.is_finished(); });
    auto outcome = co_await (listener.async_accept(asio::as_tuple(asio::use_awaitable)) ||
                             tarnwick_core_net::runtime::wait_closed(*stop));
    if (outcome.index() != 0) break;
    auto [ec, socket] = std::move(std::get<0>(outcome));
    if (ec) {
      // Out of descriptors or memory, the refused connection stays queued and the next accept
      // would fail at once: wait a little (a stop still ends the wait) instead of spinning.
      const std::optional<std::chrono::milliseconds> pause = tarnwick_core_net::accept_pause::pause_after(ec);
      // An error with no pause is retried at once; accept errors do not end the loop, stop does.
      if (pause) {
        auto waited = co_await (tarnwick_core_net::runtime::sleep_for(*pause) ||
                                tarnwick_core_net::runtime::wait_closed(*stop));
        if (waited.index() != 0) break;
      }
      continue;
    }
    boost::system::error_code ignored;
    // Small streamed pieces go out without waiting for earlier ones to be acknowledged. A failure
    // here costs only latency, so it is ignored.
    socket.set_option(tcp::no_delay(true), ignored);
    // The guard is built here rather than inside the task, so the connection is covered from
    // acceptance, even before its coroutine first runs.
    connections.push_back(tarnwick_core_net::runtime::spawn_task(
        runtime->executor,
        serve_connection(std::move(socket), runtime, ActiveRequestGuard(runtime->status), shutdown)));
  }

  boost::system::error_code ignored;
  // The order matters. Closing the listener ends new arrivals, and setting shutdown wakes the
  // tasks waiting in unless_shutdown. Joining before that signal could wait for as long as a
  // streamed response stays open.
  listener.close(ignored);
  shutdown->set();
  co_await runtime->carrier->shutdown();
  for (const auto& task : connections) co_await task.join();
  connections.clear();
  listening.reset();

  const JournalBridgeStatus snapshot = status_snapshot(runtime->status);
  // The guards live in the joined tasks, so the count should be zero by now. Another value is
  // logged, and the snapshot is returned unchanged.
  if (snapshot.active_requests != 0) {
    diagnostics::emit({diagnostics::Level::Error,
                       "journal_bridge",
                       "shutdown not quiescent",
                       {{"category", "upstream_unreachable"},
                        {"code", "shutdown_not_quiescent"},
                        {"active_requests", std::to_string(snapshot.active_requests)}}});
  }
  co_return snapshot;
}

}  // namespace vorn_transport::journal_bridge
