// The seams: the only ways command logic reaches files, clocks, processes, the event bus, the
// journal server and the link. The front end hands one set of implementations to each
// invocation; tests hand small fakes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/file_stream.h"
#include "tarnwick_core_tarn_client/io_error.h"
#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/link_records.h"
#include "tarnwick_core_tarn_client/resident.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client {

namespace command_table {
struct CommandRecord;
}  // namespace command_table

// The journal server. One attempt per call, no retry; a reply of any status is a reply.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Transport or Timeout on failure.
  [[nodiscard]] virtual std::expected<ZudevoResponse, ZudevoError> request(ZudevoRequest request) = 0;
  [[nodiscard]] virtual std::expected<ZudevoResponse, ZudevoError> upload(ZudevoUpload upload) = 0;
  // Returns as soon as the reply head has arrived; the body is read through the stream.
  [[nodiscard]] virtual std::expected<std::unique_ptr<ZudevoStream>, ZudevoError> open_sse(
      ZudevoStreamRequest request) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
  // Time elapsed since the clock object was made.
  virtual std::chrono::nanoseconds monotonic() const = 0;
  // Blocks the calling thread for `duration`.
  virtual void sleep(std::chrono::nanoseconds duration) const = 0;
};

// The result of one wait on the chat event source.
struct ChatEventPoll {
  enum class Kind { Event, Closed, TimedOut };
  Kind kind = Kind::TimedOut;
  JsonValue event{};  // the decoded object when kind is Event

  static ChatEventPoll event_of(JsonValue object) { return {Kind::Event, std::move(object)}; }
  static ChatEventPoll closed() { return {Kind::Closed, {}}; }
  static ChatEventPoll timed_out() { return {Kind::TimedOut, {}}; }
};

// The journal's event stream, read on a thread of its own.
class ChatEventSource {
 public:
  virtual ~ChatEventSource() = default;
  // Opens "/sse/events" with class Stream through `transport.open_sse`; its error is passed
  // back unchanged.
  [[nodiscard]] virtual std::expected<void, ZudevoError> open(HttpTransport& transport) = 0;
  // Waits at most `wait` for the next event. Once the stream has ended every wait answers
  // Closed. A source never opened sleeps the full `wait` on `clock` and answers TimedOut.
  virtual ChatEventPoll next(std::chrono::nanoseconds wait, const Clock& clock) = 0;
};

class FileProvider {
 public:
  virtual ~FileProvider() = default;
  [[nodiscard]] virtual std::expected<std::string, IoError> read(const std::filesystem::path& path) const = 0;
  // Content that is not UTF-8 is an error (EILSEQ).
  [[nodiscard]] virtual std::expected<std::string, IoError> read_to_string(const std::filesystem::path& path) const = 0;
  // True when the path's metadata can be read, symbolic links followed.
  virtual bool exists(const std::filesystem::path& path) const = 0;
  virtual bool is_file(const std::filesystem::path& path) const = 0;
  [[nodiscard]] virtual std::expected<std::filesystem::path, IoError> canonicalize(
      const std::filesystem::path& path) const = 0;
  // The file opened for reading in pieces, its size taken now. Fails wherever `read` would
  // fail at once, with the same error. This default reads the whole file through `read`.
  [[nodiscard]] virtual std::expected<std::unique_ptr<FileStream>, IoError> open_stream(const std::filesystem::path& path) const;
};

class BuildIdentityProvider {
 public:
  virtual ~BuildIdentityProvider() = default;
  // A JSON object describing the build; its keys are the implementation's.
  virtual JsonValue build_identity() const = 0;
};

class ClientItemIdProvider {
 public:
  virtual ~ClientItemIdProvider() = default;
  // A fresh identifier for an uploaded item.
  virtual std::string client_item_id() = 0;
};

class NotificationSink {
 public:
  virtual ~NotificationSink() = default;
  // Writes one already-formatted line (the caller supplies its line end) to the event bus;
  // false on any failure.
  virtual bool send_line(const std::string& line) = 0;
};

struct ProcessOutput {
  std::string stdout_bytes{};
  std::string stderr_bytes{};
  std::int32_t exit_code = 0;  // 1 when the child was ended by a signal
  bool operator==(const ProcessOutput&) const = default;
};

class ProcessSpawner {
 public:
  virtual ~ProcessSpawner() = default;
  // Runs `program` with `args`, waits for it and captures both outputs; an error only when
  // the program cannot be started.
  [[nodiscard]] virtual std::expected<ProcessOutput, IoError> run(const std::string& program,
                                                     const std::vector<std::string>& args) = 0;
};

class LinkJoinPairingSeam {
 public:
  virtual ~LinkJoinPairingSeam() = default;
  // Each blocks until one pairing exchange has ended.
  [[nodiscard]] virtual LinkJoinPairingOutcome pair_direct(LinkJoinDirectRequest request) = 0;
  [[nodiscard]] virtual LinkJoinPairingOutcome pair_relay(LinkJoinRelayRequest request) = 0;
};

// A running loopback gateway to the home journal.
class LinkServeSession {
 public:
  virtual ~LinkServeSession() = default;
  virtual std::uint16_t bound_port() const = 0;
  // Blocks until `shutdown` answers and the gateway has stopped. Called at most once: the
  // session is finished afterwards.
  [[nodiscard]] virtual std::expected<void, LinkServeFailure> serve(ShutdownSignal& shutdown) = 0;
};

class LinkServeRunner {
 public:
  virtual ~LinkServeRunner() = default;
  // Binds the loopback listener before returning.
  [[nodiscard]] virtual std::expected<std::unique_ptr<LinkServeSession>, LinkServeFailure> start(
      LinkServeSettings settings) = 0;
};

// Standard input. Only the commands that consume it ask, and only for what they need: every other
// command leaves descriptor 0 untouched, so a script's remaining input stays where it was, and a
// consumer reads no further than the answer or the document it wants.
class StdinProvider {
 public:
  virtual ~StdinProvider() = default;
  // Nothing when standard input is a terminal. Otherwise its next line: the bytes up to and
  // including the next "\n", but never more than `max_bytes` of them (a longer line gives its
  // first `max_bytes` bytes and the rest stays unread); at the end of input what came before it,
  // the empty text once nothing is left. Nothing past the line is read.
  [[nodiscard]] virtual std::expected<std::optional<std::string>, IoError> read_line(std::size_t max_bytes) = 0;
  // Nothing when standard input is a terminal; otherwise what is left of it, but never more
  // than `max_bytes` bytes.
  [[nodiscard]] virtual std::expected<std::optional<std::string>, IoError> read_rest(std::size_t max_bytes) = 0;
};

// Standard output for a command that waits: what it writes here reaches the user at once, while
// the command still waits, and its outcome's stdout then holds only what follows.
class StdoutSink {
 public:
  virtual ~StdoutSink() = default;
  virtual void write(std::string_view text) = 0;
};

// The answer of every handler and dispatcher. The front end writes stdout, then stderr, and
// exits with the code, replacing any code outside 0-255 by 75.
struct CommandOutput {
  std::string stdout_text{};
  std::string stderr_text{};
  std::int32_t exit_code = 0;
  bool operator==(const CommandOutput&) const = default;
};

// What a command handler receives, borrowed for the duration of the call. Which optional seams
// are present depends on the top-level command; a handler that needs an absent one answers
// with its own error.
struct CommandInvocation {
  std::vector<std::string> argv{};               // the words after the matched command words
  // The command's record in the command table, set by the dispatcher: the words are read
  // against its parameters (kit::parse) and its request goes to its route (kit::route).
  const command_table::CommandRecord* record = nullptr;
  std::map<std::string, std::string> env{};      // the process environment, sorted by name
  StdinProvider* stdin_source = nullptr;         // none: no piped input, the empty text
  std::string today{};                           // local date, "%Y%m%d"
  HttpTransport& transport;
  const Clock* clock = nullptr;
  // The front end's clock, for handlers that read the time although their command is given no
  // `clock`; handlers reach it through `kit::command_clock`.
  const Clock* fallback_clock = nullptr;
  ChatEventSource* chat_events = nullptr;
  const FileProvider* files = nullptr;
  const BuildIdentityProvider* build_identity = nullptr;
  ClientItemIdProvider* client_item_id = nullptr;
  NotificationSink* notifications = nullptr;
  LinkJoinPairingSeam* link_pairing = nullptr;
  LinkServeRunner* link_serve = nullptr;
  std::optional<std::filesystem::path> journal_root{};
  StdoutSink* live_stdout = nullptr;             // none: everything goes into the outcome

  // The text piped on standard input, read now: the empty text when standard input is a terminal
  // or the invocation has no stdin source, nothing when the input runs past `max_bytes` (what
  // follows the bound is left unread). Input that is not UTF-8 and a failed read are the outcome
  // that ends the command: "native tarn stdin read failed: {error}", exit 75.
  [[nodiscard]] std::expected<std::optional<std::string>, CommandOutput> piped_stdin(std::size_t max_bytes) const;

  // The next line piped on standard input, without its "\n" or a "\r" before it: nothing at the
  // end of input, when standard input is a terminal or the invocation has no stdin source, and
  // when the line runs past `max_bytes` (then nothing more of it is read). A line that is not
  // UTF-8 and a failed read end the command as above.
  [[nodiscard]] std::expected<std::optional<std::string>, CommandOutput> piped_line(std::size_t max_bytes) const;
};

}  // namespace tarnwick_core_tarn_client
