// `tarn call import …` (journal sources) end to end against the fake journal server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal_call.h"

namespace tarnwick_tarn_test {
namespace {

using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

std::vector<std::string> import_words(std::vector<std::string> words) {
  words.insert(words.begin(), "import");
  return words;
}

TEST(JournalSourceCommand, ChecksInOrderWithoutRequest) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  const Case cases[] = {
      {{"list-staged"}, "Error: option --source is required.\n"},
      {{"list-staged", "--area", "x"}, "Error: option --source is required.\n"},
      {{"resolve-config"}, "Error: missing argument FIELD\n"},
      {{"resolve-config", "timezone"}, "Error: missing argument ACTION\n"},
      {{"resolve-config", "timezone", "keep"}, "Error: option --source is required.\n"},
      {{"resolve-config-all"}, "Error: option --source is required.\n"},
      {{"resolve-config-all", "--category", "c"}, "Error: option --source is required.\n"},
      {{"resolve-config-all", "--source", "s"}, "Error: option --category is required.\n"},
      {{"resolve-entity", "--source", "s"}, "Error: missing argument SOURCE_ID\n"},
      {{"resolve-entity", "e1"}, "Error: missing argument ACTION\n"},
      {{"resolve-entity", "e1", "merge"}, "Error: option --source is required.\n"},
      {{"resolve-staged-facet", "--apply"}, "Error: missing argument STAGED_FILE\n"},
      {{"resolve-staged-facet", "f.json"}, "Error: Exactly one of --apply or --skip is required.\n"},
      {{"resolve-staged-facet", "f.json", "--apply", "--skip", "--source", "notes"},
       "Error: Exactly one of --apply or --skip is required.\n"},
      {{"resolve-staged-facet", "f.json", "--skip", "--skip"}, "Error: option --source is required.\n"},
      {{"list-staged", "--source"}, "Error: option --source requires an argument.\n"},
      {{"list-staged", "--json"}, "Error: unknown option --json.\n"},
      {{"resolve-staged-facet", "f", "--apply=1"}, "Error: unknown option --apply=1.\n"},
  };
  JournalCall call;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(call.call(import_words(c.words)), failed(c.err));
  }
  EXPECT_TRUE(call.requests().empty());
}

TEST(JournalSourceCommand, ListStagedPrintsSpacedJsonPerItem) {
  struct Case {
    std::string name;
    Json reply;
    std::string out;
  };
  const Case cases[] = {
      {"string, object, non-ASCII",
       Json::parse(R"({"items": ["café", {"b": 1, "a": [true, null], "n": "Zoë"}]})"),
       "\"café\"\n{\"b\": 1, \"a\": [true, null], \"n\": \"Zoë\"}\n"},
      {"empty items", Json::parse(R"({"items": []})"), ""},
      {"items not an array", Json::parse(R"({"items": {"a": 1}})"), ""},
      {"not an object", Json::parse(R"(["x"])"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalCall call;
    call.server.on("GET", "/app/import/api/journal-sources/notes/staged", Reply::json(200, c.reply));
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
  const Case cases[] = {
      {{"list-staged", "--source", "a/b c"}, "GET /app/import/api/journal-sources/a%2Fb%20c/staged"},
      {{"list-staged", "--source", "s", "--area="}, "GET /app/import/api/journal-sources/s/staged?area="},
      {{"resolve-config", "f", "a", "--source="}, "POST /app/import/api/journal-sources//resolve-config"},
      {{"resolve-config-all", "--source", "x?y#z", "--category", "c"},
       "POST /app/import/api/journal-sources/x%3Fy%23z/resolve-config-all"},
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
  const Case cases[] = {
      {{"resolve-config", "timezone", "keep", "x", "--source", "notes"}, base + "/resolve-config", Json::object(),
       R"({"field":"timezone","action":"keep"})", "Resolved config field timezone with action keep.\n"},
      {{"resolve-config-all", "--source", "notes", "--category", "people"}, base + "/resolve-config-all",
       Json{{"count", 3}}, R"({"category":"people"})", "Applied 3 people config field(s).\n"},
      {{"resolve-config-all", "--source", "notes", "--category", "people"}, base + "/resolve-config-all",
       Json{{"count", "3"}}, R"({"category":"people"})", "Applied 0 people config field(s).\n"},
      {{"resolve-config-all", "--source", "notes", "--category", "p"}, base + "/resolve-config-all",
       Json{{"count", -2}}, R"({"category":"p"})", "Applied -2 p config field(s).\n"},
      {{"resolve-config-all", "--source", "notes", "--category", "p"}, base + "/resolve-config-all",
       Json::parse(R"({"count": 18446744073709551615})"), R"({"category":"p"})", "Applied 0 p config field(s).\n"},
      {{"resolve-entity", "e1", "merge", "--source", "notes"}, base + "/resolve-entity", Json::object(),
       R"({"source_id":"e1","action":"merge","target":null})", "Merged e1 into None.\n"},
      {{"resolve-entity", "e1", "merge", "--source", "notes", "--target", "e2"}, base + "/resolve-entity",
       Json::object(), R"({"source_id":"e1","action":"merge","target":"e2"})", "Merged e1 into e2.\n"},
      {{"resolve-entity", "e1", "create", "--source", "notes"}, base + "/resolve-entity", Json{{"target_id", 7}},
       R"({"source_id":"e1","action":"create","target":null})", "Created entity None from e1.\n"},
      {{"resolve-entity", "e1", "create", "--source", "notes"}, base + "/resolve-entity", Json{{"target_id", "t9"}},
       R"({"source_id":"e1","action":"create","target":null})", "Created entity t9 from e1.\n"},
      {{"resolve-entity", "e1", "ignore", "--source", "notes"}, base + "/resolve-entity", Json{{"target_id", "t9"}},
       R"({"source_id":"e1","action":"ignore","target":null})", "Skipped staged entity e1.\n"},
      {{"resolve-entity", "e1", "Create", "--source", "notes"}, base + "/resolve-entity", Json::object(),
       R"({"source_id":"e1","action":"Create","target":null})", "Skipped staged entity e1.\n"},
      {{"resolve-staged-facet", "f.json", "--apply", "--source", "notes"}, base + "/resolve-facet", Json::array(),
       R"({"staged_file":"f.json","mode":"apply"})", "Applied staged facet file f.json.\n"},
      {{"resolve-staged-facet", "f.json", "--skip", "--source", "notes"}, base + "/resolve-facet", Json::array(),
       R"({"staged_file":"f.json","mode":"skip"})", "Skipped staged facet file f.json.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    JournalCall call;
    call.server.on("POST", c.path, Reply::json(200, c.reply));
    EXPECT_EQ(call.call(import_words(c.words)), ok(c.out));
    const auto requests = call.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, c.path);
    EXPECT_EQ(Json::parse(requests[0].body).dump(), c.body);
  }
}

TEST(JournalSourceCommand, ReasonCodesPerCommand) {
  const std::string not_found =
      "Error: Import source 'no/tes' not found. Check available sources in "
      "~/.local/share/tarnwick/app-storage/import/journal_sources/.\n";
  struct Case {
    std::string reason;
    bool with_detail;
    std::string list_staged;
    std::string others;
  };
  const Case cases[] = {
      {"journal_source_problem", true, not_found, not_found},
      {"invalid_request_value", true, "Error: Area must be one of: entities, facets, config.\n", "Error: the detail\n"},
      {"invalid_request_value", false, "Error: Area must be one of: entities, facets, config.\n",
       "Error: server words\n"},
      {"import_not_found", true, "Error: the detail\n", "Error: the detail\n"},
      {"import_not_found", false, "Error: server words\n", "Error: server words\n"},
      {"other_code", true, "server words\n", "server words\n"},
  };
  const std::string base = "/app/import/api/journal-sources/no%2Ftes";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    JournalCall call;
    Json error = {{"error", "server words"}, {"reason_code", c.reason}};
    if (c.with_detail) error["detail"] = "the detail";
    call.server.on("GET", base + "/staged", Reply::json(400, error));
    for (const char* verb : {"/resolve-config", "/resolve-config-all", "/resolve-entity", "/resolve-facet"}) {
      call.server.on("POST", base + verb, Reply::json(400, error));
    }
    EXPECT_EQ(call.call({"import", "list-staged", "--source", "no/tes"}), failed(c.list_staged));
    EXPECT_EQ(call.call({"import", "resolve-config", "f", "a", "--source", "no/tes"}), failed(c.others));
    EXPECT_EQ(call.call({"import", "resolve-config-all", "--source", "no/tes", "--category", "c"}), failed(c.others));
    EXPECT_EQ(call.call({"import", "resolve-entity", "e", "a", "--source", "no/tes"}), failed(c.others));
    EXPECT_EQ(call.call({"import", "resolve-staged-facet", "f", "--skip", "--source", "no/tes"}), failed(c.others));
  }
}

TEST(JournalSourceCommand, OtherErrorsArePlain) {
  JournalCall call;
  call.server.on("GET", "/app/import/api/journal-sources/s/staged", Reply::raw(500, "oops"));
  EXPECT_EQ(call.call({"import", "list-staged", "--source", "s"}),
            failed("The journal returned an unreadable error.\n"));
  call.server.on("GET", "/app/import/api/journal-sources/s/staged", Reply::raw(200, ""));
  EXPECT_EQ(call.call({"import", "list-staged", "--source", "s"}), failed("I couldn't read the journal response.\n"));
}

}  // namespace
}  // namespace tarnwick_tarn_test
