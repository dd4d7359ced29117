// The real seam implementations against real files, sockets, processes and the fake journal
// server.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "support/fake_journal_server.h"
#include "support/socket_recorder.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "tarnwick_core_cli/args.h"
#include "tarnwick_core_tarn/build_identity.h"
#include "tarnwick_core_tarn/chat_event_source.h"
#include "tarnwick_core_tarn/client_item_id.h"
#include "tarnwick_core_tarn/file_provider.h"
#include "tarnwick_core_tarn/process_spawner.h"
#include "tarnwick_core_tarn/system_clock.h"
#include "tarnwick_core_tarn/unix_notification_sink.h"
#include "tarnwick_core_tarn_client/transport.h"

namespace tarnwick_core_tarn {
namespace {

using namespace std::chrono_literals;
using tarnwick_core_tarn_client::ChatEventPoll;
using tarnwick_core_tarn_client::JsonValue;

// A Unix listener that accepts one connection and keeps everything it is sent.
class UnixListener {
 public:
  // Binding and listening finish before the thread starts, so a sender may connect as soon as the
  // constructor returns, even if accept has not run yet. The checks are EXPECT because the fatal
  // ASSERT form returns from the function and cannot be used in a constructor.
  explicit UnixListener(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-initialised and the copy stops one byte short, so the path stays
    // null-terminated even when it is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    // The thread captures this and fills received_ without a lock. That holds up because the
    // object stays in place and received_ is read after the join.
    reader_ = std::thread([this] {
      const int peer = ::accept(fd_, nullptr, nullptr);
      if (peer < 0) return;
      char buffer[4096];
      // Reading goes on until the peer closes (0) or an error (-1), so a line that arrives in
      // pieces is still collected whole.
      ssize_t got = 0;
      while ((got = ::read(peer, buffer, sizeof buffer)) > 0) received_.append(buffer, static_cast<std::size_t>(got));
      ::close(peer);
    });
  }
  // Joins if received() was not called, since destroying a joinable std::thread ends the program.
  // The socket is closed after the join because the thread uses it in accept. A sender must have
  // connected, or the join keeps waiting.
  ~UnixListener() {
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
  }
  // Waits for the sender to finish and gives what arrived.
  std::string received() {
    // Call this once: joining a second time throws. It returns when the sender has closed its end.
    reader_.join();
    return received_;
  }

 private:
  int fd_ = -1;
  std::thread reader_;
  std::string received_;
};

TEST(UnixNotificationSink, DeliversTheLineByteForByte) {
  tarnwick_test::TempDir dir;
  const std::string socket = dir / "vazevuzu.sock";
  UnixListener listener(socket);
  UnixNotificationSink sink(socket);
  const std::string line = "{\"tract\":\"notification\",\"message\":\"héllo\"}\n";
  EXPECT_TRUE(sink.send_line(line));
  // received() returns only after end of file, so getting here also shows that send_line closed
  // its connection.
  EXPECT_EQ(listener.received(), line);
}

// A missing path, a regular file and a path longer than a Unix socket address can hold all come
// back as false, not as an exception.
TEST(UnixNotificationSink, FailsWithoutAListener) {
  tarnwick_test::TempDir dir;
  EXPECT_FALSE(UnixNotificationSink(dir / "vazevuzu.sock").send_line("x\n"));
  dir.write("not-a-socket", "");
  EXPECT_FALSE(UnixNotificationSink(dir / "not-a-socket").send_line("x\n"));
  EXPECT_FALSE(UnixNotificationSink(std::string(200, 'a')).send_line("x\n"));  // too long a path
}

TEST(ChannelChatEventSource, NeverOpenedSleepsAndTimesOut) {
  ChannelChatEventSource source;
  tarnwick_test::TestClock clock;
  EXPECT_EQ(source.next(2s, clock).kind, ChatEventPoll::Kind::TimedOut);
  // The wait goes through the clock passed in and lasts the full timeout, so a caller that polls
  // an unopened source in a loop does not spin.
  EXPECT_EQ(clock.slept(), 2s);
}

TEST(ChannelChatEventSource, DeliversEventsInOrderThenClosed) {
  tarnwick_test::FakeJournalServer server;
  server.serve_events("/sse/events");
  tarnwick_core_tarn_client::LoopbackHttpTransport transport(server.port());
  ChannelChatEventSource source;
  ASSERT_TRUE(source.open(transport).has_value());
  // Events pushed before the server has a connected client could be missed, so the test waits for
  // the connection first.
  ASSERT_TRUE(server.wait_for_event_clients(1));
  const SystemClock clock;

  // One event split across two pushes arrives once, whole.
  server.push_events("data: {\"type\": \"a\", \"n\": 1}\n\ndata: {\"type\":");
  // Completes the "b" event begun in the previous push, then adds a comment line and a data line
  // holding an array. Neither of the last two yields an event.
  server.push_events(" \"b\"}\n\n: a comment\ndata: [1, 2]\n\n");
  auto first = source.next(10s, clock);
  ASSERT_EQ(first.kind, ChatEventPoll::Kind::Event);
  EXPECT_EQ(first.event, JsonValue::parse(R"({"type": "a", "n": 1})"));
  auto second = source.next(10s, clock);
  ASSERT_EQ(second.kind, ChatEventPoll::Kind::Event);
  EXPECT_EQ(second.event, JsonValue::parse(R"({"type": "b"})"));
  // Nothing is left after "b": the array [1, 2] is valid JSON but not an object, and it was
  // dropped without closing the stream.
  EXPECT_EQ(source.next(1ms, clock).kind, ChatEventPoll::Kind::TimedOut);

  server.end_events();
  EXPECT_EQ(source.next(10s, clock).kind, ChatEventPoll::Kind::Closed);
  // Closed is a lasting state, not an event consumed once, so a repeated poll reports it again.
  EXPECT_EQ(source.next(10s, clock).kind, ChatEventPoll::Kind::Closed);
}

TEST(ChannelChatEventSource, GoingAwayClosesAQuietStreamAndEndsItsReader) {
  // A peer that opens the event stream and then says nothing: only the source's own end can
  // finish the reader's wait, and its closing the connection shows the reader is gone.
  const auto peer = tarnwick_test::SocketRecorder::tcp(0);
  std::shared_ptr<tarnwick_test::RecordedConnection> connection;
  // The headers are sent from a second thread because open() runs on this one and needs a response
  // while it is in progress.
  std::thread answer([&] {
    connection = peer->wait_connection(0, 10s);
    if (connection) {
      connection->send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    }
  });
  tarnwick_core_tarn_client::LoopbackHttpTransport transport(peer->port());
  {
    // The inner scope makes the source's destructor run before the end-of-file check below it.
    ChannelChatEventSource source;
    const auto opened = source.open(transport);
    // Joined before the assertions, because a failed ASSERT returns from the test and destroying a
    // joinable thread would end the program. The join also makes the thread's write to connection
    // visible here.
    answer.join();
    ASSERT_TRUE(opened.has_value()) << opened.error().describe();
    ASSERT_NE(connection, nullptr);
    // An open stream with no data reports TimedOut, not Closed.
    EXPECT_EQ(source.next(1ms, SystemClock()).kind, ChatEventPoll::Kind::TimedOut);
  }
  // The connection object is still held here, so the end of file it sees comes from the client
  // side.
  EXPECT_TRUE(connection->wait_eof(10s));
}

TEST(ChannelChatEventSource, OpeningAgainEndsTheEarlierReader) {
  const auto peer = tarnwick_test::SocketRecorder::tcp(0);
  std::thread answer([&] {
    // Both open() calls need an answer, so the headers go out on connection 0 and then on
    // connection 1.
    for (std::size_t i = 0; i < 2; ++i) {
      if (auto c = peer->wait_connection(i, 10s)) {
        c->send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
      }
    }
  });
  tarnwick_core_tarn_client::LoopbackHttpTransport transport(peer->port());
  ChannelChatEventSource source;
  ASSERT_TRUE(source.open(transport).has_value());
  ASSERT_TRUE(source.open(transport).has_value());
  answer.join();
  const auto first = peer->wait_connection(0, 10s);
  ASSERT_NE(first, nullptr);
  // End of file on the first connection shows that the second open() dropped the earlier stream.
  EXPECT_TRUE(first->wait_eof(10s));
  const auto second = peer->wait_connection(1, 10s);
  ASSERT_NE(second, nullptr);
  // Chunk sizes are hexadecimal: 5 covers "data:", and b, which is 11, covers the space, the eight
  // characters of the object and two newlines. The split falls inside a line, so the chunks must
  // be joined before the event is parsed.
  second->send("5\r\ndata:\r\n");
  second->send("b\r\n {\"n\": 2}\n\n\r\n");
  const auto event = source.next(10s, SystemClock());
  ASSERT_EQ(event.kind, ChatEventPoll::Kind::Event);
  EXPECT_EQ(event.event, JsonValue::parse(R"({"n": 2})"));
}

// A failed connection is returned from open() itself as a Transport error, so the caller learns of
// it before polling.
TEST(ChannelChatEventSource, OpenFailureIsTheTransportError) {
  tarnwick_core_tarn_client::LoopbackHttpTransport transport(0);  // no port: every call fails
  ChannelChatEventSource source;
  auto opened = source.open(transport);
  ASSERT_FALSE(opened.has_value());
  EXPECT_TRUE(opened.error().is<tarnwick_core_tarn_client::ZudevoError::Transport>());
}

TEST(ClientItemId, VersionFourWithoutHyphens) {
  RealClientItemIdProvider provider;
  const std::string first = provider.client_item_id();
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
  // Without hyphens, the version digit of a UUID is character 12 and the variant digit is
  // character 16, which must be 8, 9, a or b.
  EXPECT_EQ(first[12], '4');
  EXPECT_NE(std::string_view("89ab").find(first[16]), std::string_view::npos) << first;
  EXPECT_NE(provider.client_item_id(), first);

  // Fixed input shows which bits are overwritten. Byte 6 goes from ff to 4f and byte 8 from ff to
  // bf; from zero they become 40 and 80. The other bytes pass through unchanged.
  std::array<std::uint8_t, 16> all_ones{};
  all_ones.fill(0xFF);
  EXPECT_EQ(format_client_item_id(all_ones), "ffffffffffff4fffbfffffffffffffff");
  EXPECT_EQ(format_client_item_id({}), "00000000000040008000000000000000");
}

TEST(RealProcessSpawner, CapturesBothStreamsAndTheCode) {
  RealProcessSpawner spawner;
  // With an empty standard input, read hits end of file at once and the script prints "[]". An
  // inherited terminal would leave the child waiting.
  auto run = spawner.run("sh", {"-c", "printf out; printf err >&2; read line; printf \"[$line]\"; exit 3"});
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->stdout_bytes, "out[]");  // standard input is empty
  EXPECT_EQ(run->stderr_bytes, "err");
  EXPECT_EQ(run->exit_code, 3);

  // Large outputs on both streams at once do not stall the child.
  run = spawner.run("sh", {"-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"});
  // 300000 bytes exceed the usual pipe capacity. A parent that read standard output to its end
  // first would wait forever, because the child would be blocked writing to standard error.
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->stdout_bytes.size(), 300000u);
  EXPECT_EQ(run->stderr_bytes.size(), 300000u);

  run = spawner.run("sh", {"-c", "kill -TERM $$"});
  ASSERT_TRUE(run.has_value());
  // A child ended by a signal is reported as plain 1, not as the shell's 128 plus the signal
  // number, which would be 143 for TERM.
  EXPECT_EQ(run->exit_code, 1);

  // A program that cannot be started is an error carrying errno, not a run with exit code 127.
  auto missing = spawner.run("tarnwick-no-such-program", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().error_number, ENOENT);
}

// Answers every run with one scripted result.
class ScriptedSpawner final : public tarnwick_core_tarn_client::ProcessSpawner {
 public:
  explicit ScriptedSpawner(std::expected<tarnwick_core_tarn_client::ProcessOutput, tarnwick_core_tarn_client::IoError>
                               answer)
      : answer_(std::move(answer)) {}
  std::expected<tarnwick_core_tarn_client::ProcessOutput, tarnwick_core_tarn_client::IoError> run(
      const std::string& program, const std::vector<std::string>& args) override {
    // Program and arguments are appended to one flat list across runs, so comparing the list also
    // reveals a second run.
    calls.push_back(program);
    calls.insert(calls.end(), args.begin(), args.end());
    return answer_;
  }
  std::vector<std::string> calls;

 private:
  std::expected<tarnwick_core_tarn_client::ProcessOutput, tarnwick_core_tarn_client::IoError> answer_;
};

TEST(RealBuildIdentityProvider, RevisionFromGit) {
  using tarnwick_core_tarn_client::IoError;
  using tarnwick_core_tarn_client::ProcessOutput;
  struct Case {
    std::expected<ProcessOutput, IoError> git;
    std::string revision;  // JSON
  };
  // Output is trimmed before use. A non-zero exit discards it even when it looks like a revision,
  // and blank output, bytes that are not UTF-8 and a failed start give null as well.
  const std::vector<Case> cases = {
      {ProcessOutput{.stdout_bytes = " 1a2b3c4\n", .exit_code = 0}, "\"1a2b3c4\""},
      {ProcessOutput{.stdout_bytes = "1a2b3c4\n", .exit_code = 128}, "null"},
      {ProcessOutput{.stdout_bytes = " \n\t", .exit_code = 0}, "null"},
      {ProcessOutput{.stdout_bytes = "\xff\n", .exit_code = 0}, "null"},
      {std::unexpected(IoError{ENOENT}), "null"},
  };
  for (const Case& c : cases) {
    ScriptedSpawner git(c.git);
    const JsonValue identity = RealBuildIdentityProvider(git).build_identity();
    EXPECT_EQ(git.calls, (std::vector<std::string>{"git", "rev-parse", "--short", "HEAD"}));
    // Comparing the dumped text pins the field order too. The expected revision is already JSON,
    // quotes included, so it can be spliced in; the version comes from kVersion and so follows a
    // version change.
    EXPECT_EQ(identity.dump(),
              R"({"version":")" + std::string(tarnwick_core_cli::kVersion) + R"(","revision":)" + c.revision +
                  R"(,"platform":{"system":"macos","release":"","machine":"aarch64","python":"?"}})");
  }
}

TEST(RealBuildIdentityProvider, OutsideAWorkTreeHasNoRevision) {
  tarnwick_test::TempDir dir;
  const auto before = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back before the temporary
  // directory goes out of scope. The check relies on that directory not lying inside a git work
  // tree.
  std::filesystem::current_path(dir.path());
  RealProcessSpawner spawner;
  const JsonValue identity = RealBuildIdentityProvider(spawner).build_identity();
  std::filesystem::current_path(before);
  EXPECT_TRUE(identity["revision"].is_null()) << identity.dump();
}

TEST(RealFileProvider, ReadsAndInspects) {
  tarnwick_test::TempDir dir;
  const std::string text = dir.write("a.txt", "hello\n");
  // The length is given explicitly because the second byte is a null, which would otherwise end
  // the string after one byte.
  const std::string binary = dir.write("b.bin", std::string("\xff\x00", 2));
  const RealFileProvider files;
  EXPECT_EQ(files.read(text), "hello\n");
  EXPECT_EQ(files.read(binary), std::string("\xff\x00", 2));
  EXPECT_EQ(files.read_to_string(text), "hello\n");
  // Reading as text requires valid UTF-8, and the byte ff can never occur in it. The same file
  // reads fine as raw bytes above.
  EXPECT_FALSE(files.read_to_string(binary).has_value());
  auto missing = files.read(dir / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().describe(), "No such file or directory (os error 2)");

  EXPECT_TRUE(files.exists(text));
  EXPECT_TRUE(files.exists(dir.path()));
  EXPECT_FALSE(files.exists(dir / "missing"));
  EXPECT_TRUE(files.is_file(text));
  EXPECT_FALSE(files.is_file(dir.path()));
  EXPECT_FALSE(files.is_file(dir / "missing"));

  std::filesystem::create_symlink(text, dir / "link");
  EXPECT_TRUE(files.is_file(dir / "link"));
  // Compared with the canonical form of the target, not with text itself, because the temporary
  // directory may be reached through a symlink.
  EXPECT_EQ(files.canonicalize(dir / "link"), std::filesystem::canonical(text));
  // The path is resolved on disk and not simplified as text: "x/.." would cancel out on paper but
  // fails here.
  EXPECT_EQ(files.canonicalize(dir.path() + "/./x/../a.txt").has_value(), false);  // x does not exist
  EXPECT_FALSE(files.canonicalize(dir / "missing").has_value());
}

TEST(SystemClock, MonotonicGrowsAndSleeps) {
  const SystemClock clock;
  const auto start = clock.monotonic();
  clock.sleep(1ms);
  // At least 1ms, since a sleep may overrun but must not end early.
  EXPECT_GE(clock.monotonic() - start, 1ms);
}

}  // namespace
}  // namespace tarnwick_core_tarn
