// `tarn chat` at handler level: a scripted transport, a test clock and a scripted event source,
// so the idle rules can be walked through second by second.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/command_output_printer.h"
#include "support/scripted_transport.h"
#include "support/test_clock.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/chat/chat_arguments.h"
#include "tarnwick_core_tarn_client/handlers/chat/chat_command.h"
#include "tarnwick_core_tarn_client/handlers/chat/chat_failure.h"
#include "tarnwick_core_tarn_client/handlers/chat/chat_progress.h"
#include "tarnwick_core_tarn_client/handlers/chat/chat_text.h"
#include "support/handler_record.h"

namespace {

using namespace tarnwick_core_tarn_client;
using namespace std::chrono_literals;
using tarnwick_test::TestClock;
using tarnwick_test_support::ScriptedTransport;
namespace chat = handlers::chat;

// Expected on stderr when the idle limit passes and the session does not hold this turn's answer
// either.
const std::string kLost = "tarn: Lost contact with Tarn before it finished — check 'journal doctor'.\n";
// Expected on stderr beside an answer that came from the session instead of the event stream. The
// command still succeeds.
const std::string kLiveUnavailable = "Live progress was unavailable.\n";

// An event source that answers from a script: each step either is a poll handed back as it is
// (a TimedOut step first sleeps the full wait, as a real wait would) or a function of the wait.
// Past the script every wait is quiet.
class ScriptedEventSource final : public ChatEventSource {
 public:
  using Step = std::function<ChatEventPoll()>;

  // Both arguments are kept by reference, so the clock and the transport must outlive the source.
  explicit ScriptedEventSource(TestClock& clock, const ScriptedTransport& transport)
      : clock_(clock), transport_(transport) {}

  // When set, open() reports a transport error, which sends the handler to asking the session
  // instead of waiting for events.
  bool open_fails = false;
  std::vector<std::size_t> requests_at_open;  // how many requests had been made at each open
  std::size_t waits = 0;
  std::deque<Step> script;
  Step after_script;  // empty: quiet

  // The time in "after" passes by advancing the clock, not by sleeping, so it shows in monotonic()
  // but not in slept(). The step captures this, so the source must stay where it is once it has
  // been scripted.
  void then_event(JsonValue event, std::chrono::nanoseconds after = 0ns) {
    script.push_back([this, event = std::move(event), after] {
      clock_.advance(after);
      return ChatEventPoll::event_of(event);
    });
  }
  void then_closed() {
    script.push_back([] { return ChatEventPoll::closed(); });
  }
  void then_quiet(int waits_count) {
    // A null step is an empty function, which next() treats as a full quiet wait.
    for (int i = 0; i < waits_count; ++i) script.push_back(nullptr);
  }

  std::expected<void, ZudevoError> open(HttpTransport&) override {
    // Recorded before the failure check, so a refused open still shows when it was tried.
    requests_at_open.push_back(transport_.requests().size());
    if (open_fails) return std::unexpected(ZudevoError{ZudevoError::Transport{"refused"}});
    return {};
  }

  // Serves one step per call and counts every call, which lets tests prove how often the handler
  // waited. Scripted steps return at once unless they advance the clock themselves; an empty step
  // sleeps for the whole wait and then reports a timeout.
  ChatEventPoll next(std::chrono::nanoseconds wait, const Clock& clock) override {
    ++waits;
    Step step;
    if (!script.empty()) {
      // Moved out first because pop_front destroys the stored function, and the step runs after
      // that.
      step = std::move(script.front());
      script.pop_front();
    } else {
      step = after_script;
    }
    if (step) return step();
    // Sleeping on the clock passed in is what moves the test's time on, so a handler using this
    // source reaches its idle limit without real delay.
    clock.sleep(wait);
    return ChatEventPoll::timed_out();
  }

 private:
  TestClock& clock_;
  const ScriptedTransport& transport_;
};

JsonValue json(std::string_view text) { return JsonValue::parse(text); }

// One complete run of the command: scripted replies, a clock at the test's control, and events.
// The event source holds references to the two members declared above it, so they must stay
// declared first.
struct ChatRun {
  ScriptedTransport transport;
  TestClock clock;
  ScriptedEventSource events{clock, transport};

  // For tests that script the POST's outcome themselves.
  ChatRun() = default;
  // The POST's reply.
  explicit ChatRun(std::string reply) { transport.reply(200, std::move(reply)); }

  CommandOutput run(std::vector<std::string> words = {"hi"}) {
    CommandInvocation invocation{.argv = std::move(words), .record = &tarnwick_test_support::record_of(&chat::chat), .transport = transport, .clock = &clock,
                                 .chat_events = &events};
    return chat::chat(invocation);
  }
  std::size_t session_requests() const {
    std::size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise. Only the session path counts, so the POST
    // to /api/chat is left out.
    for (const auto& r : transport.requests()) n += r.path == "/api/chat/session";
    return n;
  }
};

// An answer goes to stdout and progress or notes to stderr, with exit code 0.
CommandOutput answered(std::string out, std::string err = "") { return CommandOutput{std::move(out), std::move(err), 0}; }
// A failure leaves stdout empty. Any progress lines written before it are part of the same stderr
// text, ahead of the message.
CommandOutput failed(std::string err) { return CommandOutput{"", std::move(err), 1}; }

// The POST's reply used by most tests. It names the turn "t1", which events and session replies
// must refer to in order to count.
const std::string kTurn = R"({"use_id": "t1"})";

// While the stream is open but silent, the session is a last resort. An answer found there is
// accepted even though the time is up; a message from another turn is not.
TEST(ChatHandler, QuietLiveStreamAsksTheSessionOnceAtTheIdleLimit) {
  struct Case {
    std::string session_reply;
    CommandOutput expected;
  };
  const Case cases[] = {
      {R"({"latest_tarn_message": {"use_id": "other", "text": "old"}})", failed(kLost)},
      {R"({"latest_tarn_message": {"use_id": "t1", "text": "late"}})", answered("late\n", kLiveUnavailable)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session_reply);
    ChatRun run(kTurn);
    run.transport.reply(200, c.session_reply);
    EXPECT_EQ(run.run(), c.expected);
    EXPECT_EQ(run.session_requests(), 1u);
    EXPECT_EQ(run.clock.slept(), 240s);
    // 240 s in 120 waits means the handler waits 2 s at a time.
    EXPECT_EQ(run.events.waits, 120u);
  }
}

// Once the stream is closed nothing more can arrive on it, so the handler polls the session
// instead. Closing is not progress, so the idle time keeps running from the tool_start event.
TEST(ChatHandler, AfterTheStreamClosesTheSessionIsAskedEveryTickUntilTheIdleLimit) {
  ChatRun run(kTurn);
  run.events.then_quiet(5);  // 10 s
  run.events.then_event(json(R"({"tract": "cortex", "event": "tool_start", "chat_proxy": true, "use_id": "t1",
                                 "tool": "search"})"));
  run.events.then_closed();
  // No session reply is scripted: every ask fails, which counts as not found.
  EXPECT_EQ(run.run(), failed("· search\n" + kLost));
  // Progress at 10 s; ticks every 2 s from 12 s to 250 s, each one asking.
  EXPECT_EQ(run.session_requests(), 120u);
  // 10 s of quiet waits before the progress event, then a full 240 s of idle time after it.
  EXPECT_EQ(run.clock.slept(), 250s);
  // Five quiet waits, the event and the close make seven.
  EXPECT_EQ(run.events.waits, 7u);  // never waited on again after Closed
}

// An event must belong to this turn to count as progress. Otherwise a busy journal serving other
// turns could keep a lost one waiting for good.
TEST(ChatHandler, IgnoredEventsDoNotHoldOffTheIdleLimit) {
  // The rows fail for different reasons: another turn's id, chat_proxy as a string instead of
  // true, a tract that is not followed, no tract at all, and a value that is not an object.
  const std::string ignored[] = {
      R"({"tract": "chat", "event": "tarn_message", "use_id": "another turn"})",
      R"({"tract": "cortex", "event": "start", "chat_proxy": true, "use_id": "another turn"})",
      R"({"tract": "cortex", "event": "start", "chat_proxy": "true", "use_id": "t1"})",
      R"({"tract": "observe", "event": "start"})",
      R"({"event": "start"})",
      R"([1, 2])",
  };
  for (const std::string& event : ignored) {
    SCOPED_TRACE(event);
    ChatRun run(kTurn);
    // Used in place of the script so the events never run out: one arrives each second, and no
    // wait ever times out. The idle limit must therefore be checked after events too, not only
    // after quiet waits.
    run.events.after_script = [&run, e = json(event)] {
      run.clock.advance(1s);
      return ChatEventPoll::event_of(e);
    };
    EXPECT_EQ(run.run(), failed(kLost));
    EXPECT_EQ(run.session_requests(), 1u);
    EXPECT_EQ(run.clock.monotonic(), 240s);
    // All 240 seconds came from the events' own advances, so no quiet wait helped the limit along.
    EXPECT_EQ(run.clock.slept(), 0s);
  }
}

// Failing to open the stream does not end the command. A 500 and a message from another turn are
// both passed over, and the third ask finds the turn.
TEST(ChatHandler, WithoutLiveProgressTheSessionIsAskedEveryTick) {
  ChatRun run(kTurn);
  run.events.open_fails = true;
  run.transport.reply(500, R"({"error": "busy"})");
  // Neither id matches: use_id is "t2" and the origin's logical_use_id is "t0".
  run.transport.reply(200, R"({"latest_tarn_message": {"use_id": "t2", "origin": {"logical_use_id": "t0"}, "text": "hi"}})");
  run.transport.reply(200, R"({"latest_tarn_message": {"use_id": "t1", "requested_target": null, "text": "there"}})");
  EXPECT_EQ(run.run(), answered("there\n", kLiveUnavailable));
  EXPECT_EQ(run.events.requests_at_open, std::vector<std::size_t>{0});  // before the POST
  EXPECT_EQ(run.session_requests(), 3u);
  // There is a sleep before each ask, the first one included.
  EXPECT_EQ(run.clock.sleeps(), (std::vector<std::chrono::nanoseconds>{2s, 2s, 2s}));
  EXPECT_EQ(run.events.waits, 0u);
}

// Each reply parses as JSON but must not be taken as the answer. A message with a requested_target
// is still handing work on. The ids must be equal strings: " t1" is not trimmed and the number 1
// does not match. An origin that is a plain string is not searched for an id.
TEST(ChatHandler, SessionRepliesThatDoNotHoldTheTurn) {
  const std::string replies[] = {
      R"([])",
      R"({"latest_tarn_message": null})",
      R"({"latest_tarn_message": {"use_id": "t1", "requested_target": "read", "text": "x"}})",
      R"({"latest_tarn_message": {"use_id": " t1", "text": "x"}})",
      R"({"latest_tarn_message": {"origin": {"logical_use_id": 1}, "text": "x"}})",
      R"({"latest_tarn_message": {"origin": "t1", "text": "x"}})",
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    ChatRun run(kTurn);
    run.transport.reply(200, reply);
    EXPECT_EQ(run.run(), failed(kLost));
  }
}

// Events are played in order and the complete output is compared, so a row shows both which event
// ends the turn and which progress lines come before it.
TEST(ChatHandler, EventRouting) {
  struct Case {
    std::vector<std::string> events;
    CommandOutput expected;
    std::vector<std::string> words = {"hi"};
  };
  // The answer names the turn through origin.logical_use_id, not through its own use_id, and has
  // no requested_target.
  const std::string answer = R"({"tract": "chat", "event": "tarn_message", "origin": {"logical_use_id": "t1"},
                                 "text": "the answer"})";
  // A cortex finish ends the turn only when "event" names it; with "kind" it is passed over and
  // the later answer is used. The interrupt is recognised under either key, needs no tract, and
  // replaces the progress already gathered: the "· x" line is gone from that row. A finish with a
  // blank or missing result is a failure. On an error, the error event's own provider picks the
  // wording, so "google" wins over the earlier "openai". Text that is not a string, such as 42, is
  // still printed.
  const Case cases[] = {
      {{answer}, answered("the answer\n")},
      // The turn's own message is progress, never the answer.
      {{R"({"tract": "chat", "event": "tarn_message", "use_id": "t1", "requested_target": "read",
            "requested_task": " look\tat   today ", "text": "not this"})",
        answer},
       answered("the answer\n", "reading your journal… (look at today)\n")},
      {{R"({"tract": "chat", "event": "tarn_message", "use_id": "t1", "text": "not this"})", answer},
       answered("the answer\n")},
      {{R"({"tract": "chat", "event": "tarn_message", "origin": {"logical_use_id": "t1"}, "requested_target": "read",
            "text": "not this"})",
        answer},
       answered("the answer\n")},
      {{R"({"tract": "chat", "event": "tarn_message", "origin": {"logical_use_id": "t1"}, "requested_target": null,
            "text": 42})"},
       answered("42\n")},
      {{R"({"tract": "chat", "event": "talent_finished"})", answer},
       answered("the answer\n", "Composing your answer…\n")},
      {{R"({"tract": "cortex", "event": "finish", "chat_proxy": true, "use_id": "t1", "result": "done"})"},
       answered("done\n")},
      {{R"({"tract": "cortex", "kind": "finish", "chat_proxy": true, "use_id": "t1", "result": "done"})", answer},
       answered("the answer\n")},
      {{R"({"tract": "cortex", "event": "finish", "chat_proxy": true, "use_id": "t1", "result": " \n "})"},
       failed("tarn: Tarn returned an empty answer.\n")},
      {{R"({"tract": "cortex", "event": "finish", "chat_proxy": true, "use_id": "t1"})"},
       failed("tarn: Tarn returned an empty answer.\n")},
      {{R"({"tract": "cortex", "event": "error", "chat_proxy": true, "use_id": "t1", "error": "no_output"})"},
       failed("tarn: I didn't get a response\n")},
      {{R"({"tract": "cortex", "event": "start", "chat_proxy": true, "use_id": "t1", "provider": "openai"})",
        R"({"tract": "cortex", "event": "error", "chat_proxy": true, "use_id": "t1", "error": "",
            "provider": "google"})"},
       failed("tarn is thinking…\ntarn: something went wrong with Gemini\n")},
      {{R"({"tract": "observe", "event": "__keyboard_interrupt__"})"}, failed("\nInterrupted.\n")},
      {{R"({"tract": "cortex", "event": "tool_start", "chat_proxy": true, "use_id": "t1", "tool": "x"})",
        R"({"kind": "__keyboard_interrupt__"})"},
       failed("\nInterrupted.\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events.front());
    ChatRun run(kTurn);
    for (const std::string& event : c.events) run.events.then_event(json(event));
    EXPECT_EQ(run.run(c.words), c.expected);
  }
}

// The idle limit runs from the last progress, not from the start of the turn.
TEST(ChatHandler, ProgressRestartsTheIdleTime) {
  // tool_end writes nothing without -v but still counts as progress.
  ChatRun run(kTurn);
  run.events.then_quiet(100);  // 200 s
  run.events.then_event(json(R"({"tract": "cortex", "event": "tool_end", "chat_proxy": true, "use_id": "t1"})"));
  EXPECT_EQ(run.run(), failed(kLost));
  // 200 s before the event plus 240 s after it. A limit counted from the start would have ended
  // the run at 240 s.
  EXPECT_EQ(run.clock.slept(), 440s);
  EXPECT_EQ(run.session_requests(), 1u);
}

// A line is dropped only when it equals the line written just before it. Returning to "tarn is
// thinking…" after "· search" writes it again.
TEST(ChatHandler, ProgressLinesAreWrittenOnceInARow) {
  const std::string start = R"({"tract": "cortex", "event": "start", "chat_proxy": true, "use_id": "t1",
                                "provider": " open\nai ", "model": ""})";
  const std::string tool = R"({"tract": "cortex", "event": "tool_start", "chat_proxy": true, "use_id": "t1",
                               "tool": "search"})";
  const std::string finish = R"({"tract": "cortex", "event": "finish", "chat_proxy": true, "use_id": "t1",
                                 "result": "ok"})";
  // With -v each start event writes two lines, so the second start's first line follows a provider
  // line, differs from it, and is written again. Without -v the second start repeats the previous
  // line and vanishes. Two equal tool events collapse in both modes.
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    // The turn's id is trimmed before it is matched, so " t1 " still finds the "t1" events. A
    // queued value of 1 is enough for the busy line.
    ChatRun run(R"({"use_id": " t1 ", "queued": 1})");
    for (const std::string& e : {start, start, tool, tool, start, finish}) run.events.then_event(json(e));
    const std::string err =
        verbose ? "Tarn is busy right now — your message is queued.\ntarn is thinking…\nProvider: open ai; model: unknown\n"
                  "tarn is thinking…\nProvider: open ai; model: unknown\n· search\ntarn is thinking…\n"
                  "Provider: open ai; model: unknown\n"
                : "Tarn is busy right now — your message is queued.\ntarn is thinking…\n· search\ntarn is thinking…\n";
    EXPECT_EQ(run.run(verbose ? std::vector<std::string>{"-v", "hi"} : std::vector<std::string>{"hi"}),
              answered("ok\n", err));
  }
}

// If the POST fails, or its reply names no turn, there is nothing to follow: the command ends at
// once without waiting for events or asking the session.
TEST(ChatHandler, SendingFailures) {
  struct Case {
    std::function<void(ScriptedTransport&)> script;
    std::string err;
  };
  // A 200 reply must be an object with a use_id that is not blank, U+3000 counting as blank. For
  // an error status, the text comes from "error", or from reason_code when that is absent. The
  // detail is trimmed and gets its own line, and a blank one adds none. An error body that is not
  // JSON gets a general message.
  const Case cases[] = {
      {[](ScriptedTransport& t) { t.fail(ZudevoError{ZudevoError::Transport{"refused"}}); },
       "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n"},
      {[](ScriptedTransport& t) { t.reply(200, ""); }, "tarn: I couldn't read the chat response.\n"},
      {[](ScriptedTransport& t) { t.reply(200, "OK"); }, "tarn: I couldn't read the chat response.\n"},
      {[](ScriptedTransport& t) { t.reply(200, "[1]"); }, "tarn: I couldn't read the chat response.\n"},
      {[](ScriptedTransport& t) { t.reply(200, "{}"); }, "tarn: I couldn't read the chat response.\n"},
      {[](ScriptedTransport& t) { t.reply(200, R"({"use_id": " \u3000 "})"); },
       "tarn: I couldn't read the chat response.\n"},
      {[](ScriptedTransport& t) { t.reply(500, "oops"); }, "tarn: The journal returned an unreadable error.\n"},
      {[](ScriptedTransport& t) { t.reply(503, R"({"error": "Chat is off", "detail": "  enable it \n"})"); },
       "tarn: Chat is off\ntarn: enable it\n"},
      {[](ScriptedTransport& t) { t.reply(400, R"({"reason_code": "bad", "detail": " "})"); }, "tarn: bad\n"},
      {[](ScriptedTransport& t) {
         t.fail(ZudevoError{ZudevoError::Timeout{
             "POST /api/chat exceeded local zudevo timeout (connect=10s, read=10s, total=none)"}});
       },
       "tarn: The journal didn't answer in time.\n"
       "tarn: POST /api/chat exceeded local zudevo timeout (connect=10s, read=10s, total=none)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // Built without a reply, because a scripted kTurn would be served first and hide the failure.
    ChatRun run;
    c.script(run.transport);
    EXPECT_EQ(run.run(), failed(c.err));
    // The POST is not tried again.
    EXPECT_EQ(run.transport.requests().size(), 1u);
    EXPECT_EQ(run.events.waits, 0u);
  }
}

TEST(ChatHandler, TheRequestsItSends) {
  ChatRun run(kTurn);
  run.events.then_event(json(R"({"tract": "cortex", "event": "finish", "chat_proxy": true, "use_id": "t1",
                                 "result": "ok"})"));
  ASSERT_EQ(run.run({"--facet", "work", " hello ", "world"}), answered("ok\n"));
  const auto& request = run.transport.requests().at(0);
  EXPECT_EQ(request.method, ZudevoMethod::Post);
  EXPECT_EQ(request.path, "/api/chat");
  EXPECT_EQ(request.timeout_class, TimeoutClass::Chat);
  EXPECT_TRUE(request.query.empty());
  EXPECT_TRUE(request.headers.empty());
  // The words are joined with one space and the result is trimmed at its ends only. " hello " and
  // "world" give "hello  world", keeping both inner spaces.
  EXPECT_EQ(request.body->dump(), R"({"message":"hello  world","facet":"work"})");

  // A second run with the stream refused, because a session request is made here only when live
  // events give no answer.
  ChatRun quiet(kTurn);
  quiet.events.open_fails = true;
  quiet.transport.reply(200, R"({"latest_tarn_message": {"use_id": "t1", "text": "x"}})");
  ASSERT_EQ(quiet.run(), answered("x\n", kLiveUnavailable));
  // Index 0 is the POST. at() throws if the session was never asked, where [] would read past the
  // end.
  const auto& session = quiet.transport.requests().at(1);
  EXPECT_EQ(session.method, ZudevoMethod::Get);
  EXPECT_EQ(session.timeout_class, TimeoutClass::Chat);
  EXPECT_FALSE(session.body.has_value());
}

// The command needs both a clock and an event source and checks for them before it opens or sends
// anything.
TEST(ChatHandler, MissingSeams) {
  ScriptedTransport transport;
  TestClock clock;
  ScriptedEventSource events(clock, transport);
  const TestClock fallback;
  // The fallback clock is set here to show that it does not stand in for the missing one.
  const CommandInvocation without_clock{.argv = {"hi"}, .record = &tarnwick_test_support::record_of(&chat::chat), .transport = transport, .fallback_clock = &fallback,
                                        .chat_events = &events};
  const CommandInvocation without_events{.argv = {"hi"}, .record = &tarnwick_test_support::record_of(&chat::chat), .transport = transport, .clock = &clock};
  for (const CommandInvocation* invocation : {&without_clock, &without_events}) {
    EXPECT_EQ(chat::chat(*invocation), failed("tarn: native chat runtime is unavailable.\n"));
  }
  EXPECT_TRUE(transport.requests().empty());
  EXPECT_TRUE(events.requests_at_open.empty());
}

TEST(ChatArguments, UsageAndErrors) {
  const std::string usage(chat::classic_texts::chat.help);
  struct Case {
    std::vector<std::string> words;
    CommandOutput expected;
  };
  // Help goes to stdout with exit code 0; a usage error puts the same help before its message on
  // stderr, with exit code 2. No words, or only blank ones, count as a request for help. An
  // unknown option ahead of -h is still an error, and a lone "-" is an unknown option rather than
  // message text.
  const Case cases[] = {
      {{}, answered(usage)},
      {{" ", "\t"}, answered(usage)},
      {{"hi", "-h"}, answered(usage)},
      {{"--help", "hi"}, answered(usage)},
      {{"-x", "-h"}, CommandOutput{"", usage + "tarn chat: error: unrecognized arguments: -x\n", 2}},
      {{"hi", "-"}, CommandOutput{"", usage + "tarn chat: error: unrecognized arguments: -\n", 2}},
      {{"hi", "--facet"}, CommandOutput{"", usage + "tarn chat: error: argument --facet: expected one argument\n", 2}},
      {{"--facet", "x", "-h"}, answered(usage)},
  };
  for (const Case& c : cases) {
    ChatRun run;
    EXPECT_EQ(run.run(c.words), c.expected);
    EXPECT_TRUE(run.transport.requests().empty());
  }

  tarnwick_test_support::ScriptedTransport transport;
  // Called through the parser directly to see the parsed fields. The first --facet takes the
  // following "-v" as its value, then "--facet=" replaces it with an empty one, so verbose comes
  // from the last word. The -d is accepted and kept out of the message.
  const CommandInvocation words{.argv = {"--facet", "-v", "", "hi", "-d", "--facet=", "-v"},
                                .record = &tarnwick_test_support::record_of(&chat::chat),
                                .transport = transport};
  auto parsed = chat::parse_chat_arguments(words);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->facet, "");
  EXPECT_TRUE(parsed->verbose);
  EXPECT_EQ(parsed->message_words, (std::vector<std::string>{"", "hi"}));
  // The empty word is kept in message_words, so joining gives " hi", and trimming removes the
  // space.
  EXPECT_EQ(chat::chat_message(*parsed), "hi");
}

// These helpers feed the output lines, so their handling of odd values decides what the user sees.
TEST(ChatText, Helpers) {
  EXPECT_EQ(chat::event_text(nullptr), "");
  // Strings pass through untrimmed, null becomes empty, booleans are capitalised, and objects and
  // arrays are printed as compact JSON.
  const std::pair<const char*, const char*> texts[] = {
      {"null", ""}, {"true", "True"}, {"false", "False"}, {R"(" a ")", " a "}, {"1.5", "1.5"},
      {R"({"a": [1, "b"]})", R"({"a":[1,"b"]})"},
  };
  for (const auto& [value, text] : texts) {
    const JsonValue v = json(value);
    EXPECT_EQ(chat::event_text(&v), text) << value;
  }
  // Unicode spaces such as U+00A0, U+2003 and U+3000 collapse like ASCII ones, and the ends are
  // stripped.
  EXPECT_EQ(chat::collapse_whitespace(" \u00a0a\u2003 b\n\nc \u3000"), "a b c");
  EXPECT_EQ(chat::collapse_whitespace(" \t "), "");
  EXPECT_EQ(chat::truncate_chars("abc", 3), "abc");
  // The ellipsis counts towards the limit: four characters cut to 3 become two and "…".
  EXPECT_EQ(chat::truncate_chars("abcd", 3), "ab…");
  // Counted in characters: five "é" cut to 4 leave three whole letters and "…", never half a
  // letter.
  EXPECT_EQ(chat::truncate_chars("ééééé", 4), "ééé…");
  EXPECT_EQ(chat::truncate_chars("", 1), "");
}

// A requested task may have 100 characters and a thinking summary 200. Text exactly at the task
// limit is left as it is.
TEST(ChatText, TaskAndSummaryLimits) {
  const std::string task101(101, 't');
  const std::string summary(201, 's');
  JsonValue message = json(R"({"tract": "chat", "event": "tarn_message", "requested_target": "exec"})");
  message["requested_task"] = task101;
  // 101 characters become 99 and the ellipsis, which makes 100.
  EXPECT_EQ(chat::progress_lines(message).normal, "Making that change… (" + std::string(99, 't') + "…)");
  message["requested_task"] = std::string(100, 't');
  EXPECT_EQ(chat::progress_lines(message).normal, "Making that change… (" + std::string(100, 't') + ")");
  JsonValue thinking = json(R"({"tract": "cortex", "event": "thinking"})");
  thinking["summary"] = summary;
  // 201 characters become 199 and the ellipsis, which makes 200.
  EXPECT_EQ(chat::progress_lines(thinking).detailed, "Thinking: " + std::string(199, 's') + "…");
}

TEST(ChatText, ProgressLineTable) {
  struct Case {
    const char* event;
    // First the line that is written in any mode, then the one that is added only with -v. Either
    // may be absent.
    chat::ProgressLines lines;
  };
  // The name is read from "event", and from "kind" when "event" is missing or not a string, as
  // with the number 1. A target outside the known ones, or one that is not a string, gives no
  // lines. A blank task drops the parentheses and a blank summary drops the detail line. A missing
  // provider, model or tool is shown as "unknown".
  const Case cases[] = {
      {R"({"tract": "chat", "event": "tarn_message", "requested_target": "support"})",
       {"Reaching tarnwick support…", std::nullopt}},
      {R"({"tract": "chat", "event": "tarn_message", "requested_target": "read", "requested_task": true})",
       {"reading your journal… (True)", std::nullopt}},
      {R"({"tract": "chat", "kind": "tarn_message", "requested_target": "exec", "requested_task": "  "})",
       {"Making that change…", std::nullopt}},
      {R"({"tract": "chat", "event": "tarn_message", "requested_target": "write"})", {}},
      {R"({"tract": "chat", "event": "tarn_message", "requested_target": ["read"]})", {}},
      {R"({"tract": "chat", "event": "talent_finished"})", {"Composing your answer…", std::nullopt}},
      {R"({"tract": "cortex", "event": "start"})", {"tarn is thinking…", "Provider: unknown; model: unknown"}},
      {R"({"tract": "cortex", "event": "start", "provider": "a", "model": 3})", {"tarn is thinking…", "Provider: a; model: 3"}},
      {R"({"tract": "cortex", "event": "thinking", "summary": " \n"})", {"tarn is thinking…", std::nullopt}},
      {R"({"tract": "cortex", "event": "thinking", "summary": "why\nnot"})", {"tarn is thinking…", "Thinking: why not"}},
      {R"({"tract": "cortex", "event": "tool_start"})", {"· unknown", std::nullopt}},
      {R"({"tract": "cortex", "event": 1, "kind": "tool_end", "tool": " grep "})", {std::nullopt, "· grep done"}},
      {R"({"tract": "cortex", "event": "finish"})", {}},
      {R"({"tract": "other", "event": "start"})", {}},
      {R"({"event": "start"})", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chat::progress_lines(json(c.event)), c.lines) << c.event;
  }
}

TEST(ChatFailure, Reasons) {
  struct Case {
    const char* code;
    const char* provider;
    const char* reason;
  };
  // Known provider ids are replaced by display names, as "google" becomes Gemini. The lookup is
  // case-sensitive, so "Google" stays as it is. For the code "unknown", a provider without a
  // display name gives the general "chat had trouble", while provider_unavailable uses the raw id.
  // A code that is not in the table is returned unchanged, so a new one still reaches the user as
  // text.
  const Case cases[] = {
      {"unknown", "google", "something went wrong with Gemini"},
      {"unknown", "local", "something went wrong with Local"},
      {"unknown", "mistral", "chat had trouble"},
      {"unknown", "", "chat had trouble"},
      {"provider_unavailable", "mistral", "mistral is having trouble right now"},
      {"provider_unavailable", "", " is having trouble right now"},
      {"provider_unavailable", "anthropic", "Anthropic is having trouble right now"},
      {"provider_quota_exceeded", "openai", "your OpenAI quota is spent"},
      {"provider_response_invalid", "openai",
       "OpenAI's response didn't match the expected shape — try rephrasing or asking something more specific."},
      {"model_not_found", "Google", "Google doesn't offer this model to this key"},
      {"incomplete_text_length", "", "the answer ran out of room before it finished"},
      {"cuda_runtime_incomplete", "", "local model setup could not be verified"},
      {"local_model_not_ready", "", "the local model is starting up"},
      {"binary_missing", "", "local model setup is not finished"},
      {"thinking_engine_not_chosen", "", "no thinking engine is chosen yet"},
      {"Wall_clock_exceeded", "", "Wall_clock_exceeded"},
      {"{\"a\":1}", "", "{\"a\":1}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chat::failure_reason(c.code, c.provider), c.reason) << c.code << " " << c.provider;
  }
}

}  // namespace
