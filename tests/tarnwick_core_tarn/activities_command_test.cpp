// `tarn call activities …` end to end: the real binary against the test journal server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "call_exchange.h"
#include "support/closed_port.h"
#include "support/fake_journal_server.h"

namespace tarnwick_tarn_test {
namespace {

// UnreachableServer compares the whole error output with this, so the final newline counts.
const std::string kNotRunning = "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n";
// Carries both forms of a record: without --json the rows expect the markdown and a newline, with
// --json the record object alone, indented by two spaces and with é left unescaped.
const std::string kRecordReply = R"({"record": {"id": "abc", "title": "Café"}, "markdown": "# Café"})";
// Mute, unmute and update add their action as one more segment. The facet is no part of a route's
// path; it shows up only in the expected requests, as a query.
const std::string kRecordPath = "/app/activities/api/day/20250101/record/abc";

// Makes a route with one scripted reply, the usual record unless a body is given. Rows for a
// refusal pass their own body and a status such as 404.
ScriptedRoute record_route(std::string method, std::string path, std::string body = kRecordReply, int status = 200) {
  return {std::move(method), std::move(path), {json_reply(body, status)}};
}

// Covers the commands that address one existing record: get reads it, while mute and unmute post a
// reason, null when none is given. A refusal by the server is worded by its reason code:
// activity_not_found names the span id asked for, here abc, and drops the server's text "gone",
// while the code "other" prints the server's error text as it is. Neither gets the "Error: "
// prefix that the messages about bad arguments have.
TEST(ActivitiesCommand, RecordCommands) {
  // An option wins over TARN_FACET and TARN_DAY, and empty text counts differently in the two:
  // --facet "" is sent as ?facet= although TARN_FACET is home, while an empty variable counts as
  // missing and the command ends with code 1. A reply without the wanted field is no failure: {}
  // prints an empty line, and --json without a record prints null. Dots are unreserved, so plain
  // percent encoding would leave the day ".." alone, and the path could then be read as a step up;
  // hence %2E%2E.
  const CallCase cases[] = {
      {.args = {"activities", "get", "abc", "-f", "work", "-d", "20250101"},
       .routes = {record_route("GET", kRecordPath)},
       .requests = {"GET " + kRecordPath + "?facet=work"},
       .out = "# Café\n"},
      {.args = {"activities", "get", "abc", "--json", "--day=20250101"},
       .env = {{"TARN_FACET", "home"}},
       .routes = {record_route("GET", kRecordPath)},
       .requests = {"GET " + kRecordPath + "?facet=home"},
       .out = "{\n  \"id\": \"abc\",\n  \"title\": \"Café\"\n}\n"},
      // A given facet counts even when empty.
      {.args = {"activities", "get", "abc", "--facet", "", "-d", "20250101"},
       .env = {{"TARN_FACET", "home"}},
       .routes = {record_route("GET", kRecordPath, "{}")},
       .requests = {"GET " + kRecordPath + "?facet="},
       .out = "\n"},
      {.args = {"activities", "get", "abc", "--json"},
       .env = {{"TARN_FACET", "home"}, {"TARN_DAY", "20250101"}},
       .routes = {record_route("GET", kRecordPath, R"({"markdown": 5})")},
       .requests = {"GET " + kRecordPath + "?facet=home"},
       .out = "null\n"},
      // The day and span id are one path segment each, whatever they hold.
      {.args = {"activities", "get", "a/b?c", "-f", "w", "-d", ".."},
       .routes = {record_route("GET", "/app/activities/api/day/%2E%2E/record/a%2Fb%3Fc")},
       .requests = {"GET /app/activities/api/day/%2E%2E/record/a%2Fb%3Fc?facet=w"},
       .out = "# Café\n"},
      {.args = {"activities", "get", "abc", "-f", "w", "-d=20250101"}, .err = "Error: unknown option -d=20250101.\n", .code = 1},
      {.args = {"activities", "get"}, .err = "Error: missing argument 'SPAN_ID'.\n", .code = 1},
      {.args = {"activities", "get", "abc"}, .env = {{"TARN_FACET", ""}, {"TARN_DAY", "20250101"}},
       .err = "Error: facet is required (pass as argument or set TARN_FACET).\n", .code = 1},
      {.args = {"activities", "get", "abc", "-f", "w"}, .env = {{"TARN_DAY", ""}},
       .err = "Error: day is required (pass as argument or set TARN_DAY).\n", .code = 1},
      {.args = {"activities", "get", "abc", "-f", "w", "-d", "20250101"},
       .routes = {record_route("GET", kRecordPath, R"({"error": "gone", "reason_code": "activity_not_found"})", 404)},
       .requests = {"GET " + kRecordPath + "?facet=w"},
       .err = "activity not found: abc\n", .code = 1},
      {.args = {"activities", "get", "abc", "-f", "w", "-d", "20250101", "--json"},
       .routes = {record_route("GET", kRecordPath, R"({"error": "Nope.", "reason_code": "other"})", 400)},
       .requests = {"GET " + kRecordPath + "?facet=w"},
       .err = "Nope.\n", .code = 1},
      {.args = {"activities", "mute", "abc", "-f", "w", "-d", "20250101"},
       .routes = {record_route("POST", kRecordPath + "/mute")},
       .requests = {"POST " + kRecordPath + "/mute?facet=w {\"reason\":null}"},
       .out = "# Café\n"},
      {.args = {"activities", "unmute", "abc", "-f", "w", "-d", "20250101", "--reason", "oops"},
       .routes = {record_route("POST", kRecordPath + "/unmute")},
       .requests = {"POST " + kRecordPath + "/unmute?facet=w {\"reason\":\"oops\"}"},
       .out = "# Café\n"},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// The patch is taken from the field options if there are some, and from stdin otherwise. With
// --description the title on stdin is ignored, but --note is not a field, so the second row still
// reads stdin. Without --note a note is made from the names of the patched fields, as in "updated
// fields: description".
TEST(ActivitiesCommand, Update) {
  // The space at the end parts the path and query from the JSON body that a row appends.
  const std::string target = "POST " + kRecordPath + "/update?facet=w ";
  // With a note alone and no stdin text, the complaint is about the missing field, not about bad
  // JSON. One disallowed field refuses the whole patch even though title is allowed, and the names
  // are listed in alphabetical order: owner comes before color on stdin but after it in the
  // message.
  const CallCase cases[] = {
      {.args = {"activities", "update", "abc", "-f", "w", "-d", "20250101", "--description", "new"},
       .stdin_text = R"({"title": "ignored"})",
       .routes = {record_route("POST", kRecordPath + "/update")},
       .requests = {target + R"({"patch":{"description":"new"},"note":"updated fields: description"})"},
       .out = "# Café\n"},
      {.args = {"activities", "update", "abc", "-f", "w", "-d", "20250101", "--note", "tidy"},
       .stdin_text = " {\"details\": [\"a\", {\"b\": 1}], \"title\": \"T\"}\n",
       .routes = {record_route("POST", kRecordPath + "/update")},
       .requests = {target + R"({"patch":{"details":["a",{"b":1}],"title":"T"},"note":"tidy"})"},
       .out = "# Café\n"},
      {.args = {"activities", "update", "abc", "-f", "w", "-d", "20250101", "--note", "n"},
       .err = "Error: update payload must include at least one mutable field.\n", .code = 1},
      {.args = {"activities", "update", "abc", "-f", "w", "-d", "20250101"},
       .stdin_text = R"({"title": "t", "owner": "me", "color": "red"})",
       .err = "Error: disallowed update fields: color, owner\n", .code = 1},
      {.args = {"activities", "update", "abc", "-f", "w", "-d", "20250101"},
       .stdin_text = "{\"title\": ",
       .err = "Error: invalid JSON on stdin: [json.exception.parse_error.101] parse error at line 1, column 10: "
              "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal\n",
       .code = 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// As with update, one field option turns stdin off: with --description x the title on stdin
// doesn't count and --title is still required. The body is built anew rather than passed on.
// Title, activity and source come first, unknown members such as extra and entity_id are dropped,
// " Lunch " is trimmed, and a null description is kept. The source is "user" unless --source says
// otherwise: "cogitate" on stdin is replaced.
TEST(ActivitiesCommand, Create) {
  // Ends in "records" without an id, since the new record has none yet; the other commands use
  // "record" and an id.
  const std::string path = "/app/activities/api/day/20250101/records";
  // The source "anticipated" is refused here although list accepts it as a filter. The segment
  // 240000_300 fails on its hour, as 24 is out of range, while 093000_300 passes. A participant
  // without a role is reported by its index, counted from 0, with the role shown as 'null'.
  const CallCase cases[] = {
      {.args = {"activities", "create", "-f", "w", "-d", "20250101", "--title", "Standup", "--activity", "meeting",
                "--details", "d", "--since-segment", "093000_300", "--source", "cogitate"},
       .routes = {record_route("POST", path)},
       .requests = {"POST " + path +
                    R"(?facet=w {"title":"Standup","activity":"meeting","source":"cogitate","details":"d","since_segment":"093000_300"})"},
       .out = "# Café\n"},
      {.args = {"activities", "create", "-f", "w", "-d", "20250101", "--json"},
       .stdin_text = R"({"title": " Lunch ", "activity": "meal", "source": "cogitate", "extra": 1, "description": null,
                         "participation": [{"entity_id": "e1", "name": " Ana ", "note": "host", "role": "attendee",
                                            "source": "voice", "confidence": 0.9, "context": "said hi"}]})",
       .routes = {record_route("POST", path)},
       .requests = {"POST " + path +
                    R"(?facet=w {"title":"Lunch","activity":"meal","source":"user","description":null,"participation":[{"name":"Ana","note":"host","role":"attendee","source":"voice","confidence":0.9,"context":"said hi"}]})"},
       .out = "{\n  \"id\": \"abc\",\n  \"title\": \"Café\"\n}\n"},
      {.args = {"activities", "create", "--source", "anticipated"},
       .err = "Error: --source must be 'cogitate' or 'user'.\n", .code = 1},
      {.args = {"activities", "create", "-f", "w", "-d", "20250101", "--since-segment", "240000_300", "--title", "t"},
       .err = "Error: invalid --since-segment '240000_300' (expected HHMMSS_LEN)\n", .code = 1},
      {.args = {"activities", "create", "-f", "w", "-d", "20250101", "--title", "t"},
       .err = "Error: --activity is required.\n", .code = 1},
      {.args = {"activities", "create", "-f", "w", "-d", "20250101", "--description", "x"},
       .stdin_text = R"({"title": "t", "activity": "a"})",
       .err = "Error: --title is required.\n", .code = 1},
      {.args = {"activities", "create", "-f", "w", "-d", "20250101"},
       .err = "Error: expected JSON object on stdin.\n", .code = 1},
      {.args = {"activities", "create", "-f", "w", "-d", "20250101"},
       .stdin_text = R"({"title": "t", "activity": "a", "participation": [{"name": "x"}]})",
       .err = "Error: participation[0] has invalid role 'null' (must be one of ['attendee', 'mentioned'])\n", .code = 1},
      {.args = {"activities", "create", "-f", "work", "-d", "20250101", "--title", "t", "--activity", "meeting"},
       .routes = {record_route("POST", path, R"({"error": "x", "reason_code": "activity_not_found"})", 404)},
       .requests = {"POST " + path + R"(?facet=work {"title":"t","activity":"meeting","source":"user"})"},
       .err = "Error: unknown activity for facet 'work': meeting\n", .code = 1},
      {.args = {"activities", "create", "-f", "w", "-d", "20250101", "--title", "t", "--activity", "a"},
       .routes = {record_route("POST", path, R"({"error": "x", "reason_code": "activity_already_exists"})", 409)},
       .requests = {"POST " + path + R"(?facet=w {"title":"t","activity":"a","source":"user"})"},
       .err = "Error: activity already exists: \n", .code = 1},
      {.args = {"activities", "create", "-f", "w", "-d", "20250101", "--title", "t", "--activity", "a"},
       .routes = {record_route("POST", path, R"({"error": "x", "reason_code": "activity_invalid", "detail": "bad title"})", 422)},
       .requests = {"POST " + path + R"(?facet=w {"title":"t","activity":"a","source":"user"})"},
       .err = "Error: bad title\n", .code = 1},
  };
  // The same reason code reads differently here than in get: activity_not_found means that the
  // facet doesn't know the activity, so the message names meeting and work. For activity_invalid
  // the reply's detail is printed, not its error. These messages do start with "Error: ".
  for (const CallCase& c : cases) expect_call(c);
}

// Takes items already joined by commas; an empty string gives an empty list.
std::string day_reply(std::string items) { return R"({"items": [)" + items + "]}"; }

// The markdown serves as the id too, so one short word identifies a record in either output form.
// The extra text lands inside the record after the id and must bring its own leading comma. Values
// are pasted in unescaped, so they must not hold quotes or backslashes.
std::string item(std::string day, std::string facet, int created_at, std::string markdown, std::string extra = "") {
  // fmt prints a doubled brace as one. In {}}} the first pair is the place for the extra text, and
  // the last two close the record.
  return fmt::format(R"({{"record": {{"day": "{}", "facet": "{}", "created_at": {}, "id": "{}"{}}}, "markdown": "{}"}})",
                     day, facet, created_at, markdown, extra, markdown);
}

// A range asks for each calendar day in turn, both ends included: 20250227 to 20250302 makes four
// requests, while 20240228 to 20240301 makes three because 2024 has a February 29. The records of
// all replies are then sorted together by their own fields, not by the day asked for. B arrives
// first but is printed last: C has facet a, which sorts before w, and A has the lower created_at.
TEST(ActivitiesCommand, List) {
  const std::string base = "/app/activities/api/day/";
  // The day goes in as written, so a row must give it already encoded, as in x%2Fy. The query has
  // include_hidden in each row, 1 with --all and 0 without, and a facet only where one is set.
  const auto get = [&](std::string day, std::string query) { return "GET " + base + day + "/records?" + query; };
  // Entity, source and activity are filtered after the reply, so they don't show in the request.
  // ANA matches Anastasia, by part of the name and in either case, whereas --source User is
  // refused for its capital. Items that are not a list, or that lack a record, count as nothing
  // found. A refused day ends the range: after the 423 for the third of five days there are no
  // further requests, and the two records already fetched are not printed. --day is passed on
  // unchecked, but --from must be a valid day.
  const CallCase cases[] = {
      {.args = {"activities", "list", "--from", "20250227", "--to", "20250302", "--all", "-f", "w"},
       .routes = {{"GET", base + "20250227/records", {json_reply(day_reply(item("20250227", "w", 2, "B")))}},
                  {"GET", base + "20250228/records", {json_reply(R"({"items": "none"})")}},
                  {"GET", base + "20250301/records",
                   {json_reply(day_reply(item("20250227", "w", 1, "A") + "," + item("20250227", "a", 9, "C")))}},
                  {"GET", base + "20250302/records", {json_reply("{}")}}},
       .requests = {get("20250227", "include_hidden=1&facet=w"), get("20250228", "include_hidden=1&facet=w"),
                    get("20250301", "include_hidden=1&facet=w"), get("20250302", "include_hidden=1&facet=w")},
       .out = "C\n\nA\n\nB\n"},
      {.args = {"activities", "list", "--from", "20240228", "--to", "20240301", "--json"},
       .routes = {{"GET", base + "20240228/records", {json_reply(day_reply(""))}},
                  {"GET", base + "20240229/records", {json_reply(day_reply(item("20240229", "w", 1, "é")))}},
                  {"GET", base + "20240301/records", {json_reply(day_reply(""))}}},
       .requests = {get("20240228", "include_hidden=0"), get("20240229", "include_hidden=0"),
                    get("20240301", "include_hidden=0")},
       .out = "[\n  {\n    \"day\": \"20240229\",\n    \"facet\": \"w\",\n    \"created_at\": 1,\n    \"id\": \"é\"\n  }\n]\n"},
      {.args = {"activities", "list"},
       .env = {{"TARN_DAY", "20250105"}, {"TARN_FACET", "home"}},
       .routes = {{"GET", base + "20250105/records", {json_reply(R"({"items": [{"markdown": "no record"}]})")}}},
       .requests = {get("20250105", "include_hidden=0&facet=home")},
       .out = "No activities found.\n"},
      {.args = {"activities", "list", "--day", "x/y", "--entity", "ANA", "--source", "anticipated", "-a", "meeting"},
       .routes = {{"GET", base + "x%2Fy/records",
                   {json_reply(day_reply(
                       item("1", "w", 1, "ana", R"(, "activity": "meeting", "source": "anticipated", "active_entities": ["Anastasia"])") + "," +
                       item("1", "w", 2, "none", R"(, "activity": "meeting", "source": "anticipated", "active_entities": [])") + "," +
                       item("1", "w", 3, "user", R"(, "activity": "meeting", "source": "user", "active_entities": ["Ana"])")))}}},
       .requests = {get("x%2Fy", "include_hidden=0")},
       .out = "ana\n"},
      {.args = {"activities", "list", "--from", "20250101", "--to", "20250105"},
       .routes = {{"GET", base + "20250101/records", {json_reply(day_reply(item("1", "w", 1, "A")))}},
                  {"GET", base + "20250102/records", {json_reply(day_reply(item("1", "w", 1, "B")))}},
                  {"GET", base + "20250103/records", {json_reply(R"({"error": "Day is locked."})", 423)}}},
       .requests = {get("20250101", "include_hidden=0"), get("20250102", "include_hidden=0"),
                    get("20250103", "include_hidden=0")},
       .err = "Day is locked.\n", .code = 1},
      {.args = {"activities", "list", "--from", "20250302", "--to", "20250227"},
       .err = "Error: --to (20250227) must not be before --from (20250302)\n", .code = 1},
      {.args = {"activities", "list", "--from", "2025-03-01"}, .err = "Error: invalid day '2025-03-01'\n", .code = 1},
      {.args = {"activities", "list", "--day", "20250101", "--to", "20250101"},
       .err = "Error: --day is incompatible with --from/--to.\n", .code = 1},
      {.args = {"activities", "list", "--source", "User"},
       .err = "Error: --source must be 'anticipated', 'cogitate', or 'user'.\n", .code = 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// An empty TARN_DAY counts as unset, so the command has to choose the day itself. Only the form of
// that day is checked, eight digits, and not its value, so the result doesn't depend on the clock.
TEST(ActivitiesCommand, ListDefaultsToToday) {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  // Has to come before the run, as the command learns the port from this file.
  server.write_port_file(home.journal);
  const auto r = home.tarn({"call", "activities", "list"}, {{"TARN_DAY", ""}});
  // No route is scripted, so the command can only fail; the request it sent is what the test is
  // after.
  EXPECT_EQ(r.err, "no scripted reply\n");
  const auto requests = server.requests();
  // Stops the test here if nothing was sent, since requests[0] below needs an entry.
  ASSERT_EQ(requests.size(), 1u);
  const std::string& path = requests[0].path;
  ASSERT_TRUE(path.starts_with("/app/activities/api/day/")) << path;
  // The prefix check above keeps substr within the path. A day shorter than eight characters would
  // take in part of "/records", and the comparison below would then fail.
  const std::string day = path.substr(std::string("/app/activities/api/day/").size(), 8);
  EXPECT_EQ(path, "/app/activities/api/day/" + day + "/records");
  EXPECT_TRUE(std::ranges::all_of(day, [](char c) { return c >= '0' && c <= '9'; })) << day;
}

TEST(ActivitiesCommand, UnreachableServer) {
  TarnHome home;
  const tarnwick_test::ClosedPort gone;
  // With a port file in place the command has an address to try, so this is the case of a failed
  // connection and not of a missing file.
  tarnwick_test::write_port_file(home.journal, gone.port());
  const auto r = home.tarn({"call", "activities", "get", "abc", "-f", "w", "-d", "20250101"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kNotRunning);
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace tarnwick_tarn_test
