// Standard input end to end: only the commands that consume it read it, and only when they need
// it. A script's `while read` loop keeps the lines a command does not use, an input pipe whose
// writer stays open never holds a command up, and input that is not UTF-8 troubles only the
// commands that read it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "call_exchange.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarnwick_tarn_test {
namespace {

using namespace std::chrono_literals;
using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

// Bytes that are not UTF-8, for a command that must not look at them.
const std::string kNotUtf8 = "\xff\xfe not text\n";

struct Served {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  tarnwick_test::TempDir files;

  Served() {
    server.write_port_file(home.journal);
    server.on("POST", "/app/import/api/save", Reply::json(200, {{"path", "/j/x.mov"}, {"timestamp", "t"}}));
    server.on("POST", "/app/import/api/start", Reply::json(200, {{"task_id", "t-1"}}));
    server.on("GET", "/app/entities/api/work", Reply::json(200, Json::array()));
    server.on("GET", "/app/support/api/config", Reply::json(200, {{"enabled", true}}));
    server.on("POST", "/app/support/api/draft", Reply::json(200, Json::object()));
  }

  // `tarn words...` with `input` on standard input; `held` keeps the input's writer open.
  tarnwick_test::ProcessResult tarn(std::vector<std::string> words, std::string input, bool held) const {
    words.insert(words.begin(), "__tarnwick_identity=tarn");
    return tarnwick_test::run_tarnwick({.args = std::move(words),
                                        .env = home.env(),
                                        .stdin_text = std::move(input),
                                        .hold_stdin_open = held,
                                        .time_limit = 60s});
  }
};

TEST(PipedInput, WhileReadLoopImportsEveryFile) {
  Served served;
  std::string list;
  for (const char* name : {"a.mov", "b.mov", "c.mov"}) list += served.files.write(name, name) + "\n";
  const std::string loop = R"(while read f; do "$0" __tarnwick_identity=tarn import "$f" || exit 9; done)";
  const auto r = tarnwick_test::run_process(
      "/bin/sh", tarnwick_test::with_tarnwick_env({.args = {"-c", loop, tarnwick_test::tarnwick_binary()},
                                                   .env = served.home.env(),
                                                   .stdin_text = list,
                                                   .time_limit = 120s}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  const std::string queued = "staged /j/x.mov\ntimestamp t\nqueued processing task t-1\n";
  EXPECT_EQ(r.out, queued + queued + queued);
  std::vector<std::string> uploaded;
  for (const auto& request : served.server.requests()) {
    if (request.path != "/app/import/api/save") continue;
    for (const auto& part : request.parts) {
      if (part.name == "file") uploaded.push_back(part.filename.value_or("") + ":" + part.data);
    }
  }
  EXPECT_EQ(uploaded, (std::vector<std::string>{"a.mov:a.mov", "b.mov:b.mov", "c.mov:c.mov"}));
}

// Commands that take nothing from standard input answer as they do with none, whether the
// input's writer stays open and whatever bytes it holds.
TEST(PipedInput, CommandsThatDoNotReadItNeverWaitForIt) {
  Served served;
  const std::string media = served.files.write("clip.mov", "clip");
  const std::vector<std::string> commands[] = {
      {"call", "entities", "list", "work"},
      {"import", media},
      {"notify", "hi"},
      {"call", "activities", "create", "-f", "w", "-d", "20250101", "--title", "t"},
      {"call", "support", "attach", "7", media, "--yes", "--no-submit"},
  };
  for (const auto& words : commands) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(words, " ")));
    const auto alone = served.tarn(words, "", false);
    for (const std::string& input : {std::string(), kNotUtf8}) {
      const auto piped = served.tarn(words, input, true);
      EXPECT_FALSE(piped.timed_out);
      EXPECT_EQ(piped.out, alone.out);
      EXPECT_EQ(piped.err, alone.err);
      EXPECT_EQ(piped.exit_code, alone.exit_code);
    }
  }
}

// The commands that consume standard input read it when they need it, as they always did; input
// that is not UTF-8 fails them alone, before any request.
TEST(PipedInput, ConsumersReadItWhenTheyNeedIt) {
  const std::string stdin_failure = "native tarn stdin read failed: stream did not contain valid UTF-8\n";
  const CallCase cases[] = {
      {.args = {"activities", "create", "-f", "w", "-d", "20250101"},
       .stdin_text = kNotUtf8,
       .err = stdin_failure,
       .code = 75},
      {.args = {"activities", "update", "abc", "-f", "w", "-d", "20250101"},
       .stdin_text = kNotUtf8,
       .err = stdin_failure,
       .code = 75},
      // Options in place of the input: it is not read, so its bytes do not matter.
      {.args = {"activities", "update", "abc", "-f", "w", "-d", "20250101", "--title", "T"},
       .stdin_text = kNotUtf8,
       .routes = {{"POST", "/app/activities/api/day/20250101/record/abc/update",
                   {json_reply(R"({"record": {"id": "abc", "title": "T"}, "markdown": "# T"})")}}},
       .requests = {"POST /app/activities/api/day/20250101/record/abc/update?facet=w "
                    R"({"patch":{"title":"T"},"note":"updated fields: title"})"},
       .out = "# T\n"},
      {.args = {"support", "reply", "12", "--body", "hello"},
       .stdin_text = kNotUtf8,
       .routes = {{"GET", "/app/support/api/config", {json_reply(R"({"enabled": true})")}}},
       .requests = {"GET /app/support/api/config"},
       .out = "",
       .err = stdin_failure,
       .code = 75},
      {.args = {"support", "reply", "12", "--body", "hello"},
       .stdin_text = "n\n",
       .routes = {{"GET", "/app/support/api/config", {json_reply(R"({"enabled": true})")}}},
       .requests = {"GET /app/support/api/config"},
       .out = "Reply to ticket #12:\nhello\n\nSend this reply? [y/N]: n\nCancelled.\n"},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// Endless input, as `yes |` or `< /dev/zero` gives it, into every command that reads standard
// input: a consent prompt reads a line at a time (`yes` answers it; an endless line of NULs ends
// it as no input does), JSON is read up to its bound. Each ends at once, in little memory, with
// its ordinary texts; and an answer followed by a pipe that stays open finishes too.
TEST(PipedInput, EndlessInputEndsPromptlyInLittleMemory) {
  // The child is stopped at the limit (its address space; for a sanitized child, which maps far
  // more than it uses, its resident memory). What it may use over a run that reads nothing is
  // the allowance: the JSON bound with room for copies and the sanitizer's quarantine.
  constexpr std::size_t kMemoryLimitMb = 1024;
  constexpr long kAllowanceKb = 320 * 1024;
  Served served;
  const long resting_kb = served.tarn({"--version"}, "", false).peak_rss_kb;
  served.server.on("POST", "/app/support/api/tickets/7/attachments", Reply::json(200, {{"id", 1}}));
  served.server.on("POST", "/app/support/api/tickets/12/reply", Reply::json(200, Json::object()));
  served.server.on("POST", "/app/support/api/feedback", Reply::json(200, {{"id", 5}}));
  served.server.on("GET", "/app/support/api/articles", Reply::json(200, Json::array({{{"slug", "a"}, {"title", "A"}}})));
  served.server.on("GET", "/app/support/api/diagnostics", Reply::json(200, {{"version", "1"}}));
  served.server.on("POST", "/app/support/api/tickets", Reply::json(200, {{"id", 9}}));
  const std::string file = served.files.write("f.txt", "hello");
  const std::string review = "\n--- Attachment Review (ticket #7) ---\n  f.txt  (5 bytes)\n--- End Review ---\n\n";
  const std::string aborted = "[y/N]:Aborted!\n \n";
  const std::string too_large = "Error: invalid JSON on stdin: input is larger than 67108864 bytes\n";
  struct Case {
    std::vector<std::string> words;
    std::string answered_out;  // after "y": the whole stdout, or its end when `tail`
    std::string endless_line_out;
    int endless_line_code;
    bool tail = false;
    std::string err = "";
    int prompts = 1;
  };
  const Case cases[] = {
      {{"call", "support", "attach", "7", file}, review + "Upload these files? [y/N]: y\nAttached: f.txt (id: 1)\n",
       review + "Upload these files? " + aborted, 1},
      {{"call", "support", "reply", "12", "--body", "hello"},
       "Reply to ticket #12:\nhello\n\nSend this reply? [y/N]: y\nReply sent to ticket #12.\n",
       "Reply to ticket #12:\nhello\n\nSend this reply? " + aborted, 1},
      {{"call", "support", "feedback", "--body", "hello", "--submit"},
       "Feedback:\nhello\n\nSubmit this feedback? [y/N]: y\nFeedback submitted: #5\n",
       "Feedback:\nhello\n\nSubmit this feedback? " + aborted, 1},
      {{"call", "support", "create", "--subject", "s", "--description", "d", "--submit"},
       "Submit this ticket? [y/N]: y\nTicket created: #9\n", "Still want to file a ticket? " + aborted, 1, true, "", 2},
      {{"call", "activities", "create", "-f", "w", "-d", "20250101"}, "", "", 1, false, too_large},
      {{"call", "activities", "update", "abc", "-f", "w", "-d", "20250101"}, "", "", 1, false, too_large},
  };
  const auto expect_out = [](const Case& c, const std::string& out, const std::string& expected) {
    if (c.tail) {
      EXPECT_TRUE(out.ends_with(expected)) << out;
    } else {
      EXPECT_EQ(out, expected);
    }
  };
  for (const Case& c : cases) {
    const bool reads_json = !c.err.empty();
    for (const char* source : {"yes |", "< /dev/zero"}) {
      SCOPED_TRACE(fmt::format("{} tarn {}", source, fmt::join(c.words, " ")));
      const std::string script = std::string(source) == "yes |" ? R"(yes | "$0" __tarnwick_identity=tarn "$@")"
                                                                : R"(exec "$0" __tarnwick_identity=tarn "$@" < /dev/zero)";
      std::vector<std::string> args = {"-c", script, tarnwick_test::tarnwick_binary()};
      args.insert(args.end(), c.words.begin(), c.words.end());
      tarnwick_test::ProcessSpec launch{.args = std::move(args), .env = served.home.env()};
      launch.time_limit = 120s;
      launch.memory_limit_mb = kMemoryLimitMb;
      const auto r = tarnwick_test::run_process("/bin/sh", tarnwick_test::with_tarnwick_env(std::move(launch)));
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.signal, 0);
      EXPECT_LT(r.peak_rss_kb, resting_kb + kAllowanceKb);
      EXPECT_EQ(r.err, c.err);
      const bool answered = std::string(source) == "yes |" && !reads_json;
      EXPECT_EQ(r.exit_code, answered ? 0 : reads_json ? 1 : c.endless_line_code);
      expect_out(c, r.out, answered ? c.answered_out : c.endless_line_out);
    }
    if (reads_json) continue;
    // The answers, then a pipe whose writer stays open: the command reads the answers and no more.
    std::string answers;
    for (int i = 0; i < c.prompts; ++i) answers += "y\n";
    const auto held = served.tarn(c.words, answers, true);
    EXPECT_FALSE(held.timed_out);
    EXPECT_EQ(held.err, "");
    EXPECT_EQ(held.exit_code, 0);
    expect_out(c, held.out, c.answered_out);
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
