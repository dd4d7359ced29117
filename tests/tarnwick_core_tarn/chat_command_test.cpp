// `tarn chat` end to end: the real binary against the fake journal server, its event stream
// included.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "journal_call.h"
#include "support/closed_port.h"
#include "support/fake_journal_server.h"
#include "support/process.h"
#include "tarnwick_core_tarn_client/generated/commands.h"

namespace tarnwick_tarn_test {
namespace {

using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Plays whole chat turns: the command opens the event stream, posts the message, and uses the
// use_id of the reply to pick its own turn's events out of the stream. Progress and errors are
// expected on stderr, the answer on stdout. Where the stream fails, the answer is fetched from the
// session route instead. Event builders make the stream bytes, accepted ties them to the POST
// reply, and ChatCall owns the home and server of one run. Routes and the event stream must be set
// up before chat is called.
const std::string kUsageText(
    tarnwick_core_tarn_client::handlers::chat::classic_texts::chat.help);
// Printed to stderr even though the turn still ends with code 0.
const std::string kLiveUnavailable = "Live progress was unavailable.\n";

// One server-sent event carrying `event` in a data line.
std::string sse(const Json& event) { return fmt::format("data: {}\n\n", event.dump()); }

// Members of `more` are assigned last, so they can replace a default as well as add to it. Passing
// another use_id makes an event of a foreign turn.
Json cortex(std::string event, Json more = Json::object(), std::string use_id = "t1") {
  Json out{{"tract", "cortex"}, {"event", std::move(event)}, {"chat_proxy", true}, {"use_id", std::move(use_id)}};
  for (auto& [key, value] : more.items()) out[key] = value;
  return out;
}

// The answer names its turn in origin.logical_use_id and has no use_id of its own, unlike the
// turn's handoff messages, which carry use_id and requested_target.
Json chat_answer(std::string text, std::string turn = "t1") {
  return Json{{"tract", "chat"}, {"event", "tarn_message"}, {"origin", {{"logical_use_id", std::move(turn)}}},
              {"text", std::move(text)}};
}

// The events are tied to the POST reply instead of being pushed up front, so they belong to a turn
// that the server has already accepted.
Reply accepted(std::string events, std::string use_id = "t1") {
  return Reply::json(200, Json{{"use_id", std::move(use_id)}}).then_push_events(std::move(events));
}

// One run's home and server. The constructor writes the port file, which is how the command finds
// the server, so a test that wants another port must overwrite it afterwards.
struct ChatCall {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;

  ChatCall() { server.write_port_file(home.journal); }

  // `tarn chat words...`, killed if it runs past `limit`.
  Outcome chat(std::vector<std::string> words, std::chrono::milliseconds limit = 60s) {
    words.insert(words.begin(), {"__tarnwick_identity=tarn", "chat"});
    const auto r = tarnwick_test::run_tarnwick({.args = std::move(words), .env = home.env(), .time_limit = limit});
    // A timeout fails the test without stopping it, so the caller still compares whatever output
    // the killed process left.
    EXPECT_FALSE(r.timed_out);
    return Outcome{r.out, r.err, r.exit_code};
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) out.push_back(request.method + " " + request.target);
    return out;
  }
};

TEST(ChatCommand, AnswersFromTheChatTractAndFromCortex) {
  struct Case {
    std::string name;
    std::string events;
    Outcome expected;
  };
  // The first message has the right use_id but also a requested_target, so it yields a progress
  // line and its text is not taken as the answer. The second case shows that a cortex finish ends
  // the turn as well, with its result as the answer.
  const Case cases[] = {
      {"chat answer after the turn's own message",
       sse(Json{{"tract", "chat"}, {"event", "tarn_message"}, {"use_id", "t1"}, {"requested_target", "read"},
                {"text", "not the answer"}}) +
           sse(chat_answer("from chat")),
       Outcome{"from chat\n", "reading your journal…\n", 0}},
      {"cortex finish", sse(cortex("finish", {{"result", "from cortex"}})), Outcome{"from cortex\n", "", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatCall call;
    call.server.serve_events("/sse/events");
    call.server.on("POST", "/api/chat", accepted(c.events));
    EXPECT_EQ(call.chat({"hi"}), c.expected);
    EXPECT_EQ(call.targets(), (std::vector<std::string>{"GET /sse/events", "POST /api/chat"}));
  }
}

// Every line end of the event-stream format ends a line: an answer whose lines end in CR, CRLF or
// LF, or in CRLF sent in two pieces, arrives at once, without waiting for the idle limit.
TEST(ChatCommand, EveryLineEndOfTheEventStream) {
  const std::string data = "data: " + chat_answer("bye").dump();
  const struct {
    std::string name;
    std::vector<std::string> pushes;
  } cases[] = {
      {"CR", {data + "\r\r"}},
      {"CRLF", {data + "\r\n\r\n"}},
      {"LF", {data + "\n\n"}},
      {"CRLF in two pieces", {data + "\r", "\n\r", "\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChatCall call;
    call.server.serve_events("/sse/events");
    // These bytes are queued before the command starts, so the answer may arrive before the POST
    // reply has named turn t1. Events that come early must be kept until the turn is known.
    for (const std::string& bytes : c.pushes) call.server.push_events(bytes);
    call.server.on("POST", "/api/chat", Reply::json(200, Json{{"use_id", "t1"}}));
    EXPECT_EQ(call.chat({"hi"}, 60s), (Outcome{"bye\n", "", 0}));
    EXPECT_EQ(call.targets(), (std::vector<std::string>{"GET /sse/events", "POST /api/chat"}));
  }
}

TEST(ChatCommand, ThePostAndItsReply) {
  ChatCall call;
  call.server.serve_events("/sse/events");
  // CRLF line ends, and the answer's last character split between two pushes.
  call.server.on("POST", "/api/chat",
                 Reply::json(200, Json{{"use_id", " abc "}, {"queued", true}})
                     .then_push_events("data: {\"tract\": \"chat\", \"event\": \"tarn_message\",\r\n"
                                       "data: \"origin\": {\"logical_use_id\": \"abc\"}, \"text\": \"caf\xc3"));
  std::thread finish([&] {
    call.server.wait_for_pushes(1, 60s);  // the reply's own push goes first, however busy the host
    // The pause gives the command time to read the half character by itself, so that the two
    // pieces are unlikely to arrive in one read.
    std::this_thread::sleep_for(200ms);
    call.server.push_events("\xa9\"}\r\n\r\n");
  });
  // This check must not be a fatal one: leaving the test here would destroy `finish` while it is
  // still joinable, which terminates the process.
  EXPECT_EQ(call.chat({"--facet", "work", "  hello  ", "world"}),
            (Outcome{"café\n", "Tarn is busy right now — your message is queued.\n", 0}));
  finish.join();
  const auto requests = call.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The words are joined with one space and the whole is then trimmed: two spaces after hello plus
  // the joining one make three, while the leading two are gone.
  EXPECT_EQ(requests[1].body, R"({"message":"hello   world","facet":"work"})");
  EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
}

TEST(ChatCommand, ArgumentCases) {
  struct Case {
    std::vector<std::string> words;
    Outcome expected;
    std::string body;  // empty: nothing is sent
  };
  // Help wins when -h follows an ordinary word, but an unknown option before it is reported
  // instead, with the usage on stderr and code 2. --facet takes the next word even if it looks
  // like an option, so -v becomes the facet. An empty facet is left out of the body.
  const Case cases[] = {
      {{"hi", "-h"}, Outcome{kUsageText, "", 0}, ""},
      {{"-x", "-h"}, Outcome{"", kUsageText + "tarn chat: error: unrecognized arguments: -x\n", 2}, ""},
      {{"-"}, Outcome{"", kUsageText + "tarn chat: error: unrecognized arguments: -\n", 2}, ""},
      {{"--facet"}, Outcome{"", kUsageText + "tarn chat: error: argument --facet: expected one argument\n", 2}, ""},
      {{"--facet", "-v", "hi"}, Outcome{"ok\n", "", 0}, R"({"message":"hi","facet":"-v"})"},
      {{"--facet=", "hi"}, Outcome{"ok\n", "", 0}, R"({"message":"hi"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front());
    ChatCall call;
    call.server.serve_events("/sse/events");
    call.server.on("POST", "/api/chat", accepted(sse(cortex("finish", {{"result", "ok"}}))));
    EXPECT_EQ(call.chat(c.words), c.expected);
    const auto requests = call.server.requests();
    if (c.body.empty()) {
      // Arguments are settled before the network is touched, so not even the event stream is
      // opened.
      EXPECT_TRUE(requests.empty());
    } else {
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].body, c.body);
    }
  }
}

TEST(ChatCommand, ProgressLines) {
  // The whitespace between the two runs, newline included, must shrink to one space before the
  // text is cut.
  const std::string long_task = std::string(60, 'a') + " \n " + std::string(60, 'b');
  const std::string events =
      sse(Json{{"tract", "chat"}, {"event", "tarn_message"}, {"use_id", "t1"}, {"requested_target", "support"}}) +
      sse(Json{{"tract", "chat"}, {"event", "tarn_message"}, {"use_id", "t1"}, {"requested_target", "exec"},
               {"requested_task", long_task}}) +
      sse(Json{{"tract", "chat"}, {"event", "talent_finished"}}) +
      sse(cortex("start", {{"provider", "anthropic"}, {"model", "m1"}})) +
      sse(cortex("start", {{"provider", "anthropic"}, {"model", "m1"}})) +
      sse(cortex("thinking", {{"summary", std::string(250, 's')}})) +
      sse(cortex("thinking", {{"summary", ""}})) +
      sse(cortex("tool_start", {{"tool", "search"}})) +
      sse(cortex("tool_start", {{"tool", "search"}})) +
      sse(cortex("tool_end", {{"tool", "search"}})) +
      sse(cortex("tool_start", {{"tool", ""}})) +
      sse(cortex("finish", {{"result", "done"}}));
  // The task is held to 100 characters with the ellipsis: 60 a, one space, 38 b and the … itself.
  // Thinking summaries are held to 200 in the same way, so 250 s become 199 and the ellipsis.
  const std::string task = std::string(60, 'a') + " " + std::string(38, 'b') + "…";
  // The two starts and two thinking events share a single thinking line here, and the repeated
  // start of search adds nothing. A tool with an empty name shows as unknown.
  const std::string plain = "Reaching tarnwick support…\nMaking that change… (" + task +
                            ")\nComposing your answer…\ntarn is thinking…\n· search\n· unknown\n";
  // Verbose repeats the thinking line for each of the four events and adds provider, summary and
  // tool end. An empty summary gives the thinking line alone. The second start of search is still
  // not shown again.
  const std::string verbose = "Reaching tarnwick support…\nMaking that change… (" + task +
                              ")\nComposing your answer…\ntarn is thinking…\nProvider: anthropic; model: m1\n"
                              "tarn is thinking…\nProvider: anthropic; model: m1\ntarn is thinking…\nThinking: " +
                              std::string(199, 's') +
                              "…\ntarn is thinking…\n· search\n· search done\n· unknown\n";
  for (const bool is_verbose : {false, true}) {
    SCOPED_TRACE(is_verbose);
    ChatCall call;
    call.server.serve_events("/sse/events");
    call.server.on("POST", "/api/chat", accepted(events));
    EXPECT_EQ(call.chat(is_verbose ? std::vector<std::string>{"--verbose", "hi"} : std::vector<std::string>{"hi"}),
              (Outcome{"done\n", is_verbose ? verbose : plain, 0}));
  }
}

TEST(ChatCommand, FailuresReportedByCortex) {
  struct Case {
    std::string code;
    std::string provider;
    std::string reason;
  };
  // The code picks the wording and the provider fills in the name: google reads as Gemini and
  // openai as OpenAI, while mistral, which has no display name here, is shown as it is. An empty
  // or unknown code gets a general sentence, and an unfamiliar code such as brand_new_code is
  // printed raw.
  const Case cases[] = {
      {"", "google", "something went wrong with Gemini"},
      {"unknown", "mistral", "chat had trouble"},
      {"provider_unavailable", "mistral", "mistral is having trouble right now"},
      {"provider_key_invalid", "openai", "your OpenAI key didn't validate"},
      {"local_queue_timeout", "local", "the local model was busy and couldn't start in time"},
      {"brand_new_code", "", "brand_new_code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ChatCall call;
    call.server.serve_events("/sse/events");
    call.server.on("POST", "/api/chat",
                   accepted(sse(cortex("tool_start", {{"tool", "read"}})) +
                            sse(cortex("error", {{"error", c.code}, {"provider", c.provider}}, "other turn")) +
                            sse(cortex("error", {{"error", c.code}, {"provider", c.provider}}))));
    EXPECT_EQ(call.chat({"hi"}), (Outcome{"", "· read\ntarn: " + c.reason + "\n", 1}));
  }
}

TEST(ChatCommand, EndingsWithoutAnAnswer) {
  struct Case {
    std::string name;
    std::string events;
    Outcome expected;
  };
  // The interrupt event is obeyed although its tract is neither chat nor cortex and it names no
  // turn, and the start before it leaves no thinking line. An answer that is empty or just
  // whitespace still ends the turn, but as a failure with code 1 and nothing on stdout.
  const Case cases[] = {
      {"interrupted",
       sse(cortex("start")) + sse(Json{{"tract", "other"}, {"event", "__keyboard_interrupt__"}}),
       Outcome{"", "\nInterrupted.\n", 1}},
      {"empty answer", sse(chat_answer("")), Outcome{"", "tarn: Tarn returned an empty answer.\n", 1}},
      {"blank answer", sse(cortex("start")) + sse(cortex("finish", {{"result", " \n\t"}})),
       Outcome{"", "tarn is thinking…\ntarn: Tarn returned an empty answer.\n", 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatCall call;
    call.server.serve_events("/sse/events");
    call.server.on("POST", "/api/chat", accepted(c.events));
    EXPECT_EQ(call.chat({"hi"}), c.expected);
  }
}

TEST(ChatCommand, ChatRequestFailures) {
  const std::string unreadable = "tarn: I couldn't read the chat response.\n";
  struct Case {
    std::string name;
    Reply reply;
    std::string err;
  };
  // A 200 is not enough: without a JSON object holding a non-blank use_id there is no turn to
  // follow, so those five cases share one message. In the last case the detail gets a line of its
  // own, trimmed at both ends.
  const Case cases[] = {
      {"empty success", Reply::raw(200, ""), unreadable},
      {"not JSON", Reply::raw(200, "OK"), unreadable},
      {"not an object", Reply::json(200, Json::array({1})), unreadable},
      {"no use_id", Reply::json(200, Json{{"queued", true}}), unreadable},
      {"blank use_id", Reply::json(200, Json{{"use_id", "  "}}), unreadable},
      {"unreadable error", Reply::raw(502, "Bad Gateway"), "tarn: The journal returned an unreadable error.\n"},
      {"error with detail", Reply::json(503, Json{{"error", "Chat is paused"}, {"detail", " resume it first\n"}}),
       "tarn: Chat is paused\ntarn: resume it first\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatCall call;
    call.server.serve_events("/sse/events");
    call.server.on("POST", "/api/chat", c.reply);
    EXPECT_EQ(call.chat({"hi"}), (Outcome{"", c.err, 1}));
    // Exactly these two requests: a failed POST is not sent again, and the session is not asked
    // for a turn that never began.
    EXPECT_EQ(call.targets(), (std::vector<std::string>{"GET /sse/events", "POST /api/chat"}));
  }
}

TEST(ChatCommand, TheChatTurnTimesOut) {
  ChatCall call;
  call.server.serve_events("/sse/events");
  // The stream is healthy and the POST alone hangs, so the message must name the POST. The default
  // limit of 60s leaves ample room for the 10s read timeout it reports.
  call.server.on("POST", "/api/chat", Reply::hang());
  EXPECT_EQ(call.chat({"hi"}),
            (Outcome{"",
                     "tarn: The journal didn't answer in time.\n"
                     "tarn: POST /api/chat exceeded local zudevo timeout (connect=10s, read=10s, total=none)\n",
                     1}));
}

TEST(ChatCommand, UnreachableServer) {
  ChatCall call;
  const tarnwick_test::ClosedPort gone;
  // This replaces the port that the constructor wrote, so the command is sent to the closed port
  // although call.server is still running.
  tarnwick_test::write_port_file(call.home.journal, gone.port());
  EXPECT_EQ(call.chat({"hi"}), (Outcome{"", "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n", 1}));
}

TEST(ChatCommand, AnswerFromTheSessionWithoutLiveProgress) {
  // A null requested_target does not mark a handoff, so this message counts as the answer.
  const Json session{{"latest_tarn_message", {{"use_id", "t1"}, {"requested_target", nullptr}, {"text", "kept"}}}};
  struct Case {
    std::string name;
    bool serve_events;
    std::string pushed;  // before the command starts; the stream then ends
  };
  const Case cases[] = {
      {"event stream answered 404", false, ""},
      {"event stream ends mid-turn", true, sse(cortex("tool_start", {{"tool", "search"}}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatCall call;
    if (c.serve_events) {
      call.server.serve_events("/sse/events");
      call.server.push_events(c.pushed);
      call.server.end_events();
    }
    call.server.on("POST", "/api/chat", Reply::json(200, Json{{"use_id", "t1"}}));
    // The first session reply still holds the earlier turn t0. Its text must not be printed; the
    // command asks again and takes the second reply, whose use_id is t1. Hence two session
    // requests in the list below.
    call.server.on("GET", "/api/chat/session",
                   {Reply::json(200, Json{{"latest_tarn_message", {{"use_id", "t0"}, {"text", "old"}}}}),
                    Reply::json(200, session)});
    // Progress received before the stream broke off stays on stderr, ahead of the notice. With a
    // 404 there was none to show.
    const std::string progress = c.serve_events ? "· search\n" : "";
    EXPECT_EQ(call.chat({"hi"}), (Outcome{"kept\n", progress + kLiveUnavailable, 0}));
    EXPECT_EQ(call.targets(), (std::vector<std::string>{"GET /sse/events", "POST /api/chat", "GET /api/chat/session",
                                                        "GET /api/chat/session"}));
  }
}

TEST(ChatCommand, AStreamWhoseHeadNeverComes) {
  ChatCall call;
  call.server.on("GET", "/sse/events", Reply::hang());
  call.server.on("POST", "/api/chat", Reply::json(200, Json{{"use_id", "t1"}}));
  // Here the session names the turn through origin.logical_use_id rather than use_id, and that
  // must match as well. The first reply already fits, so one session request is enough.
  call.server.on("GET", "/api/chat/session",
                 Reply::json(200, Json{{"latest_tarn_message", {{"origin", {{"logical_use_id", "t1"}}}, {"text", "late"}}}}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call.chat({"hi"}, 120s), (Outcome{"late\n", kLiveUnavailable, 0}));
  // The lower bound shows that the command really waited for the stream before falling back, and
  // did not skip it at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(call.targets(), (std::vector<std::string>{"GET /sse/events", "POST /api/chat", "GET /api/chat/session"}));
}

TEST(ChatCommand, ExitsWhileTheStreamStaysOpen) {
  // The reader thread is still on the open stream when the command ends: blocked in a read, or
  // busy with events that keep coming. The process must exit at once and cleanly (sanitizers
  // report through stderr and the exit code).
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy);
    ChatCall call;
    call.server.serve_events("/sse/events");
    call.server.on("POST", "/api/chat", accepted(sse(chat_answer("bye"))));
    std::atomic<bool> done = false;
    std::thread pusher([&] {
      // In the quiet round this loop ends immediately and the stream just stays open. In the busy
      // round it pushes about one event a millisecond, on a tract that adds nothing to the output.
      while (busy && !done) {
        call.server.push_events(sse(Json{{"tract", "observe"}, {"event", "tick"}}));
        std::this_thread::sleep_for(1ms);
      }
    });
    // A fatal check here would leave `pusher` joinable on the way out and terminate the process.
    EXPECT_EQ(call.chat({"hi"}, 120s), (Outcome{"bye\n", "", 0}));
    // The flag has to be set before the join, or the busy loop would never end. The join in turn
    // must come before call and done go out of scope, since the thread uses both by reference.
    done = true;
    pusher.join();
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
