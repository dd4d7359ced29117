// `tarn call facets …` and `tarn call awareness …` end to end: the real binary against the test
// journal server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_exchange.h"

namespace tarnwick_tarn_test {
namespace {

const std::string kCandidates = "/app/curation/api/facet/candidates";
// The three items differ on purpose: the first lacks count and last_surfaced, the second has a
// null name, and the third has a non-ASCII name, a number as status, a boolean as count and a list
// as last_surfaced. They show how each kind of value is printed.
const std::string kThreeCandidates = R"({"items": [
    {"name": "x", "status": "pending"},
    {"name": null, "status": "open", "count": 3, "last_surfaced": "20250101"},
    {"name": "Ünï", "status": 5, "count": true, "last_surfaced": [1]}]})";

// Builds the error panel expected on stderr, 80 columns wide. Each row has 78 columns between its
// corners: the top has 8 for "─ Error " plus 70 dashes, the bottom has 78 dashes, and the message
// row has a space, the message and its padding. "Missing argument 'NAME_KEY'." is 28 bytes, so 49
// spaces follow. The message must be plain ASCII of at most 77 bytes, because size() counts bytes,
// not columns, and the subtraction is unsigned.
std::string usage_panel(std::string usage_line, std::string usage_words, std::string message) {
  std::string border;
  // Appended in a loop because the dash takes three bytes in UTF-8, so the std::string(n, char)
  // form used for the spaces can't repeat it.
  for (int i = 0; i < 70; ++i) border += "─";
  std::string bottom;
  for (int i = 0; i < 78; ++i) bottom += "─";
  return usage_line + "\nTry '" + usage_words + " --help' for help.\n╭─ Error " + border + "╮\n│ " + message +
         std::string(77 - message.size(), ' ') + "│\n╰" + bottom + "╯\n";
}

TEST(FacetsCommand, ListCandidates) {
  // The server sends all three items whatever the status, and the expected request has no query,
  // so the filter is the command's own work. With --status given twice the last one counts: open
  // then pending leaves only x. In text a missing count prints as None but a missing last_surfaced
  // as nothing. With --json the chosen items keep their original members, and an items value that
  // is not a list gives an empty list, while the text form has a sentence for no candidates.
  const CallCase cases[] = {
      {.args = {"facets", "list-candidates"},
       .routes = {{"GET", kCandidates, {json_reply(kThreeCandidates)}}},
       .requests = {"GET " + kCandidates},
       .out = "x  [pending]  count=None  last=\nNone  [open]  count=3  last=20250101\nÜnï  [5]  count=True  last=[1]\n"},
      {.args = {"facets", "list-candidates", "--status", "open", "--status=pending"},
       .routes = {{"GET", kCandidates, {json_reply(kThreeCandidates)}}},
       .requests = {"GET " + kCandidates},
       .out = "x  [pending]  count=None  last=\n"},
      {.args = {"facets", "list-candidates", "--json", "--status", "open"},
       .routes = {{"GET", kCandidates, {json_reply(kThreeCandidates)}}},
       .requests = {"GET " + kCandidates},
       .out = "[\n  {\n    \"name\": null,\n    \"status\": \"open\",\n    \"count\": 3,\n"
              "    \"last_surfaced\": \"20250101\"\n  }\n]\n"},
      {.args = {"facets", "list-candidates", "--json"},
       .routes = {{"GET", kCandidates, {json_reply(R"({"items": {}})")}}},
       .requests = {"GET " + kCandidates},
       .out = "[]\n"},
      {.args = {"facets", "list-candidates"},
       .routes = {{"GET", kCandidates, {json_reply("{}")}}},
       .requests = {"GET " + kCandidates},
       .out = "No facet candidates found.\n"},
      {.args = {"facets", "list-candidates", "-s", "x"}, .err = "Error: unknown option -s.\n", .code = 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// The sentence printed follows the status in the reply, not the word typed, so a dismiss answered
// with "accepted" reports an acceptance.
TEST(FacetsCommand, AcceptAndDismiss) {
  const std::string accept = "/app/curation/api/facet/accept";
  const std::string dismiss = "/app/curation/api/facet/dismiss";
  // A missing facet_slug prints as 'None', and so does the status when the reply is a bare string
  // instead of an object. An unfamiliar status such as queued is shown as it came. The extra word
  // after topic is ignored and never reaches the request body. The two kinds of usage error
  // differ: a missing NAME_KEY gives the panel and exit code 2, an unknown option gives one line
  // and exit code 1.
  const CallCase cases[] = {
      {.args = {"facets", "accept", "topic", "extra"},
       .routes = {{"POST", accept, {json_reply(R"({"status": "accepted", "facet_slug": "topic-1"})")}}},
       .requests = {"POST " + accept + R"( {"name_key":"topic"})"},
       .out = "Accepted facet candidate 'topic' as 'topic-1'.\n"},
      {.args = {"facets", "accept", "topic"},
       .routes = {{"POST", accept, {json_reply(R"({"status": "queued"})")}}},
       .requests = {"POST " + accept + R"( {"name_key":"topic"})"},
       .out = "accept result for 'topic': queued\n"},
      {.args = {"facets", "dismiss", "t"},
       .routes = {{"POST", dismiss, {json_reply(R"({"status": "accepted"})")}}},
       .requests = {"POST " + dismiss + R"( {"name_key":"t"})"},
       .out = "Accepted facet candidate 't' as 'None'.\n"},
      {.args = {"facets", "dismiss", "t"},
       .routes = {{"POST", dismiss, {json_reply(R"("done")")}}},
       .requests = {"POST " + dismiss + R"( {"name_key":"t"})"},
       .out = "dismiss result for 't': None\n"},
      {.args = {"facets", "dismiss", "t"},
       .routes = {{"POST", dismiss, {json_reply(R"({"status": "already_dismissed"})")}}},
       .requests = {"POST " + dismiss + R"( {"name_key":"t"})"},
       .out = "Facet candidate 't' already dismissed.\n"},
      {.args = {"facets", "accept"},
       .err = usage_panel("Usage: call facets accept [OPTIONS] NAME_KEY", "call facets accept",
                          "Missing argument 'NAME_KEY'."),
       .code = 2},
      {.args = {"facets", "dismiss"},
       .err = usage_panel("Usage: call facets dismiss [OPTIONS] NAME_KEY", "call facets dismiss",
                          "Missing argument 'NAME_KEY'."),
       .code = 2},
      {.args = {"facets", "accept", "-x"}, .err = "Error: unknown option -x.\n", .code = 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

TEST(AwarenessCommand, StatusAndImports) {
  const std::string state = "/app/awareness/api/state";
  const std::string imports = "/app/awareness/api/imports";
  const CallCase cases[] = {
      {.args = {"awareness", "status"},
       .routes = {{"GET", state, {json_reply(R"({"mood": "Grüß", "n": 1})")}}},
       .requests = {"GET " + state},
       .out = "{\n  \"mood\": \"Gr\\u00fc\\u00df\",\n  \"n\": 1\n}\n"},
      {.args = {"awareness", "status", "mood"},
       .routes = {{"GET", state, {json_reply(R"({"mood": {"a": []}, "n": null})")}}},
       .requests = {"GET " + state},
       .out = "{\n  \"a\": []\n}\n"},
      {.args = {"awareness", "status", "n"},
       .routes = {{"GET", state, {json_reply(R"({"mood": 1, "n": null})")}}},
       .requests = {"GET " + state},
       .out = "No 'n' state.\n"},
      {.args = {"awareness", "status"},
       .routes = {{"GET", state, {json_reply("0.0")}}},
       .requests = {"GET " + state},
       .out = "No awareness state yet.\n"},
      {.args = {"awareness", "status"},
       .routes = {{"GET", state, {json_reply("3")}}},
       .requests = {"GET " + state},
       .out = "3\n"},
      {.args = {"awareness", "imports", "--declined", "-r", "photos"},
       .routes = {{"POST", imports, {json_reply(R"({"ok": true})")}}},
       .requests = {"POST " + imports + R"( {"record":"photos"})"},
       .out = "{\n  \"ok\": true\n}\n"},
      {.args = {"awareness", "imports", "--nudge", "--declined", "--record="},
       .routes = {{"POST", imports, {json_reply("{}")}}},
       .requests = {"POST " + imports + R"( {"declined":true})"},
       .out = "{}\n"},
      {.args = {"awareness", "imports", "--nudge"},
       .routes = {{"POST", imports, {json_reply("{}")}}},
       .requests = {"POST " + imports + R"( {"nudge":true})"},
       .out = "{}\n"},
      {.args = {"awareness", "imports"},
       .routes = {{"GET", imports, {json_reply("[]")}}},
       .requests = {"GET " + imports},
       .out = "[]\n"},
      {.args = {"awareness", "imports"},
       .routes = {{"GET", imports, {json_reply("not json", 502)}}},
       .requests = {"GET " + imports},
       .err = "The journal returned an unreadable error.\n", .code = 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

TEST(AwarenessCommand, Log) {
  const std::string log = "/app/awareness/api/log";
  // The body has all four members in a fixed order, with null for what was not given. Empty values
  // are treated differently: -k "" is sent as an empty string, but -d "" becomes null. The --data
  // text is parsed and written again, so {"a": [1]} arrives as {"a":[1]}, and text that doesn't
  // parse ends the command with exit code 1 and no request listed.
  const CallCase cases[] = {
      {.args = {"awareness", "log", "x"},
       .routes = {{"POST", log, {json_reply(R"({"ok": 1})")}}},
       .requests = {"POST " + log + R"( {"kind":"x","key":null,"message":null,"data":null})"},
       .out = "{\n  \"ok\": 1\n}\n"},
      {.args = {"awareness", "log", "note", "hello", "-k", "", "--data", "{\"a\": [1]}"},
       .routes = {{"POST", log, {json_reply("{}")}}},
       .requests = {"POST " + log + R"( {"kind":"note","key":"","message":"hello","data":{"a":[1]}})"},
       .out = "{}\n"},
      {.args = {"awareness", "log", "x", "-d", ""},
       .routes = {{"POST", log, {json_reply("{}")}}},
       .requests = {"POST " + log + R"( {"kind":"x","key":null,"message":null,"data":null})"},
       .out = "{}\n"},
      {.args = {"awareness", "log", "x", "--data", "word"}, .err = "Error: --data must be valid JSON\n", .code = 1},
      {.args = {"awareness", "log"},
       .err = usage_panel("Usage: call awareness log [OPTIONS] KIND [MESSAGE]", "call awareness log",
                          "Missing argument 'KIND'."),
       .code = 2},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// Built with fmt: GCC 12's Release build misreads the string joins (a false -Wrestrict).
std::string entries(int from, int count, int total) {
  // Makes one page of the log whose entries are plain numbers, so a test can see which ones were
  // kept: entries(200, 50, 250) holds 200 to 249 and states a total of 250. In the format string
  // the doubled braces stand for single literal ones.
  std::vector<int> items;
  for (int i = from; i < from + count; ++i) items.push_back(i);
  return fmt::format(R"({{"items": [{}], "total": {}}})", fmt::join(items, ","), total);
}

TEST(AwarenessCommand, LogRead) {
  const std::string log = "/app/awareness/api/log";
  const auto get = [&](std::string query) { return "GET " + log + "?" + query; };
  // The expected output for --limit 10 out of 250 entries: 240 to 249, one to a line, with a comma
  // after each but the last.
  std::string last_ten = "[";
  for (int i = 240; i < 250; ++i) last_ten += fmt::format("\n  {}{}", i, i < 249 ? "," : "");
  last_ten += "\n]\n";
  // The limit is not sent: pages of 100 are fetched at offsets 0, 100 and 200 until the total of
  // 250 is reached, and then the last ten are kept. An empty -k still goes out as kind=. A limit
  // of -5 drops nothing. A page without items ends the reading even when the total says 5, so it
  // can't loop forever. If a later page fails, the entries already fetched are not printed, only
  // the error.
  const CallCase cases[] = {
      {.args = {"awareness", "log-read", "20250101", "-k", "", "--limit", "10"},
       .routes = {{"GET", log, {json_reply(entries(0, 100, 250)), json_reply(entries(100, 100, 250)),
                                json_reply(entries(200, 50, 250))}}},
       .requests = {get("limit=100&offset=0&day=20250101&kind="), get("limit=100&offset=100&day=20250101&kind="),
                    get("limit=100&offset=200&day=20250101&kind=")},
       .out = last_ten},
      {.args = {"awareness", "log-read", "--limit", "-5"},
       .routes = {{"GET", log, {json_reply(R"({"items": ["é", 2]})")}}},
       .requests = {get("limit=100&offset=0")},
       .out = "[\n  \"\\u00e9\",\n  2\n]\n"},
      {.args = {"awareness", "log-read"},
       .routes = {{"GET", log, {json_reply(R"({"items": [], "total": 5})")}}},
       .requests = {get("limit=100&offset=0")},
       .out = "No entries found.\n"},
      {.args = {"awareness", "log-read"},
       .routes = {{"GET", log, {json_reply(entries(0, 100, 250)), json_reply(R"({"error": "Log moved."})", 410)}}},
       .requests = {get("limit=100&offset=0"), get("limit=100&offset=100")},
       .err = "Log moved.\n", .code = 1},
      {.args = {"awareness", "log-read", "-n", "5x"}, .err = "Error: option --limit requires an integer.\n", .code = 1},
      {.args = {"awareness", "log-read", "-n", "+"}, .err = "Error: option --limit requires an integer.\n", .code = 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

}  // namespace
}  // namespace tarnwick_tarn_test
