// `tarn call transcripts …` end to end: the real binary against the test journal server.
#include <gtest/gtest.h>

#include <string>

#include "call_exchange.h"

namespace tarnwick_tarn_test {
namespace {

// Checks the `transcripts` verbs by rows that give arguments, environment, server routes, the
// expected requests and the expected output. read_case and refused build the two common row
// shapes; other rows spell out their fields. Routes are keyed by the path alone, while expected
// requests include the query string, so options show up only in the latter. Several rows feed
// replies of the wrong shape, to fix which ones fail and which ones count as empty.
const std::string kRead = "/app/transcripts/api/read/20250101";
// Sent on each `read` here, ahead of other parameters: the rows append theirs to this text, so its
// order matters in the comparison.
const std::string kDefaultSources = "transcripts=1&percepts=0&agents=1";

// Row for a successful `read` of the fixed day, where only the options, the environment and the
// resulting query vary. `query` is the full text after the question mark, already percent-encoded.
// The output is the reply's `markdown` plus a newline.
CallCase read_case(std::vector<std::string> options, std::string query, Env env = {}) {
  std::vector<std::string> args = {"transcripts", "read", "20250101"};
  args.insert(args.end(), options.begin(), options.end());
  return {.args = std::move(args),
          .env = std::move(env),
          .routes = {{"GET", kRead, {json_reply(R"({"markdown": "text"})")}}},
          .requests = {"GET " + kRead + "?" + query},
          .out = "text\n"};
}

// Row for a command line rejected before any request: routes, requests and stdout stay empty and
// the exit code is 1. The newline is added here, so callers pass the message without it.
CallCase refused(std::vector<std::string> args, std::string err, Env env = {}) {
  return {.args = std::move(args), .env = std::move(env), .err = std::move(err) + "\n", .code = 1};
}

// Covers how options and environment turn into the query, how long text is cut, and how bad
// replies are reported.
TEST(TranscriptsCommand, ReadQueries) {
  // Comes to exactly 20,000 bytes: 16,383 + 2 for the UTF-8 `é` + 3,615. The default limit of
  // 16,384 falls between the two bytes of `é`, so a plain byte cut would leave half a character.
  // Changing either run length moves the character off that boundary.
  const std::string twenty_thousand = std::string(16383, 'a') + "é" + std::string(3615, 'b');
  // `--length 30` without a start counts from midnight, hence 000000 to 003000. TARN_DAY,
  // TARN_SEGMENT and TARN_STREAM fill in for missing arguments. In the long row the output stops
  // at 16,383 bytes, before the split character, while the notice on stderr still names the limit
  // of 16,384. The day `a/..` has its slash encoded, so it stays one path segment; its numeric
  // `markdown` is rejected as unreadable.
  const CallCase cases[] = {
      read_case({}, kDefaultSources),
      read_case({"--length", "30"}, kDefaultSources + "&end=003000&start=000000"),
      read_case({"--segments", "a,b", "--stream", "cam"}, kDefaultSources + "&segments=a%2Cb&stream=cam"),
      read_case({}, kDefaultSources + "&segment=090000_300&stream=cam",
                {{"TARN_SEGMENT", "090000_300"}, {"TARN_STREAM", "cam"}}),
      {.args = {"transcripts", "read"},
       .env = {{"TARN_DAY", "20250101"}},
       .routes = {{"GET", kRead, {json_reply(R"({"markdown": ")" + twenty_thousand + R"("})")}}},
       .requests = {"GET " + kRead + "?" + kDefaultSources},
       .out = std::string(16383, 'a') + "\n",
       .err = "[truncated: 20,000 bytes total, --max 16,384]\n"},
      {.args = {"transcripts", "read", "20250101", "--max", "3"},
       .routes = {{"GET", kRead, {json_reply(R"({"markdown": "abcdef"})")}}},
       .requests = {"GET " + kRead + "?" + kDefaultSources},
       .out = "abc\n",
       .err = "[truncated: 6 bytes total, --max 3]\n"},
      {.args = {"transcripts", "read", "a/.."},
       .routes = {{"GET", "/app/transcripts/api/read/a%2F..", {json_reply(R"({"markdown": 5})")}}},
       .requests = {"GET /app/transcripts/api/read/a%2F..?" + kDefaultSources},
       .err = "I couldn't read the journal response.\n", .code = 1},
      {.args = {"transcripts", "read", "20250101"},
       .routes = {{"GET", kRead, {json_reply(R"({"error": "No such day."})", 404)}}},
       .requests = {"GET " + kRead + "?" + kDefaultSources},
       .err = "No such day.\n", .code = 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// Covers `scan`, `segments` and `stats`, including the one verb here that makes several requests,
// `stats`.
TEST(TranscriptsCommand, DayViews) {
  // In `scan`, a pending segment is noted on the range that contains its start: 09:52:10 lies
  // within 09:00 - 10:00. `segments` skips types that are not strings and prints None for missing
  // times. `stats` asks for the ranges of each key in the month's reply, in sorted order and
  // whatever its value, then counts array lengths; a field or reply of another shape counts as 0
  // but the day still adds to the total.
  const CallCase cases[] = {
      {.args = {"transcripts", "scan"},
       .env = {{"TARN_DAY", "20250101"}},
       .routes = {{"GET", "/app/transcripts/api/day/20250101",
                   {json_reply(R"({"audio": [{"start": "09:00", "end": "10:00"}], "screen": [],
                                   "segments": [{"start": "09:52:10", "data_state": {"audio": "pending"}}]})")}}},
       .requests = {"GET /app/transcripts/api/day/20250101"},
       .out = "Transcripts:\n  09:00 - 10:00 (1 segment pending at 09:52:10)\nPercepts:\n  (none)\n"},
      refused({"transcripts", "scan", "20250101", "-x"}, "Error: unknown option -x."),
      {.args = {"transcripts", "segments", "20250101"},
       .routes = {{"GET", "/app/transcripts/api/segments/20250101",
                   {json_reply(R"({"segments": [{"key": "090000_300", "start": "09:00", "end": "09:05",
                                                 "types": ["audio", 5, "screen"]}, {"key": "k"}]})")}}},
       .requests = {"GET /app/transcripts/api/segments/20250101"},
       .out = "090000_300  09:00 - 09:05  [audio, screen]\nk  None - None  []\n"},
      {.args = {"transcripts", "segments", "20250101"},
       .routes = {{"GET", "/app/transcripts/api/segments/20250101", {json_reply(R"({"segments": {}})")}}},
       .requests = {"GET /app/transcripts/api/segments/20250101"},
       .out = "No segments.\n"},
      {.args = {"transcripts", "stats", "202501"},
       .routes = {{"GET", "/app/transcripts/api/stats/202501",
                   {json_reply(R"({"20250102": 1, "20250101": {}, "a/b": null})")}},
                  {"GET", "/app/transcripts/api/ranges/20250101", {json_reply(R"({"audio": [1, 2], "screen": [3]})")}},
                  {"GET", "/app/transcripts/api/ranges/20250102", {json_reply(R"({"audio": "x"})")}},
                  {"GET", "/app/transcripts/api/ranges/a%2Fb", {json_reply("[]")}}},
       .requests = {"GET /app/transcripts/api/stats/202501", "GET /app/transcripts/api/ranges/20250101",
                    "GET /app/transcripts/api/ranges/20250102", "GET /app/transcripts/api/ranges/a%2Fb"},
       .out = "20250101  transcripts:2 percepts:1\n20250102  transcripts:0 percepts:0\n"
              "a/b  transcripts:0 percepts:0\n\nTotal: 3 days with data\n"},
      {.args = {"transcripts", "stats", "202502"},
       .routes = {{"GET", "/app/transcripts/api/stats/202502", {json_reply("[]")}}},
       .requests = {"GET /app/transcripts/api/stats/202502"},
       .out = "No data for 202502.\n"},
      // The day lines gathered before a failed request stay on stdout.
      {.args = {"transcripts", "stats", "202501"},
       .routes = {{"GET", "/app/transcripts/api/stats/202501", {json_reply(R"({"20250101": 1, "20250102": 1})")}},
                  {"GET", "/app/transcripts/api/ranges/20250101", {json_reply(R"({"audio": [1]})")}},
                  {"GET", "/app/transcripts/api/ranges/20250102", {json_reply("oops", 500)}}},
       .requests = {"GET /app/transcripts/api/stats/202501", "GET /app/transcripts/api/ranges/20250101",
                    "GET /app/transcripts/api/ranges/20250102"},
       .out = "20250101  transcripts:1 percepts:0\n",
       .err = "The journal returned an unreadable error.\n", .code = 1},
      refused({"transcripts", "stats"}, "Error: missing argument MONTH"),
  };
  for (const CallCase& c : cases) expect_call(c);
}

// Covers both renderings of one segment's sentences, the text lines and `--json`.
TEST(TranscriptsCommand, Speakers) {
  // The path order is day, stream, segment, the same as that of the arguments.
  const std::string path = "/app/transcripts/api/segment/20250101/cam/090000_300";
  // Only the audio chunk yields a sentence; the screen chunk must vanish from both outputs. The
  // accented letters are there because the two renderings treat them differently.
  const std::string reply = R"({"chunks": [{"type": "audio", "sentence_id": 1, "speaker_source": "voice",
      "time": "09:00:01", "markdown": "Grüß dich", "speaker_actionable": true,
      "speaker_label": {"name": "Zoë", "confidence_state": "confirmed"}}, {"type": "screen"}]})";
  const CallCase cases[] = {
      {.args = {"transcripts", "speakers", "20250101", "cam", "090000_300"},
       .routes = {{"GET", path, {json_reply(reply)}}},
       .requests = {"GET " + path},
       .out = "Speakers for 20250101/cam/090000_300:\n"
              "  * #1 voice 09:00:01 Zoë [confirmed] Grüß dich\n"
              "\n"
              "* actionable: tarn call speakers correct <day> <stream> <segment> <source> <sentence-id> <new-speaker>\n"
              "- not actionable: tarn call speakers tag-owner <day> <stream> <segment> <source> <sentence-id>\n"},
      {.args = {"transcripts", "speakers", "20250101", "cam", "090000_300", "--json"},
       .routes = {{"GET", path, {json_reply(reply)}}},
       .requests = {"GET " + path},
       .out = "{\n  \"day\": \"20250101\",\n  \"stream\": \"cam\",\n  \"segment_key\": \"090000_300\",\n"
              "  \"speaker_labels\": {},\n  \"sentences\": [\n    {\n      \"sentence_id\": 1,\n"
              "      \"speaker_source\": \"voice\",\n      \"time\": \"09:00:01\",\n"
              "      \"text\": \"Gr\\u00fc\\u00df dich\",\n      \"has_embedding\": false,\n      \"actionable\": true,\n"
              "      \"speaker\": {\n        \"name\": \"Zo\\u00eb\",\n        \"confidence_state\": \"confirmed\"\n"
              "      }\n    }\n  ]\n}\n"},
      refused({"transcripts", "speakers", "20250101", "cam"}, "Error: missing argument SEGMENT"),
      refused({"transcripts", "speakers"}, "Error: missing argument DAY", {{"TARN_DAY", "20250101"}}),
  };
  for (const CallCase& c : cases) expect_call(c);
}

// Compares the help text whole, so adding a verb or rewording its summary means changing the
// expected text too.
TEST(TranscriptsCommand, GroupHelpNamesEveryVerb) {
  // Supplies only a home and a journal path; no server is started, so the help has to come without
  // a journal reply.
  TarnHome home;
  const auto r = home.tarn({"call", "transcripts", "-h"});
  EXPECT_EQ(r.out,
            "Usage: tarn call transcripts <command> [args...]\n\nCommands:\n"
            "  read      Read transcript content for a day, segment, or time range.\n"
            "  scan      Show the covered transcript and percept time ranges of a day.\n"
            "  segments  List the recording segments of a day.\n"
            "  speakers  Show who spoke each sentence of one segment.\n"
            "  stats     Count transcript and percept ranges per day of a month.\n");
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
}  // namespace tarnwick_tarn_test
