// The support module's shared pieces and its error forms, at handler level.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/command_output_printer.h"
#include "support/fixed_stdin.h"
#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/handlers/support/conventions.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "support/handler_record.h"

namespace {

using namespace tarnwick_core_tarn_client;
using tarnwick_test_support::ScriptedTransport;
namespace support = handlers::support;

// Config reply that opens the gate, for the tests whose subject lies behind it. Only "enabled" is
// checked by the gate test below.
const std::string kEnabled = R"({"enabled": true, "portal_url": "https://portal.example.invalid"})";
const std::string kUnreachable =
    "I couldn't reach support because tarnwick isn't reachable right now.\nTo file a support ticket, visit " +
    std::string(support::kSupportWebsite) + "\n";

// Halves go to the even neighbour: 2560 / 1024 is 2.5 and gives 2, while 3584 / 1024 is 3.5 and
// gives 4. The unit is picked before rounding, so 1048575 bytes stay in KB and read "1024 KB".
// From 1048576 on there is one decimal: 1101004 is just under 1.05 MB and prints 1.0.
TEST(Support, HumanSizeRoundsTiesToEven) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0 bytes"},   {1023, "1023 bytes"}, {1024, "1 KB"},          {2048, "2 KB"},
      {2560, "2 KB"},   {3072, "3 KB"},       {3584, "4 KB"},          {1048575, "1024 KB"},
      {1048576, "1.0 MB"}, {1572864, "1.5 MB"}, {1101004, "1.0 MB"}, {5 * 1048576 + 104858, "5.1 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(support::human_size(bytes), text) << bytes;
}

// Standard input holding `text`, for the prompts of one command.
struct PipedAnswers {
  explicit PipedAnswers(std::string text) : stdin_source(std::optional<std::string>(std::move(text))) {}
  ScriptedTransport transport;
  tarnwick_test_support::FixedStdin stdin_source;
  // The invocation keeps the address of stdin_source and answers is built from the invocation.
  // Members are initialised in the order they are declared, so this order must stay.
  CommandInvocation invocation{.stdin_source = &stdin_source, .transport = transport};
  support::AnswerLines answers{invocation};
};

TEST(Support, AnswerLinesSplitPipedInput) {
  // Exactly the longest answer allowed. One row accepts it with a CRLF behind it; another puts one
  // more byte in front and gets no answer at all.
  const std::string longest(support::AnswerLines::kMaxAnswerBytes, 'y');
  std::string endless_answers;
  // The <= makes one answer more than the limit, so the last one must stay unread.
  for (std::size_t i = 0; i <= support::AnswerLines::kMaxAnswers; ++i) endless_answers += "n\n";
  const struct {
    std::string text;
    std::vector<std::string> lines;
    // A line may cost kMaxAnswerBytes plus two bytes for its CRLF before reading gives up. With
    // "n\n" in front of an overlong line that makes 2 + longest + 2, hence longest.size() + 4. For
    // the endless answers, the two bytes subtracted are the one "n\n" past the limit.
    std::size_t read;  // bytes of the input taken, at most
  } cases[] = {
      {"", {}, 0},
      {"y\n", {"y"}, 2},
      {"y\r\nn", {"y", "n"}, 4},
      {"\n\n", {"", ""}, 2},
      {"a\nb\r", {"a", "b\r"}, 4},
      {longest + "\r\nn\n", {longest, "n"}, longest.size() + 4},
      // A longer line is no answer, and the input ends with it.
      {"y" + longest + "\nn\n", {}, longest.size() + 2},
      {"n\n" + longest + longest + "\n", {"n"}, longest.size() + 4},
      {endless_answers, std::vector<std::string>(support::AnswerLines::kMaxAnswers, "n"), endless_answers.size() - 2},
  };
  for (const auto& c : cases) {
    // Some inputs are very long, so the trace shows only their first 16 bytes.
    SCOPED_TRACE(c.text.substr(0, 16));
    PipedAnswers piped(c.text);
    std::vector<std::string> taken;
    while (auto line = piped.answers.next()) taken.push_back(*line);
    EXPECT_EQ(taken, c.lines);
    // The end of the answers is final: asking again still gives nothing.
    EXPECT_FALSE(piped.answers.next());
    EXPECT_LE(piped.stdin_source.offset, c.read);
    // Reaching the end, an overlong line or the answer limit must not look like a failed read of
    // standard input.
    EXPECT_FALSE(piped.answers.read_failure());
  }
}

TEST(Support, ConfirmAnswers) {
  struct Case {
    std::string piped;
    support::ConfirmAnswer answer;
    std::vector<std::string> out;
  };
  // Answers are matched without regard to case or surrounding white space, including U+00A0 and
  // U+2003, but are echoed as typed: "  YES" follows the prompt with both its spaces. An empty
  // line takes the default, No. An unknown word prints an error and asks again, so "maybe"
  // followed by the end of the input gives two prompts and then Aborted.
  const Case cases[] = {
      {"", support::ConfirmAnswer::Aborted, {"Go? [y/N]:Aborted!\n "}},
      {"  YES\r\n", support::ConfirmAnswer::Yes, {"Go? [y/N]:   YES"}},
      {"\n", support::ConfirmAnswer::No, {"Go? [y/N]: "}},
      {"No\n", support::ConfirmAnswer::No, {"Go? [y/N]: No"}},
      {"maybe\nn\n", support::ConfirmAnswer::No, {"Go? [y/N]: maybe", "Error: invalid input", "Go? [y/N]: n"}},
      {"maybe", support::ConfirmAnswer::Aborted,
       {"Go? [y/N]: maybe", "Error: invalid input", "Go? [y/N]:Aborted!\n "}},
      {"\u00a0y\u2003\n", support::ConfirmAnswer::Yes, {"Go? [y/N]: \u00a0y\u2003"}},
      // An endless line is the end of the input.
      {std::string(100'000, '\0'), support::ConfirmAnswer::Aborted, {"Go? [y/N]:Aborted!\n "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piped.substr(0, 16));
    support::ReportLines report;
    PipedAnswers piped(c.piped);
    EXPECT_EQ(support::confirm(report, piped.answers, "Go?"), c.answer);
    EXPECT_EQ(report.out, c.out);
    // Even "Error: invalid input" belongs to the output lines, next to the prompts, and not to the
    // error lines.
    EXPECT_TRUE(report.err.empty());
  }
}

// Invalid answers without end stop being read: the prompt ends as it does at the end of input.
TEST(Support, ConfirmStopsAfterTheLastAnswerItReads) {
  std::string endless;
  // The count must not be below kMaxAnswers, or the input would run out first and the limit would
  // go untested.
  for (int i = 0; i < 1000; ++i) endless += "maybe\n";
  support::ReportLines report;
  PipedAnswers piped(endless);
  EXPECT_EQ(support::confirm(report, piped.answers, "Go?"), support::ConfirmAnswer::Aborted);
  // Every invalid answer adds two lines, the echoed prompt and the error, and the abort adds one
  // last line.
  ASSERT_EQ(report.out.size(), 2 * support::AnswerLines::kMaxAnswers + 1);
  EXPECT_EQ(report.out.back(), "Go? [y/N]:Aborted!\n ");
  // "maybe\n" is 6 bytes, so the offset shows that exactly kMaxAnswers lines were consumed and
  // nothing was read ahead.
  EXPECT_EQ(piped.stdin_source.offset, 6 * support::AnswerLines::kMaxAnswers);
}

// Lines are joined by newlines with one more at the end, and a newline inside a line is kept:
// "b\n" comes out with two. Without any lines the text stays empty instead of becoming a single
// newline. The exit code is passed through.
TEST(Support, ReportOutputPrintsNothingForNoLines) {
  EXPECT_EQ(support::report_output({}, 3), (CommandOutput{"", "", 3}));
  EXPECT_EQ(support::report_output({.out = {"a", "b\n"}, .err = {"c"}}, 0), (CommandOutput{"a\nb\n\n", "c\n", 0}));
}

// Both functions map an error to the same text with exit code 1. The report form also keeps the
// lines already collected, so "kept" still reaches standard output. For a Message only the message
// is shown; its detail "why" appears in neither.
TEST(Support, ErrorTextsNeverSayNotRunning) {
  struct Case {
    ZudevoError error;
    std::string err;
  };
  const Case cases[] = {
      {ZudevoError{ZudevoError::Transport{"refused"}}, kUnreachable},
      {ZudevoError{ZudevoError::Timeout{"GET /x exceeded"}}, "The journal didn't answer in time.\n"},
      {ZudevoError{ZudevoError::ReadResponse{}}, "I couldn't read the journal response.\n"},
      {ZudevoError{ZudevoError::UnreadableError{.status = 500}}, "The journal returned an unreadable error.\n"},
      {ZudevoError{ZudevoError::Message{.message = "nope", .detail = "why", .status = 400}}, "nope\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(support::support_error_output(c.error), (CommandOutput{"", c.err, 1}));
    EXPECT_EQ(support::support_error_report({.out = {"kept"}}, c.error), (CommandOutput{"kept\n", c.err, 1}));
  }
}

// Only the JSON value true opens the gate. The string "true", the number 1, an absent member and a
// config that isn't an object all count as disabled.
TEST(Support, GateEnablesOnlyOnJsonTrue) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"enabled": true})", true},  {R"({"enabled": "true"})", false}, {R"({"enabled": 1})", false},
      {R"({})", false},                {R"([true])", false},
  };
  for (const auto& [config, enabled] : cases) {
    SCOPED_TRACE(config);
    ScriptedTransport transport;
    transport.reply(200, config);
    // Used only when the gate opens; a closed gate must stop after the config request, which the
    // request count below checks.
    transport.reply(200, R"({"handle": "ada"})");
    // The surplus word and the unknown option are there to show that register_ ignores its
    // arguments.
    CommandInvocation invocation{.argv = {"extra", "--words"}, .record = &tarnwick_test_support::record_of(&support::register_), .transport = transport};
    const CommandOutput expected = enabled ? CommandOutput{"Registered as: ada\n", "", 0}
                                           : CommandOutput{"", "Support agent is disabled in settings.\n", 1};
    EXPECT_EQ(support::register_(invocation), expected);
    EXPECT_EQ(transport.requests().size(), enabled ? 2u : 1u);
    EXPECT_EQ(transport.requests()[0].path, "/app/support/api/config");
  }
}

// The value after = works for the short option too, a repeated option takes its last value, and
// words after the ticket id are ignored. --no-submit holds even when --submit comes after it. A
// flag given a value is an unknown option, and a lacking ticket id is reported before a lacking
// body.
TEST(Support, ParserRules) {
  struct Case {
    std::vector<std::string> argv;
    CommandOutput output;
  };
  const std::string dry = "DRY RUN — nothing was sent. Re-run with --submit to actually send this.\nReply to ticket #7:\n";
  const Case cases[] = {
      {{"7", "-b=hi", "--no-submit"}, {dry + "hi\n", "", 0}},
      {{"7", "--body", "a", "-b", "b", "--no-submit", "more", "words"}, {dry + "b\n", "", 0}},
      {{"7", "--body", "a", "--no-submit", "--submit"}, {dry + "a\n", "", 0}},
      {{"7", "--body"}, {"", "Error: option --body requires an argument.\n", 1}},
      {{"7", "--yes=1", "--body", "a"}, {"", "Error: unknown option --yes=1.\n", 1}},
      {{"--body", "a"}, {"", "Error: missing argument 'TICKET_ID'.\n", 1}},
      {{"7"}, {"", "Error: option --body is required.\n", 1}},
      {{}, {"", "Error: missing argument 'TICKET_ID'.\n", 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.size());
    ScriptedTransport transport;
    transport.reply(200, kEnabled);
    transport.reply(200, "{}");
    CommandInvocation invocation{.argv = c.argv, .record = &tarnwick_test_support::record_of(&support::reply), .transport = transport};
    EXPECT_EQ(support::reply(invocation), c.output);
  }
}

// The id is sent as a JSON number if it is an integer that fits a signed 64-bit value, and as a
// string otherwise. 9223372036854775807 is the largest that fits; 12345678901234567890 would fit
// an unsigned one but still becomes a string. A leading plus is dropped from a number, so +12 is
// sent as 12, while a plus alone is plain text.
TEST(Support, ReplyDraftTicketId) {
  const std::pair<std::string, std::string> cases[] = {
      {"12", "12"},
      {"+12", "12"},
      {"T-12", "\"T-12\""},
      {"+", "\"+\""},
      {"9223372036854775807", "9223372036854775807"},
      {"12345678901234567890", "\"12345678901234567890\""},
      {"1 2", "\"1 2\""},
  };
  for (const auto& [id, json] : cases) {
    SCOPED_TRACE(id);
    ScriptedTransport transport;
    transport.reply(200, kEnabled);
    // Fails the draft request. A dry run treats that as a notice on standard error and still exits
    // with 0.
    transport.fail(ZudevoError{ZudevoError::Transport{"down"}});
    CommandInvocation invocation{.argv = {id, "--body", "x", "--no-submit"}, .record = &tarnwick_test_support::record_of(&support::reply), .transport = transport};
    const CommandOutput output = support::reply(invocation);
    EXPECT_EQ(output.stderr_text, std::string(support::kDraftNotCapturedText) + "\n");
    EXPECT_EQ(output.exit_code, 0);
    ASSERT_EQ(transport.requests().size(), 2u);
    EXPECT_EQ(transport.requests()[1].path, "/app/support/api/draft");
    // The expected body is spliced together around the id's JSON form, so a quoted id and a bare
    // number are told apart.
    EXPECT_EQ(transport.requests()[1].body->dump(),
              R"({"verb":"reply","payload":{"ticket_id":)" + json + R"(,"content":"x"},"diagnostics_snapshot":null})");
  }
}

TEST(Support, CreateRequestErrorsKeepWhatWasCollected) {
  ScriptedTransport transport;
  transport.reply(200, kEnabled);
  transport.reply(200, "[]");
  // The third request times out after the search line was collected. That line must still be
  // printed, with the error text on standard error and exit code 1.
  transport.fail(ZudevoError{ZudevoError::Timeout{"t"}});
  CommandInvocation invocation{.argv = {"-s", "S", "-d", "D", "--submit", "-y"}, .record = &tarnwick_test_support::record_of(&support::create), .transport = transport};
  EXPECT_EQ(support::create(invocation),
            (CommandOutput{"Searching knowledge base...\n", "The journal didn't answer in time.\n", 1}));
}

// With no build identity in the invocation and no answer from the server, the local part is still
// printed, using placeholder values, and the unreachable text follows on standard error.
TEST(Support, DiagnoseUnreachableWithoutBuildIdentity) {
  ScriptedTransport transport;
  transport.fail(ZudevoError{ZudevoError::Transport{"down"}});
  CommandInvocation invocation{.record = &tarnwick_test_support::record_of(&support::diagnose), .transport = transport};
  EXPECT_EQ(support::diagnose(invocation), (CommandOutput{"# Local Diagnostics\n\n"
                                                          "Version:  unknown\n"
                                                          "Revision: none\n"
                                                          "Platform: ?  ()\n"
                                                          "Python:   ?\n",
                                                          kUnreachable, 1}));
}

TEST(Support, DiagnoseOtherErrorsAreTheSupportTexts) {
  ScriptedTransport transport;
  // An error the server did answer with is handled differently from an unreachable one: under
  // --json no local diagnostics are printed, only the message, without its detail.
  transport.reply(503, R"({"error": "busy", "detail": "d"})");
  CommandInvocation invocation{.argv = {"--json"}, .record = &tarnwick_test_support::record_of(&support::diagnose), .transport = transport};
  EXPECT_EQ(support::diagnose(invocation), (CommandOutput{"", "busy\n", 1}));
}

// A file provider whose files are `size` bytes at open but end after their first byte, and a
// transport that reads every upload's streams as a real one would.
class ShrinkingFiles final : public FileProvider {
 public:
  std::expected<std::string, IoError> read(const std::filesystem::path&) const override { return std::string("x"); }
  std::expected<std::string, IoError> read_to_string(const std::filesystem::path& path) const override { return read(path); }
  bool exists(const std::filesystem::path&) const override { return true; }
  bool is_file(const std::filesystem::path&) const override { return true; }
  std::expected<std::filesystem::path, IoError> canonicalize(const std::filesystem::path& path) const override { return path; }
  std::expected<std::unique_ptr<FileStream>, IoError> open_stream(const std::filesystem::path&) const override {
    class Shrunk final : public FileStream {
     public:
      // Declares 4 bytes, the size the attachment review prints, although read_some will deliver
      // only one.
      Shrunk() : FileStream(4) {}
     protected:
      std::expected<std::size_t, IoError> read_some(std::span<char> buffer) override {
        // An empty buffer returns before given_ is set, so such a call doesn't use up the single
        // byte. The stream reports a plain end and no error of its own; only the declared size
        // reveals that bytes are lacking.
        if (given_ || buffer.empty()) return 0;
        given_ = true;
        buffer[0] = 'x';
        return 1;
      }
     private:
      bool given_ = false;
    };
    return std::make_unique<Shrunk>();
  }
};

class DrainingTransport final : public HttpTransport {
 public:
  // Answers any request with the enabled config, whatever its path, so the gate opens without a
  // script.
  std::expected<ZudevoResponse, ZudevoError> request(ZudevoRequest) override {
    return ZudevoResponse{.status = 200, .body = kEnabled};
  }
  std::expected<ZudevoResponse, ZudevoError> upload(ZudevoUpload upload) override {
    char buffer[64];
    for (const UploadFile& file : upload.files) {
      // The condition only skips a file without a stream. For one that has a stream, the loop ends
      // through the break at the end of the data or through the return on a failed read.
      while (file.stream) {
        auto got = file.stream->read(buffer);
        if (!got) return std::unexpected(ZudevoError{ZudevoError::Transport{"body not sent"}});
        if (*got == 0) break;
      }
    }
    return ZudevoResponse{.status = 200, .body = R"({"id": 5})"};
  }
  // Attaching a file needs no event stream, so this only satisfies the interface.
  std::expected<std::unique_ptr<ZudevoStream>, ZudevoError> open_sse(ZudevoStreamRequest) override {
    return std::unexpected(ZudevoError{ZudevoError::Transport{"none"}});
  }
};

TEST(Support, AttachSkipsAFileThatShrinksDuringItsUpload) {
  ShrinkingFiles files;
  DrainingTransport transport;
  CommandInvocation invocation{.argv = {"7", "f.txt", "-y"}, .record = &tarnwick_test_support::record_of(&support::attach), .transport = transport, .files = &files};
  // The review shows the size known at open. The reason given for the skip must be the file's own
  // failure, not the transport's "body not sent" or the unreachable text, and a skipped file
  // leaves the exit code at 0.
  EXPECT_EQ(support::attach(invocation),
            (CommandOutput{"\n--- Attachment Review (ticket #7) ---\n  f.txt  (4 bytes)\n--- End Review ---\n\n", "Skipped f.txt: unexpected end of file\n", 0}));
  // The same invocation is used again with only its arguments changed. In a dry run the short file
  // is fatal: no review is printed and the exit code is 1.
  invocation.argv = {"7", "f.txt", "--no-submit"};
  EXPECT_EQ(support::attach(invocation), (CommandOutput{"", "unexpected end of file\n", 1}));
}

}  // namespace
