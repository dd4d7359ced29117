// `tarn call health …` end to end against the fake journal server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal_call.h"

namespace tarnwick_tarn_test {
namespace {

using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

// A report with every member the text forms read.
Json report(Json backlog, Json silent, Json notes) {
  // The values mix types to fix how each prints: true as True, the string "2" without quotes, 0.0
  // with its decimal. Null has two forms depending on the member: hours_total gives None,
  // coverage_ratio a dash. Some members are left out to show the same for absent ones, such as
  // last_segment_at and ledger_stale_items_count. Only the first two range entries are shown.
  return Json{
      {"range", {"20240301", "20240302", "ignored"}},
      {"capture_health",
       {{"hours_with_capture", 5},
        {"hours_total", nullptr},
        {"coverage_ratio", nullptr},
        {"facets_with_recent_capture", {"work", 1.5, nullptr}},
        {"facets_silent_24h", silent}}},
      {"synthesis_health",
       {{"activities_count", 3},
        {"activities_with_participation", true},
        {"activities_with_story", "2"},
        {"activities_user_edited", 0.0},
        {"talent_run_failures_24h", 0},
        {"talent_degraded_outputs_24h", nullptr},
        {"segment_backlog", backlog}}},
      {"consumer_signal", {{"ledger_open_items_total", 4}, {"profile_entities_total", {{"a", 1}}}}},
      {"brain_health", {{"lines", {"Brain: ok", 7}}}},
      {"notes", notes},
  };
}

// Stops before the facets_silent_24h line, which each test adds itself because its value varies.
const std::string kHead =
    "Range: 20240301 -> 20240302\n"
    "Capture\n"
    "  hours_with_capture: 5\n"
    "  hours_total: None\n"
    "  coverage_ratio: —\n"
    "  facets_with_recent_capture: work, 1.5, None\n";

// Begins with the last line of the Capture section, since the silent facets line comes between it
// and kHead. The backlog line, if there is one, follows this text.
const std::string kSynthesis =
    "  last_segment_at: —\n"
    "Synthesis\n"
    "  activities_count: 3\n"
    "  activities_with_participation: True\n"
    "  activities_with_story: 2\n"
    "  activities_user_edited: 0.0\n"
    "  activities_anticipated_unfilled: None\n"
    "  talent_run_failures_24h: 0\n"
    "  talent_degraded_outputs_24h: —\n"
    "  indexer_last_rebuild_at: —\n";

// An object in place of a number prints as compact JSON. The brain lines appear without a heading
// of their own, and the text ends at the Notes heading so that a test can add the notes or "none".
const std::string kConsumer =
    "Consumer Signals\n"
    "  ledger_open_items_total: 4\n"
    "  ledger_stale_items_count: None\n"
    "  profile_entities_total: {\"a\":1}\n"
    "Brain: ok\n"
    "7\n"
    "Notes\n";

TEST(HealthCommand, BacklogForms) {
  struct Case {
    Json backlog;
    std::string line;
  };
  // The nouns follow the counts, so 1 gives "segment" and "day". An empty errors list changes
  // nothing. Any content in errors, whether a list or a plain string, makes the counts a lower
  // bound, and with counts of zero the line says only that the status is unavailable.
  const Case cases[] = {
      {{{"not_thought", 1}, {"days_with_backlog", 1}, {"errors", Json::array()}},
       "  1 segment across 1 day awaiting thinking\n"},
      {{{"not_thought", 0}, {"days_with_backlog", 0}, {"errors", {"x"}}}, "  Segment analysis status unavailable\n"},
      {{{"not_thought", 2}, {"days_with_backlog", 1}, {"errors", "e"}},
       "  at least 2 segments across 1 day awaiting thinking (status incomplete)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backlog.dump());
    // A new fixture for each case, so that targets() holds just the one request of this case.
    JournalCall call;
    call.server.on("GET", "/api/health/summary", Reply::json(200, report(c.backlog, Json::array(), Json::array())));
    EXPECT_EQ(call.call({"health", "summary"}),
              ok(kHead + "  facets_silent_24h: \n" + kSynthesis + c.line + kConsumer + "  none\n"));
    EXPECT_EQ(call.targets(), std::vector<std::string>{"GET /api/health/summary"});
  }
}

TEST(HealthCommand, FullAddsSilentFacetDetail) {
  // Zero counts with no errors member print no backlog line at all, so the expected texts below go
  // straight from kSynthesis to kConsumer.
  const Json backlog = {{"not_thought", 0}, {"days_with_backlog", 0}};
  // The notes probe which ones count as detail for the silent facet home. A message must start
  // with the name and a colon: "homework: other facet" doesn't match, while a bare "home:" does,
  // even without a severity. The synthesis note is left out although its message starts with
  // "home:".
  const Json notes = Json::parse(R"([
      {"severity": "warn", "category": "capture", "message": "home: no audio"},
      {"severity": "info", "category": "synthesis", "message": "home: skipped"},
      {"severity": "warn", "category": "capture", "message": "homework: other facet"},
      {"category": "capture", "message": "home:"}
  ])");
  const std::string notes_text =
      "  [warn] capture: home: no audio\n"
      "  [info] synthesis: home: skipped\n"
      "  [warn] capture: homework: other facet\n"
      "  [None] capture: home:\n";
  JournalCall call;
  call.server.on("GET", "/api/health/full", Reply::json(200, report(backlog, {"home", "garden"}, notes)));
  call.server.on("GET", "/api/health/range", Reply::json(200, report(backlog, {"garden"}, notes)));
  // Of two --day options the last is sent, as day=2. The facet garden is silent too but has no
  // note, so it adds no line.
  EXPECT_EQ(call.call({"health", "full", "--day", "1", "--day", "2"}),
            ok(kHead + "  facets_silent_24h: home, garden\n" + kSynthesis + kConsumer + notes_text +
               "Silent Facet Detail\n"
               "  home: [warn] home: no audio\n"
               "  home: [None] home:\n"));
  // The query puts day_from first whatever the order of the options. With no matching notes the
  // detail heading is still printed.
  EXPECT_EQ(call.call({"health", "for-range", "--day-to", "b", "--day-from", "a"}),
            ok(kHead + "  facets_silent_24h: garden\n" + kSynthesis + kConsumer + notes_text +
               "Silent Facet Detail\n"));
  EXPECT_EQ(call.call({"health", "for-range"}).exit_code, 0);
  EXPECT_EQ(call.targets(), (std::vector<std::string>{"GET /api/health/full?day=2",
                                                      "GET /api/health/range?day_from=a&day_to=b",
                                                      "GET /api/health/range"}));
}

TEST(HealthCommand, JsonIsPrettyAsciiInReplyOrder) {
  // The keys are not in alphabetical order, so sorting them would show in the output.
  const Json reply = Json::parse(R"({"z": "é", "a": [1, {"k": null}], "e": {}})");
  const std::string text = "{\n  \"z\": \"\\u00e9\",\n  \"a\": [\n    1,\n    {\n      \"k\": null\n    }\n  ],\n  \"e\": {}\n}\n";
  JournalCall call;
  for (const char* path : {"/api/health/summary", "/api/health/full", "/api/health/range", "/api/health/pipeline"}) {
    call.server.on("GET", path, Reply::json(200, reply));
  }
  EXPECT_EQ(call.call({"health", "summary", "--json"}), ok(text));
  EXPECT_EQ(call.call({"health", "full", "--json"}), ok(text));
  EXPECT_EQ(call.call({"health", "for-range", "--json"}), ok(text));
  // The pipeline form prints JSON without a flag. An empty --day is sent as it is and not replaced
  // by today's date.
  EXPECT_EQ(call.call({"health", "pipeline", "--day", ""}), ok(text));
  EXPECT_EQ(call.call({"health", "pipeline", "--day", "20240101"}), ok(text));
  EXPECT_EQ(call.targets(), (std::vector<std::string>{"GET /api/health/summary", "GET /api/health/full",
                                                      "GET /api/health/range", "GET /api/health/pipeline?day=",
                                                      "GET /api/health/pipeline?day=20240101"}));
}

TEST(HealthCommand, PipelineSendsToday) {
  JournalCall call;
  call.server.on("GET", "/api/health/pipeline", Reply::json(200, Json::object()));
  EXPECT_EQ(call.call({"health", "pipeline"}), ok("{}\n"));
  const auto targets = call.targets();
  ASSERT_EQ(targets.size(), 1u);
  // The front end's own date: eight digits.
  EXPECT_TRUE(targets[0].starts_with("GET /api/health/pipeline?day=")) << targets[0];
  // Only the length is checked, since the date depends on the day of the run.
  EXPECT_EQ(targets[0].size(), std::string("GET /api/health/pipeline?day=").size() + 8) << targets[0];
}

TEST(HealthCommand, ArgumentErrorsSendNothing) {
  JournalCall call;
  EXPECT_EQ(call.call({"health", "pipeline", "--day", "x", "--yesterday"}),
            failed("--day and --yesterday are mutually exclusive\n"));
  EXPECT_EQ(call.call({"health", "pipeline", "--yesterday", "--day=x"}),
            failed("--day and --yesterday are mutually exclusive\n"));
  EXPECT_EQ(call.call({"health", "summary", "today"}), failed("Error: unexpected argument today.\n"));
  EXPECT_EQ(call.call({"health", "pipeline", "--json"}), failed("Error: unknown option --json.\n"));
  EXPECT_EQ(call.call({"health", "full", "--day"}), failed("Error: option --day requires an argument.\n"));
  // Checked after all the calls above: each was refused before anything was sent.
  EXPECT_TRUE(call.requests().empty());
}

TEST(HealthCommand, MalformedReplyIsAReadError) {
  // A backlog count given as the string "3" makes the whole reply unreadable, although other
  // members, such as activities_with_story, may be strings.
  Json reply = report({{"not_thought", "3"}, {"days_with_backlog", 1}}, Json::array(), Json::array());
  JournalCall call;
  call.server.on("GET", "/api/health/full", Reply::json(200, reply));
  EXPECT_EQ(call.call({"health", "full"}), failed("I couldn't read the journal response.\n"));
}

TEST(HealthCommand, RequestErrorsUseTheDetail) {
  JournalCall call;
  // When a reply has both, detail is shown instead of error. The second reply below has only
  // error, which is then used, with --json as well.
  call.server.on("GET", "/api/health/summary",
                 Reply::json(500, {{"error", "words"}, {"detail", "the detail"}, {"reason_code", "x"}}));
  EXPECT_EQ(call.call({"health", "summary"}), failed("the detail\n"));
  call.server.on("GET", "/api/health/summary", Reply::json(500, {{"error", "words"}}));
  EXPECT_EQ(call.call({"health", "summary", "--json"}), failed("words\n"));
}

}  // namespace
}  // namespace tarnwick_tarn_test
