// `tarn call import …` (journal sources) end to end against the fake journal server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal_call.h"

namespace tarnwick_tarn_test {
namespace {

using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

// Puts the group name first; JournalCall::call then puts "call" before it, so {"list-staged"} runs
// as `tarn call import list-staged`.
std::vector<std::string> import_words(std::vector<std::string> words) {
  words.insert(words.begin(), "import");
  return words;
}

TEST(JournalSourceCommand, ChecksBeforeAnyRequest) {
  JournalCall call;
  EXPECT_EQ(call.call(import_words({"list-staged"})), failed("Error: option --source is required.\n"));
  // --source is missing here too, but the missing positional argument is what gets reported.
  EXPECT_EQ(call.call(import_words({"resolve-config", "timezone"})), failed("Error: missing argument ACTION\n"));
  EXPECT_EQ(call.call(import_words({"resolve-staged-facet", "f.json", "--apply", "--skip", "--source", "notes"})),
            failed("Error: Exactly one of --apply or --skip is required.\n"));
  // The exit code alone would not show that the refusals were local; an empty request log does.
  EXPECT_TRUE(call.requests().empty());
}

TEST(JournalSourceCommand, ListStagedPrintsSpacedJsonPerItem) {
  struct Case {
    std::string name;
    Json reply;
    std::string out;
  };
  // The expected text fixes the format: a space after each comma and colon, members in the order
  // received ("b" before "a"), non-ASCII characters unescaped, and quotes kept around a plain
  // string. An empty list prints nothing at all, not even a newline.
  const Case cases[] = {
      {"string, object, non-ASCII",
       Json::parse(R"({"items": ["café", {"b": 1, "a": [true, null], "n": "Zoë"}]})"),
       "\"café\"\n{\"b\": 1, \"a\": [true, null], \"n\": \"Zoë\"}\n"},
      {"empty items", Json::parse(R"({"items": []})"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalCall call;
    call.server.on("GET", "/app/import/api/journal-sources/notes/staged", Reply::json(200, c.reply));
    // --area is given twice and the last one wins, so the target below carries only area=facets.
    EXPECT_EQ(call.call(import_words({"list-staged", "--source", "notes", "--area", "people", "--area", "facets"})),
              ok(c.out));
    EXPECT_EQ(call.targets(),
              std::vector<std::string>{"GET /app/import/api/journal-sources/notes/staged?area=facets"});
  }
}

TEST(JournalSourceCommand, SourceIsOneSegment) {
  struct Case {
    std::vector<std::string> words;
    std::string target;
  };
  // A slash or space in the source is percent-encoded, so "a/b c" stays one path segment. An empty
  // `--source=` counts as given, unlike the missing option in the first test, and leaves an empty
  // segment between two slashes.
  const Case cases[] = {
      {{"list-staged", "--source", "a/b c"}, "GET /app/import/api/journal-sources/a%2Fb%20c/staged"},
      {{"resolve-config", "f", "a", "--source="}, "POST /app/import/api/journal-sources//resolve-config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    JournalCall call;
    EXPECT_EQ(call.call(import_words(c.words)).exit_code, 1);  // the fake answers 404 {"error": …}
    EXPECT_EQ(call.targets(), std::vector<std::string>{c.target});
  }
}

TEST(JournalSourceCommand, SuccessLinesAndBodies) {
  struct Case {
    std::vector<std::string> words;
    std::string path;
    Json reply;
    std::string body;
    std::string out;
  };
  const std::string base = "/app/import/api/journal-sources/notes";
  // The rows differ in where the printed words come from: the count 3 and the id t9 are read from
  // the reply, the rest from the command line. The surplus word "x" reaches neither the body nor
  // the output, a merge without a target sends null and prints None, and a reply that is an array
  // still counts as success.
  const Case cases[] = {
      {{"resolve-config", "timezone", "keep", "x", "--source", "notes"}, base + "/resolve-config", Json::object(),
       R"({"field":"timezone","action":"keep"})", "Resolved config field timezone with action keep.\n"},
      {{"resolve-config-all", "--source", "notes", "--category", "people"}, base + "/resolve-config-all",
       Json{{"count", 3}}, R"({"category":"people"})", "Applied 3 people config field(s).\n"},
      {{"resolve-entity", "e1", "merge", "--source", "notes"}, base + "/resolve-entity", Json::object(),
       R"({"source_id":"e1","action":"merge","target":null})", "Merged e1 into None.\n"},
      {{"resolve-entity", "e1", "create", "--source", "notes"}, base + "/resolve-entity", Json{{"target_id", "t9"}},
       R"({"source_id":"e1","action":"create","target":null})", "Created entity t9 from e1.\n"},
      {{"resolve-staged-facet", "f.json", "--apply", "--source", "notes"}, base + "/resolve-facet", Json::array(),
       R"({"staged_file":"f.json","mode":"apply"})", "Applied staged facet file f.json.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    JournalCall call;
    call.server.on("POST", c.path, Reply::json(200, c.reply));
    EXPECT_EQ(call.call(import_words(c.words)), ok(c.out));
    const auto requests = call.requests();
    // ASSERT rather than EXPECT, since the lines below index the first request and must not run on
    // an empty list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, c.path);
    // Parsing and dumping again removes differences in whitespace, while the ordered JSON type
    // keeps member order, so the order of the fields is checked too.
    EXPECT_EQ(Json::parse(requests[0].body).dump(), c.body);
  }
}

TEST(JournalSourceCommand, ReasonCodesNameTheSourceAsTyped) {
  JournalCall call;
  const std::string base = "/app/import/api/journal-sources/no%2Ftes";
  // Neither "server words" nor "other" may show up in the output: the reason code selects the
  // command's own text, which names the source as typed.
  const Json problem = {{"error", "server words"}, {"reason_code", "journal_source_problem"}, {"source", "other"}};
  const Json invalid = {{"error", "server words"}, {"reason_code", "invalid_request_value"}, {"detail", "the detail"}};
  // The two replies are used in order, one for each list-staged call below.
  call.server.on("GET", base + "/staged", {Reply::json(400, problem), Reply::json(400, invalid)});
  call.server.on("POST", base + "/resolve-entity", Reply::json(400, invalid));
  EXPECT_EQ(call.call({"import", "list-staged", "--source", "no/tes"}),
            failed("Error: Import source 'no/tes' not found. Check available sources in "
                   "~/.local/share/tarnwick/app-storage/import/journal_sources/.\n"));
  EXPECT_EQ(call.call({"import", "list-staged", "--source", "no/tes"}),
            failed("Error: Area must be one of: entities, facets, config.\n"));
  // The same invalid_request_value reply that gave list-staged its fixed text about areas gives
  // resolve-entity the server's detail instead.
  EXPECT_EQ(call.call({"import", "resolve-entity", "e", "a", "--source", "no/tes"}), failed("Error: the detail\n"));
}

TEST(JournalSourceCommand, OtherErrorsArePlain) {
  JournalCall call;
  call.server.on("GET", "/app/import/api/journal-sources/s/staged", Reply::raw(500, "oops"));
  EXPECT_EQ(call.call({"import", "list-staged", "--source", "s"}),
            failed("The journal returned an unreadable error.\n"));
  // Registering the route again replaces the 500 reply. An empty body with status 200 is a failure
  // too, with a different message from an unreadable error.
  call.server.on("GET", "/app/import/api/journal-sources/s/staged", Reply::raw(200, ""));
  EXPECT_EQ(call.call({"import", "list-staged", "--source", "s"}), failed("I couldn't read the journal response.\n"));
}

}  // namespace
}  // namespace tarnwick_tarn_test
