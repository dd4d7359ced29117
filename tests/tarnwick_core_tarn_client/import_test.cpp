// The import handler with seams the end-to-end runs cannot script: time-outs, missing
// providers, and local files that fail to open or to read while they are uploaded.
#include <gtest/gtest.h>

#include <cerrno>

#include "support/command_output_printer.h"
#include "support/fake_journal_server.h"
#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/handlers/import/import_command.h"
#include "tarnwick_core_tarn_client/transport.h"
#include "support/handler_record.h"

namespace tarnwick_core_tarn_client {
namespace {

using handlers::import::import_top_level;
using tarnwick_test_support::ScriptedTransport;

// Every path is a regular file; opening gives `open` (a stream of 3 bytes announced as 2 MiB,
// or an error).
class FailingFiles final : public FileProvider {
 public:
  // Without an error here, opening succeeds and the failure comes later, while the stream is being
  // read.
  explicit FailingFiles(std::optional<IoError> open_error) : open_error_(std::move(open_error)) {}
  std::expected<std::string, IoError> read(const std::filesystem::path&) const override { return "abc"; }
  std::expected<std::string, IoError> read_to_string(const std::filesystem::path&) const override { return "abc"; }
  bool exists(const std::filesystem::path&) const override { return true; }
  bool is_file(const std::filesystem::path&) const override { return true; }
  std::expected<std::filesystem::path, IoError> canonicalize(const std::filesystem::path& p) const override {
    return p;
  }
  std::expected<std::unique_ptr<FileStream>, IoError> open_stream(const std::filesystem::path&) const override {
    if (open_error_) return std::unexpected(*open_error_);
    // Each call makes a fresh stream, since a stream gives its bytes only once.
    return std::make_unique<Shrunk>();
  }

 private:
  class Shrunk final : public FileStream {
   public:
    // Announces 2 << 20 = 2,097,152 bytes, far more than the 3 that follow.
    Shrunk() : FileStream(2u << 20) {}

   protected:
    // The first call hands over 3 bytes and later calls return 0, which means the end of the data.
    // The gap between that and the announced size is what the upload has to notice. The buffer
    // needs room for at least 3 bytes.
    std::expected<std::size_t, IoError> read_some(std::span<char> buffer) override {
      if (given_) return 0;
      given_ = true;
      buffer[0] = buffer[1] = buffer[2] = 'x';
      return 3;
    }

   private:
    bool given_ = false;
  };
  std::optional<IoError> open_error_;
};

// Runs the handler with only the given seams filled in; a null files pointer means that no file
// provider exists. The transport is the caller's, so its recorded requests can be read afterwards.
CommandOutput run(HttpTransport& transport, std::vector<std::string> words, const FileProvider* files = nullptr) {
  return import_top_level(CommandInvocation{.argv = std::move(words),
                                            .record = &tarnwick_test_support::record_of(&import_top_level),
                                            .transport = transport,
                                            .files = files});
}

// The expected result of a failed import: nothing on standard output, the given text on the error
// output and exit code 1.
CommandOutput failed(std::string err) { return CommandOutput{.stderr_text = std::move(err), .exit_code = 1}; }

// Without a file provider nothing can be uploaded, so the path itself is sent to save-path. The
// scripted replies are used in order: the first answers the staging, the second the start of
// processing.
TEST(ImportHandler, WithoutProvidersStagesByPathWithAZeroId) {
  ScriptedTransport transport;
  transport.reply(200, R"({"path": "/j/a.mov", "timestamp": "T"})");
  transport.reply(200, R"({"task_id": "t"})");
  EXPECT_EQ(run(transport, {"a.mov", "--force"}),
            CommandOutput{.stdout_text = "staged /j/a.mov\ntimestamp T\nqueued processing task t\n"});
  ASSERT_EQ(transport.requests().size(), 2u);
  const ZudevoRequest& stage = transport.requests()[0];
  EXPECT_EQ(stage.path, "/app/import/api/save-path");
  EXPECT_EQ(stage.method, ZudevoMethod::Post);
  EXPECT_EQ(stage.timeout_class, TimeoutClass::Standard);
  // With no source of ids the client_item_id is 32 zeros, so the whole body can be compared as
  // text.
  EXPECT_EQ(stage.body->dump(), R"({"client_item_id":"00000000000000000000000000000000","path":"a.mov"})");
  // Path and timestamp come from the staging reply, not from the command line: "/j/a.mov" is sent,
  // not "a.mov". The --force word becomes the force member.
  EXPECT_EQ(transport.requests()[1].body->dump(), R"({"path":"/j/a.mov","timestamp":"T","force":true})");
}

// By now the file is already staged, so each message names the staged path and says that only the
// queueing failed. A time-out adds a second line with the transport's own text. The inner words of
// the other errors, such as "connection refused" or "bad chunk", are not shown.
TEST(ImportHandler, StartFailures) {
  struct Case {
    ZudevoError error;
    std::string err;
  };
  const std::string lead = "tarn import: staged /j/a.mov but processing was not queued: ";
  const Case cases[] = {
      {ZudevoError{ZudevoError::Timeout{"POST /app/import/api/start exceeded local zudevo timeout (connect=2s, "
                                        "read=20s, total=30s)"}},
       lead + "The journal didn't answer in time.\n" +
           "tarn import: POST /app/import/api/start exceeded local zudevo timeout (connect=2s, read=20s, total=30s)\n"},
      {ZudevoError{ZudevoError::Transport{"connection refused"}}, lead + "couldn't reach the journal\n"},
      {ZudevoError{ZudevoError::MalformedAnswer{"bad chunk"}},
       lead + "The journal's answer could not be read (malformed HTTP).\n"},
      {ZudevoError{ZudevoError::OutOfMemory{}}, lead + "There was not enough memory to read the journal's answer.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    ScriptedTransport transport;
    // The order matters: this reply lets the staging succeed, so the scripted failure falls on the
    // start request.
    transport.reply(200, R"({"path": "/j/a.mov", "timestamp": "T"})");
    transport.fail(c.error);
    EXPECT_EQ(run(transport, {"a.mov"}), failed(c.err));
  }
}

// Here the first request fails, so there is no staged path to report and the wording is "failed to
// stage import".
TEST(ImportHandler, StageTimeOutShowsItsText) {
  ScriptedTransport transport;
  transport.fail(ZudevoError{ZudevoError::Timeout{"the limits"}});
  EXPECT_EQ(run(transport, {"a.mov"}),
            failed("tarn import: failed to stage import: The journal didn't answer in time.\ntarn import: the limits\n"));
}

// A file that cannot be opened, or that ends before its opened size while it is sent, fails the
// stage with the file's own error and starts nothing.
TEST(ImportHandler, LocalFileErrorsFailTheStage) {
  struct Case {
    std::optional<IoError> open_error;
    std::string err;
    // How many requests reach the server: none when opening fails, because the file is opened
    // before anything is sent, and one when the file runs short during the upload.
    std::size_t requests;
  };
  const Case cases[] = {
      {IoError{EACCES}, "tarn import: failed to stage import: Permission denied (os error 13)\n", 0},
      {std::nullopt, "tarn import: failed to stage import: unexpected end of file\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // A real loopback connection is used, not the scripted transport, because the file is read
    // while the body is being sent.
    tarnwick_test::FakeJournalServer server;
    server.count_bodies();
    server.on("POST", "/app/import/api/save", tarnwick_test::Reply::json(200, {{"path", "/j/a.mov"}}));
    // The start address gets a good reply on purpose: a start request sent by mistake would
    // succeed and show up in the count below.
    server.on("POST", "/app/import/api/start", tarnwick_test::Reply::json(200, {{"task_id", "t"}}));
    LoopbackHttpTransport transport(server.port());
    const FailingFiles files(c.open_error);
    EXPECT_EQ(run(transport, {"a.mov"}, &files), failed(c.err));
    // Waits for the expected number of requests before taking the list. The exact size is checked
    // afterwards, so one request too many fails as well.
    ASSERT_TRUE(server.wait_for_requests(c.requests));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), c.requests);
    if (c.requests == 1) {
      EXPECT_EQ(requests[0].path, "/app/import/api/save");
      // Only 3 of the announced 2 MiB were sent, so the server must not see a complete body.
      EXPECT_FALSE(requests[0].body_complete);
    }
  }
}

}  // namespace
}  // namespace tarnwick_core_tarn_client
