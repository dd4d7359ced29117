// `tarn notify` end to end: the real binary, a temporary journal and an event-bus listener on
// the journal's health/vazevuzu.sock that records every line it is sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "journal_call.h"
#include "support/socket_recorder.h"
#include "tarnwick_core_tarn_client/generated/commands.h"

namespace tarnwick_tarn_test {
namespace {

// Checks how the words of `tarn notify` become one JSON event line, a help text or a usage error.
// A table pairs each word list with its outcome and, where something is sent, the exact line; one
// test runs all rows against a single listener and compares everything received so far. Two more
// tests cover a missing listener and the help text that usage errors share.
const std::string_view kNotifyHelp =
    tarnwick_core_tarn_client::handlers::notify::classic_texts::notify.help;

// The help text ends in a newline, so the error line follows it with no separator.
std::string usage_error(const std::string& message) {
  return fmt::format("{}tarn notify: error: {}\n", kNotifyHelp, message);
}

// Expected on stderr even though the send succeeds, which is why the table writes `failed(kSent,
// 0)`.
const std::string kSent = "Notification sent\n";
const std::string kNotSent = "Failed to send notification (is vazevuzu running?)\n";

// A journal whose socket path is known but has no listener yet; a test that wants one binds it
// there itself.
struct NotifyHome {
  TarnHome home;
  std::string socket_path;

  NotifyHome() {
    const std::filesystem::path health = std::filesystem::path(home.journal) / "health";
    // Binding a Unix socket does not create parent directories, so this must exist before the
    // recorder starts.
    std::filesystem::create_directories(health);
    socket_path = (health / "vazevuzu.sock").string();
  }

  Outcome notify(std::vector<std::string> words) const {
    words.insert(words.begin(), "notify");
    const auto r = home.tarn(std::move(words));
    return Outcome{r.out, r.err, r.exit_code};
  }
};

struct Case {
  std::vector<std::string> words;
  Outcome outcome;
  std::string line{};  // the event line sent (without its "\n"); empty: nothing is sent
};

// Must stay above kCases, which copies it: objects at namespace scope in one file are initialized
// in the order they are defined.
const std::string kHelp(kNotifyHelp);

const Case kCases[] = {
    {{}, failed(usage_error("the following arguments are required: message"), 2)},
    {{"-h"}, ok(kHelp)},
    {{"hello", "-h"}, ok(kHelp)},
    {{"-h", "--bogus"}, failed(usage_error("unrecognized arguments: --bogus"), 2)},
    {{"--bogus", "--also-bogus", "hi"}, failed(usage_error("unrecognized arguments: --bogus"), 2)},
    {{"--title=x", "-"}, failed(usage_error("unrecognized arguments: -"), 2)},
    {{"--help=x", "hi"}, failed(usage_error("unrecognized arguments: --help=x"), 2)},
    {{"--tit", "x", "hi"}, failed(usage_error("unrecognized arguments: --tit"), 2)},
    {{"hi", "--title"}, failed(usage_error("argument --title: expected one argument"), 2)},
    {{"hi", "--auto-dismiss"}, failed(usage_error("argument --auto-dismiss: expected one argument"), 2)},
    {{"--auto-dismiss", "5s", "hi"}, failed(usage_error("argument --auto-dismiss: invalid int value: '5s'"), 2)},
    {{"--auto-dismiss=", "hi"}, failed(usage_error("argument --auto-dismiss: invalid int value: ''"), 2)},
    {{"--auto-dismiss", "99999999999999999999", "hi"},
     failed(usage_error("argument --auto-dismiss: invalid int value: '99999999999999999999'"), 2)},
    {{"hello", "world"},
     failed(kSent, 0),
     R"({"tract": "notification", "event": "show", "message": "hello world"})"},
    {{"--title", "--app", "hi"},
     failed(kSent, 0),
     R"({"tract": "notification", "event": "show", "message": "hi", "title": "--app"})"},
    {{"--", "-x", "--title", "y"},
     failed(kSent, 0),
     R"({"tract": "notification", "event": "show", "message": "-x --title y"})"},
    {{""}, failed(kSent, 0), R"({"tract": "notification", "event": "show", "message": ""})"},
    {{"--auto-dismiss=+5000", "hi"},
     failed(kSent, 0),
     R"({"tract": "notification", "event": "show", "message": "hi", "autoDismiss": 5000})"},
    {{"--auto-dismiss", "-1", "hi", "-v", "--debug"},
     failed(kSent, 0),
     R"({"tract": "notification", "event": "show", "message": "hi", "autoDismiss": -1})"},
    {{"--no-dismiss", "--icon", "bell", "hi"},
     failed(kSent, 0),
     R"({"tract": "notification", "event": "show", "message": "hi", "icon": "bell", "dismissible": false})"},
    {{"--badge", "3", "--no-dismiss", "--app=a", "--facet", "f", "--action", "/x/y", "--icon", "i", "--title", "t",
      "--event", "e", "--title=T", "m", "--auto-dismiss", "0"},
     failed(kSent, 0),
     R"({"tract": "notification", "event": "e", "message": "m", "title": "T", "icon": "i", "action": "/x/y", )"
     R"("facet": "f", "app": "a", "badge": "3", "autoDismiss": 0, "dismissible": false})"},
    {{"--title=", "caf\xc3\xa9 \xf0\x9f\x98\x80\t\x7f \"q\" \\ \x01\n\r\b\f"},
     failed(kSent, 0),
     R"({"tract": "notification", "event": "show", "message": "caf\u00e9 \ud83d\ude00\t)"
     "\x7f"
     R"( \"q\" \\ \u0001\n\r\b\f", "title": ""})"},
};

TEST(NotifyCommand, WordsToEventLine) {
  NotifyHome notify;
  auto bus = tarnwick_test::SocketRecorder::unix_socket(notify.socket_path);
  std::vector<std::string> sent;
  for (const Case& c : kCases) {
    SCOPED_TRACE(fmt::format("[{}]", fmt::join(c.words, "|")));
    EXPECT_EQ(notify.notify(c.words), c.outcome);
    if (!c.line.empty()) sent.push_back(c.line);
    // For a row that sends nothing this is true at once. A line that never arrives stops the test,
    // since later rows compare against the whole list.
    ASSERT_TRUE(bus->wait_lines([&](const auto& lines) { return lines.size() >= sent.size(); },
                                std::chrono::seconds(10)));
    EXPECT_EQ(bus->lines(), sent);
  }
  // One connection per line sent, each closed after its one line.
  EXPECT_EQ(bus->connection_count(), sent.size());
  // Comparing raw bytes also checks that each line ends in exactly one newline.
  EXPECT_EQ(bus->all_received(), fmt::format("{}\n", fmt::join(sent, "\n")));
}

TEST(NotifyCommand, NoListenerFailsWithoutRetry) {
  NotifyHome notify;
  EXPECT_EQ(notify.notify({"hi"}), failed(kNotSent));
  EXPECT_EQ(notify.notify({"--help", "hi"}), ok(kHelp));  // help needs no listener
}

TEST(NotifyCommand, HelpAndUsageErrorShareOneText) {
  NotifyHome notify;
  const Outcome help = notify.notify({"--help"});
  const Outcome error = notify.notify({"--nope"});
  EXPECT_EQ(help, ok(kHelp));
  // Must be fatal: substr below throws if the error text is shorter than the help.
  ASSERT_TRUE(error.err.starts_with(help.out));
  EXPECT_EQ(error.err.substr(help.out.size()), "tarn notify: error: unrecognized arguments: --nope\n");
  EXPECT_TRUE(help.out.starts_with("usage: tarn notify [-h] [--title TITLE] [--icon ICON] [--event EVENT]\n"));
  EXPECT_EQ(std::count(help.out.begin(), help.out.end(), '\n'), 25);
}

}  // namespace
}  // namespace tarnwick_tarn_test
