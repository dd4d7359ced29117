// A stand-in for the journal's web server, for every `tarn` test: it listens on an ephemeral
// port of 127.0.0.1, serves scripted replies per method and path, streams server-sent events
// that the test pushes, and records every request it receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwick_test {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body, as it arrived.
struct MultipartPart {
  HeaderPairs headers{};                       // the part's own header lines, in order
  std::string name{};                          // raw text between the quotes after name=
  std::optional<std::string> filename{};       // raw text between the quotes after filename=
  std::optional<std::string> content_type{};
  std::string data{};
};

struct RecordedRequest {
  std::string method{};
  std::string target{};  // raw request target, exactly as sent
  std::string path{};    // target up to the first "?"
  std::string query;   // target after the first "?" (empty when none)
  HeaderPairs headers{}; // in order, names as sent
  std::string body{};    // raw bytes; empty when the server counts bodies
  std::vector<MultipartPart> parts{};  // filled for multipart/form-data bodies
  // Filled whether bodies are kept or counted.
  std::uint64_t body_bytes = 0;
  std::string body_sha256{};   // lower-case hex
  // False when the peer closed before the body its head announced was complete; only a
  // counting server records such requests.
  bool body_complete = true;

  // The first header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
  bool has_header(std::string_view name) const { return header(name).has_value(); }
};

// One scripted reply.
struct Reply {
  enum class Framing {
    ContentLength,   // "Content-Length" and the body
    Chunked,         // "Transfer-Encoding: chunked", the body in chunks of chunk_size
    CloseDelimited,  // no length: the body ends when the connection closes
  };
  enum class Fault {
    None,
    Hang,           // read the request, never answer (until the server stops)
    Close,          // read the request, close without a word
    HangAfterHead,  // send the head and part of the body (chunked), then hang
    CloseMidBody,   // send the head and half the declared body, then close
    Endless,        // send the head (chunked, or close-delimited when so framed) and the body
                    // over and over until the client goes
  };

  int status = 200;
  std::string body{};
  std::string content_type = "application/json";
  HeaderPairs headers{};  // extra reply headers
  std::chrono::milliseconds delay{0};  // before anything is sent
  Framing framing = Framing::ContentLength;
  std::size_t chunk_size = 0;  // 0: the whole body in one chunk
  Fault fault = Fault::None;
  std::optional<std::uint64_t> declared_length{};  // Content-Length sent instead of the body's size
  std::string push_events{};  // appended to the event stream after this reply is sent

  // Bytes sent as they are in place of the head and body the server would build, for answers no
  // sound server gives: `before`, then `flood` whole, over and over, until at least `flood_bytes`
  // of it were sent (or the client went), then `after`; the connection then closes.
  struct Verbatim {
    std::string before{};
    std::string flood{};
    std::uint64_t flood_bytes = 0;
    std::string after{};
  };
  std::optional<Verbatim> verbatim{};

  static Reply json(int status, const nlohmann::ordered_json& body);
  static Reply raw(int status, std::string body, std::string content_type = "text/plain");
  static Reply bytes(Verbatim wire);
  static Reply hang();
  static Reply close();

  Reply& after(std::chrono::milliseconds wait) { delay = wait; return *this; }
  Reply& chunked(std::size_t size = 0) { framing = Framing::Chunked; chunk_size = size; return *this; }
  Reply& close_delimited() { framing = Framing::CloseDelimited; return *this; }
  Reply& with_fault(Fault f) { fault = f; return *this; }
  // Declares `length` and sends the body, then closes.
  Reply& declaring(std::uint64_t length) { declared_length = length; return *this; }
  Reply& with_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  Reply& then_push_events(std::string bytes) { push_events = std::move(bytes); return *this; }
};

// Writes "{port}\n" to health/zudevo.port in `journal`, creating health/ when needed.
void write_port_file(const std::string& journal, std::uint16_t port);

class FakeJournalServer {
 public:
  FakeJournalServer();
  // Stops serving: ends every hanging reply and event stream, joins every thread.
  ~FakeJournalServer();
  FakeJournalServer(const FakeJournalServer&) = delete;
  FakeJournalServer& operator=(const FakeJournalServer&) = delete;

  std::uint16_t port() const { return port_; }

  // Writes "{port}\n" to health/zudevo.port in `journal`, creating health/ when needed.
  void write_port_file(const std::string& journal) const;

  // Replies for `method` and `path` (the target without its query), served in order; the last
  // one repeats, so one reply serves every request and a sequence serves paging or polling.
  // Unscripted requests get 404 {"error": "no scripted reply"}.
  void on(std::string method, std::string path, std::vector<Reply> replies);
  void on(std::string method, std::string path, Reply reply);
  // The reply to every request no script names, in place of the 404.
  void otherwise(Reply reply);

  // A GET of `path` opens an event stream: a 200 "text/event-stream" chunked head, then every
  // byte pushed so far and later, one chunk per push, until end_events.
  void serve_events(std::string path);
  void push_events(std::string bytes);
  void end_events();
  // True once `count` pushes were made (a reply's own push included), false after `timeout`.
  bool wait_for_pushes(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // True once `count` event streams are open (or were opened), false after `timeout`.
  bool wait_for_event_clients(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // From now on request bodies are hashed and counted as they arrive and none is kept, so a
  // body of gigabytes costs no memory; requests whose body ends early are recorded too.
  void count_bodies();

  std::vector<RecordedRequest> requests() const;
  // True once `count` requests have arrived, false after `timeout`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  struct Connection;
  void accept_loop();
  void serve_connection(std::shared_ptr<Connection> connection);
  // Reads one request whose body is counted, not kept; false when nothing could be read.
  bool read_counted(Connection& connection, RecordedRequest& request, bool& keep_alive);
  bool serve_reply(Connection& connection, const Reply& reply);
  void serve_event_stream(Connection& connection);
  // Waits until the server stops or `wait` passes; true when the server is stopping.
  bool sleep_or_stop(std::chrono::milliseconds wait);
  std::optional<Reply> next_reply(const std::string& method, const std::string& path, bool& is_event_stream);

  struct Impl;
  std::unique_ptr<Impl> impl_{};
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  bool counting_ = false;
  std::map<std::pair<std::string, std::string>, std::vector<Reply>> scripts_{};
  std::optional<Reply> otherwise_{};
  std::map<std::pair<std::string, std::string>, std::size_t> served_{};
  std::vector<std::string> event_paths_{};
  std::vector<std::string> event_log_{};
  bool events_ended_ = false;
  std::size_t event_clients_ = 0;
  std::vector<RecordedRequest> requests_{};
  std::vector<std::shared_ptr<Connection>> connections_{};
  std::vector<std::thread> threads_{};
  std::thread acceptor_thread_{};
};

// SHA-256 of `bytes` in lower-case hex, as RecordedRequest::body_sha256 holds it.
std::string sha256_hex(std::string_view bytes);

}  // namespace tarnwick_test
