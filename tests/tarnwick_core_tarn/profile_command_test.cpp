// `tarn call profile …` end to end against the fake journal server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal_call.h"

namespace tarnwick_tarn_test {
namespace {

using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

// The typed name becomes one path segment. In "Ada Lovelace/x" the space turns into %20 and the
// slash into %2F, and ë goes out as its two UTF-8 bytes, %C3%AB. Dots stay as they are inside
// "Zoë.v2~", but a name of just ".." is sent as %2E%2E, since a literal ".." segment would mean
// the parent path.
TEST(ProfileCommand, NameIsOneSegmentAndShownAsTyped) {
  struct Case {
    std::string name;
    std::string path;
  };
  const Case cases[] = {
      {"Ada Lovelace/x", "/api/profile/Ada%20Lovelace%2Fx"},
      {"..", "/api/profile/%2E%2E"},
      {"Zoë.v2~", "/api/profile/Zo%C3%AB.v2~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalCall call;
    // A 404 is scripted because its message quotes the name, so one call checks both the encoded
    // path and the unencoded text shown to the user.
    call.server.on("GET", c.path + "/brief", Reply::json(404, {{"error", "nope"}}));
    // The extra word "second" changes neither the request nor the message.
    EXPECT_EQ(call.call({"profile", "brief", c.name, "second"}), failed("profile not found: " + c.name + "\n"));
    EXPECT_EQ(call.targets(), std::vector<std::string>{"GET " + c.path + "/brief"});
  }
}

// Either signal is enough for the "profile not found" text: status 404, whatever the body holds,
// or reason code entity_not_found under another status. The 400 with reason code "other" matches
// neither, so its detail "d" is printed instead.
TEST(ProfileCommand, NotFoundByStatusOrReasonCode) {
  struct Case {
    Reply reply;
    std::string err;
  };
  const Case cases[] = {
      {Reply::json(404, {{"error", "nope"}, {"detail", "d"}}), "profile not found: x\n"},
      {Reply::raw(404, "<html>"), "profile not found: x\n"},
      {Reply::json(400, {{"error", "nope"}, {"reason_code", "entity_not_found"}}), "profile not found: x\n"},
      {Reply::json(400, {{"error", "nope"}, {"detail", "d"}, {"reason_code", "other"}}), "d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    JournalCall call;
    call.server.on("GET", "/api/profile/x/cadence", c.reply);
    EXPECT_EQ(call.call({"profile", "cadence", "x"}), failed(c.err));
  }
}

TEST(ProfileCommand, FullText) {
  // The reply mixes value kinds to pin how each is printed: the number 1 and the string "a" join
  // as "1,a", false prints as False, and the absent gone_quiet_since prints as None, as does the
  // null counterparty in "None: call". The loop owned by "me" puts its counterparty after an
  // arrow.
  const Json reply = Json::parse(R"({
      "name": "Ada", "type": "Person", "facets": [1, "a"], "is_self": false,
      "cadence": {"last_seen": "2024-03-01", "recent_interactions_count_30d": 4, "avg_interval_days": 2.5},
      "open_with_them": [{"id": "L1", "state": "open", "age_days": 2, "owner": "me", "summary": "deck",
                          "counterparty": "Ada", "when": ""}],
      "closed_with_them_30d": [{"id": "L0", "closed_at": "2024-02-01", "summary": "call", "counterparty": null}],
      "decisions_involving_them": []
  })");
  JournalCall call;
  call.server.on("GET", "/api/profile/Ada", Reply::json(200, reply));
  // Table cells are padded to the column width, the last column included. The L1 row therefore
  // ends in six spaces: two as separator and four for the empty "when" cell.
  EXPECT_EQ(call.call({"profile", "full", "Ada", "--facets", "a", "--facets", "b", "--include-mentions"}),
            ok("Ada · Person · facets=1,a · self=False\n"
               "\n"
               "Cadence:\n"
               "  last_seen: 2024-03-01\n"
               "  recent_interactions_count_30d: 4\n"
               "  avg_interval_days: 2.5\n"
               "  gone_quiet_since: None\n"
               "\n"
               "Open loops\n"
               "id  state  age_days  summary          when\n"
               "--  -----  --------  ---------------  ----\n"
               "L1  open   2         me: deck -> Ada      \n"
               "\n"
               "Closed 30d\n"
               "id  closed_at   summary   \n"
               "--  ----------  ----------\n"
               "L0  2024-02-01  None: call\n"
               "\n"
               "Decisions\n"
               "No decisions.\n"));
  // The repeated --facets does not accumulate: "b" replaces "a" in the query.
  EXPECT_EQ(call.targets(), std::vector<std::string>{"GET /api/profile/Ada?facets=b&include_mentions=true"});
}

TEST(ProfileCommand, EmptyFullBriefAndCadence) {
  JournalCall call;
  // An array where an object is expected is read as an object with no fields, so the full view
  // prints None, "-" or the empty-section sentences instead of failing.
  call.server.on("GET", "/api/profile/x", Reply::json(200, Json::array()));
  call.server.on("GET", "/api/profile/x/brief", Reply::json(200, {{"name", "X"}, {"open_loop_count", 0}}));
  // A null last_seen and the absent fields both print as None in the text view, while the zero
  // open_loop_count above keeps its 0.
  call.server.on("GET", "/api/profile/x/cadence", Reply::json(200, {{"last_seen", nullptr}, {"gone_quiet_since", "é"}}));
  EXPECT_EQ(call.call({"profile", "full", "x"}),
            ok("None · None · facets=- · self=None\n\nCadence:\n  last_seen: None\n"
               "  recent_interactions_count_30d: None\n  avg_interval_days: None\n  gone_quiet_since: None\n"
               "\nOpen loops\nNo open loops.\n\nClosed 30d\nNo closed items.\n\nDecisions\nNo decisions.\n"));
  EXPECT_EQ(call.call({"profile", "brief", "x"}),
            ok("entity_id: None\nname: X\ntype: None\ndescription: None\nlast_seen: None\nopen_loop_count: 0\n"
               "decisions_count_30d: None\n"));
  // The cadence verb starts with recent_interactions_count_30d, whereas the Cadence section of the
  // full view starts with last_seen.
  EXPECT_EQ(call.call({"profile", "cadence", "x", "--include-mentions"}),
            ok("recent_interactions_count_30d: None\nlast_seen: None\navg_interval_days: None\ngone_quiet_since: é\n"));
  EXPECT_EQ(call.call({"profile", "cadence", "x", "--json"}),
            ok("{\"last_seen\": null, \"gone_quiet_since\": \"\\u00e9\"}\n"));
  // The two cadence requests show that --include-mentions reaches the query and --json does not.
  // The extra parentheses keep the macro from splitting the list at its commas.
  EXPECT_EQ(call.targets(), (std::vector<std::string>{"GET /api/profile/x", "GET /api/profile/x/brief",
                                                      "GET /api/profile/x/cadence?include_mentions=true",
                                                      "GET /api/profile/x/cadence"}));
}

TEST(ProfileCommand, ArgumentErrorsSendNothing) {
  // One server serves the whole test, so the single check at the end covers every refusal before
  // it.
  JournalCall call;
  for (const char* verb : {"full", "brief", "cadence"}) {
    const std::string words = std::string("call profile ") + verb;
    // A missing NAME gives the boxed usage text and exit code 2, even with --json present; the
    // option errors below use a plain one-line message.
    EXPECT_EQ(call.call({"profile", verb, "--json"}),
              failed(usage_box_text("Usage: " + words + " [OPTIONS] NAME", words, "Missing argument 'NAME'."), 2));
  }
  // Options belong to a verb: --include-mentions works for full and cadence but not brief, and
  // --facets works for full but not cadence.
  EXPECT_EQ(call.call({"profile", "brief", "x", "--include-mentions"}),
            failed("Error: unknown option --include-mentions.\n"));
  EXPECT_EQ(call.call({"profile", "cadence", "x", "--facets", "a"}), failed("Error: unknown option --facets.\n"));
  EXPECT_EQ(call.call({"profile", "list-active", "--window-days"}),
            failed("Error: option --window-days requires an argument.\n"));
  EXPECT_TRUE(call.requests().empty());
}

TEST(ProfileCommand, ListActive) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    // One reply for each request the case expects, in order.
    std::vector<Reply> pages;
    Outcome expected;
    std::vector<std::string> targets;
  };
  // The query sent when no --window-days is given: 30 days, 100 items, from offset 0.
  const std::string first = "GET /api/profiles/active?window_days=30&limit=100&offset=0";
  // Paging counts raw items, not printed ones. Four items with total 4 end the first case after
  // one request although two names are printed; one item of three asks for offset=1 next, and an
  // empty page before the total is reached is an error. Text output drops items that are not
  // strings, while --json keeps them. The window value "abc" is forwarded unchecked. A 404 with
  // entity_not_found prints its detail here, unlike the verbs that take a NAME.
  const Case cases[] = {
      {"strings only",
       {},
       {Reply::json(200, Json::parse(R"({"items": ["Ada", 1, {"n": "x"}, "Zoë"], "total": 4})"))},
       ok("Ada\nZoë\n"),
       {first}},
      {"no string items: nothing at all",
       {"ignored"},
       {Reply::json(200, Json::parse(R"({"items": [1, null], "total": 2})"))},
       ok(""),
       {first}},
      {"json keeps every item",
       {"--json", "--window-days", "abc"},
       {Reply::json(200, Json::parse(R"({"items": [1, "Zoë"], "total": 2})"))},
       ok("[1, \"Zo\\u00eb\"]\n"),
       {"GET /api/profiles/active?window_days=abc&limit=100&offset=0"}},
      {"early empty page",
       {},
       {Reply::json(200, Json::parse(R"({"items": ["a"], "total": 3})")),
        Reply::json(200, Json::parse(R"({"items": [], "total": 3})"))},
       failed("I couldn't read the journal response.\n"),
       {first, "GET /api/profiles/active?window_days=30&limit=100&offset=1"}},
      {"error detail",
       {},
       {Reply::json(404, {{"error", "e"}, {"detail", "d"}, {"reason_code", "entity_not_found"}})},
       failed("d\n"),
       {first}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalCall call;
    call.server.on("GET", "/api/profiles/active", c.pages);
    std::vector<std::string> words{"profile", "list-active"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(call.call(words), c.expected);
    EXPECT_EQ(call.targets(), c.targets);
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
