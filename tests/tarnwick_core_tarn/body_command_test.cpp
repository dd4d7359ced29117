// `tarn call body …` end to end against the fake journal server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal_call.h"

namespace tarnwick_tarn_test {
namespace {

using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

// Checks how the body subcommands turn loosely typed journal replies into text lines, and how
// their arguments become request paths and queries. The table tests build a fresh home and server
// for each row, script one GET route, run the command and compare the outcome first and the
// recorded targets second. The error tests reuse one JournalCall and replace its route between
// runs. The last test goes without a fake server.
struct ReplyCase {
  std::string name;
  std::vector<std::string> words;
  Json reply;
  Outcome expected;
};

TEST(BodyCommand, StatusLines) {
  // Wrongly typed members fall back instead of failing: a total of 12.0 is no integer and prints
  // as 0, and a start of 5 drops the coverage line. A missing end leaves that side blank. Imports
  // are counted by size, so [1, 2] gives 2 and {} gives 0. With --json the shape is not checked at
  // all, and members come out sorted.
  const ReplyCase cases[] = {
      {"float total is not an integer; coverage without end",
       {"status"},
       Json::parse(R"({"imports": [1, 2], "normalized": {"total": 12.0}, "coverage_window": {"start": "2024-01-01"}})"),
       ok("imports: 2\nentries: 0\ncoverage: 2024-01-01 to \n")},
      {"negative total, both ends",
       {"status", "ignored"},
       Json::parse(R"({"imports": {}, "normalized": {"total": -3}, "coverage_window": {"start": "a", "end": "b"}})"),
       ok("imports: 0\nentries: -3\ncoverage: a to b\n")},
      {"start not a string: no coverage line",
       {"status"},
       Json::parse(R"({"coverage_window": {"start": 5, "end": "b"}})"),
       ok("imports: 0\nentries: 0\n")},
      {"sorted, escaped JSON",
       {"status", "--json"},
       Json::parse(R"({"b": "é", "a": {"z": 1, "y": []}})"),
       ok("{\n  \"a\": {\n    \"y\": [],\n    \"z\": 1\n  },\n  \"b\": \"\\u00e9\"\n}\n")},
      {"not an object", {"status"}, Json::parse("[1]"), failed("I couldn't read the response from the body app.\n")},
      {"not an object, but JSON asked", {"status", "--json"}, Json::parse("[1]"), ok("[\n  1\n]\n")},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    JournalCall call;
    call.server.on("GET", "/app/body/api/status", Reply::json(200, c.reply));
    std::vector<std::string> words{"body"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(call.call(words), c.expected);
    EXPECT_EQ(call.targets(), std::vector<std::string>{"GET /app/body/api/status"});
  }
}

// The day is user text placed in a path, so what would split or climb the path must be escaped:
// a/b c becomes a%2Fb%20c, and .. becomes %2E%2E, since a plain .. segment could be resolved away.
TEST(BodyCommand, DayGoesOutAsOneSegment) {
  struct DayCase {
    std::string day;
    std::string path;
    Json reply;
    std::string out;
  };
  // Absent and null differ for the entry total: absent prints 0, null prints None. The printed day
  // comes from the reply when it is a string; with none, or with the number 7, the argument is
  // shown. A glucose that is not an object counts as an empty one.
  const DayCase cases[] = {
      {"2025-01-02", "/app/body/api/day/2025-01-02", Json::object(),
       "day: 2025-01-02\nentries: 0\nglucose: count=0 min=None max=None mean=None unit=None\n"},
      {"a/b c", "/app/body/api/day/a%2Fb%20c",
       Json::parse(R"({"day": "20250102", "entry_total": null, "glucose": {"count": 3, "min": 4.5, "max": 9, "unit": "mmol/L"}})"),
       "day: 20250102\nentries: None\nglucose: count=3 min=4.5 max=9 mean=None unit=mmol/L\n"},
      {"..", "/app/body/api/day/%2E%2E", Json::parse(R"({"day": 7, "entry_total": 2, "glucose": []})"),
       "day: ..\nentries: 2\nglucose: count=0 min=None max=None mean=None unit=None\n"},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.day);
    JournalCall call;
    call.server.on("GET", c.path, Reply::json(200, c.reply));
    EXPECT_EQ(call.call({"body", "day", c.day, "extra"}), ok(c.out));
    EXPECT_EQ(call.targets(), std::vector<std::string>{"GET " + c.path});
  }
}

TEST(BodyCommand, WindowPrintsTheBriefLabelUnlessEmpty) {
  // Emptiness here is not plain falsiness: 0 and [] still get a line, while the empty string and
  // false get none.
  const std::pair<Json, std::string> labels[] = {
      {0, "0\n"}, {Json::array(), "[]\n"}, {"", ""}, {false, ""},
  };
  for (const auto& [label, line] : labels) {
    SCOPED_TRACE(label.dump());
    JournalCall call;
    Json reply = {{"from", "f"}, {"to", nullptr}, {"entry_total", 4}, {"brief_label", label}};
    call.server.on("GET", "/app/body/api/window", Reply::json(200, reply));
    // The repeated --from keeps its last value, and the query lists from before to whatever the
    // order of the words. The colon goes out as %3A. The window line shows the reply's own from
    // and to, not the arguments, so f and None are expected.
    EXPECT_EQ(call.call({"body", "window", "--from", "a b", "--to=x", "--from=2024-01-01T00:00"}),
              ok("window: f to None\nentries: 4\n" + line));
    EXPECT_EQ(call.targets(), std::vector<std::string>{"GET /app/body/api/window?from=2024-01-01T00%3A00&to=x"});
  }
}

TEST(BodyCommand, ArgumentErrors) {
  JournalCall call;
  const std::string window_usage = "Usage: call body window [OPTIONS]";
  // With both options missing, --from is the one reported; --to is named once --from is there.
  EXPECT_EQ(call.call({"body", "window"}),
            failed(usage_box_text(window_usage, "call body window", "Missing option '--from'."), 2));
  EXPECT_EQ(call.call({"body", "window", "--from", "a"}),
            failed(usage_box_text(window_usage, "call body window", "Missing option '--to'."), 2));
  EXPECT_EQ(call.call({"body", "day"}),
            failed(usage_box_text("Usage: call body day [OPTIONS] DAY_VALUE", "call body day",
                                  "Missing argument 'DAY_VALUE'."),
                   2));
  EXPECT_EQ(call.call({"body", "status", "--json=1"}), failed("Error: unknown option --json=1.\n"));
  // The option without a value is reported ahead of the missing --to.
  EXPECT_EQ(call.call({"body", "window", "--from"}), failed("Error: option --from requires an argument.\n"));
  EXPECT_TRUE(call.requests().empty());
}

// The error member alone is shown; detail and reason_code stay out. A failing status with an
// unreadable body and a 200 with an unreadable body have separate messages, and --json does not
// change the first.
TEST(BodyCommand, RequestErrorsArePlain) {
  JournalCall call;
  call.server.on("GET", "/app/body/api/status",
                 Reply::json(500, {{"error", "boom"}, {"detail", "not shown"}, {"reason_code", "x"}}));
  EXPECT_EQ(call.call({"body", "status"}), failed("boom\n"));
  call.server.on("GET", "/app/body/api/status", Reply::raw(502, "<html>"));
  EXPECT_EQ(call.call({"body", "status", "--json"}), failed("The journal returned an unreadable error.\n"));
  call.server.on("GET", "/app/body/api/status", Reply::raw(200, "not json"));
  EXPECT_EQ(call.call({"body", "status"}), failed("I couldn't read the journal response.\n"));
}

TEST(BodyCommand, NoServerIsNotRunning) {
  TarnHome home;
  // The port file exists but names port 1, where a listener is not expected, so the run gets as
  // far as connecting and fails there rather than on a missing file.
  home.dir.write("home/journal/health/zudevo.port", "1\n");
  const auto r = home.tarn({"call", "body", "status"});
  EXPECT_EQ((Outcome{r.out, r.err, r.exit_code}),
            failed("tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n"));
}

}  // namespace
}  // namespace tarnwick_tarn_test
