// `tarn call ledger …` end to end against the fake journal server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "journal_call.h"

namespace tarnwick_tarn_test {
namespace {

using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

// Pages of a collection of `total` items {"id": i} served 100 at a time, as the server would.
std::vector<Reply> pages(int total) {
  std::vector<Reply> out;
  for (int first = 0; first < total || out.empty(); first += 100) {
    Json items = Json::array();
    for (int i = first; i < std::min(total, first + 100); ++i) items.push_back({{"id", i}});
    out.push_back(Reply::json(200, {{"items", items}, {"total", total}}));
  }
  return out;
}

std::string sort_box() {
  std::string bar;
  for (int i = 0; i < 70; ++i) bar += "─";
  std::string bottom;
  for (int i = 0; i < 78; ++i) bottom += "─";
  return "Usage: call ledger list [OPTIONS]\n"
         "Try 'call ledger list --help' for help.\n"
         "╭─ Error " + bar + "╮\n"
         "│ Invalid value: sort must be one of age_days_desc, opened_at_desc,            │\n"
         "│ closed_at_desc                                                               │\n"
         "╰" + bottom + "╯\n";
}

TEST(LedgerCommand, ListPagesUntilTotalOrTop) {
  struct Case {
    std::vector<std::string> words;
    int total;
    std::vector<std::string> offsets;
    std::size_t items;
  };
  const Case cases[] = {
      {{}, 250, {"0", "100", "200"}, 250},
      {{"--top", "150"}, 250, {"0", "100"}, 150},
      {{"--top", "+0"}, 250, {"0"}, 0},
      {{"--top", "1000"}, 0, {"0"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} of {}", c.items, c.total));
    JournalCall call;
    call.server.on("GET", "/api/ledger", pages(c.total));
    std::vector<std::string> words{"ledger", "list", "--json"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const Outcome outcome = call.call(words);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    const Json printed = Json::parse(outcome.out);
    ASSERT_EQ(printed.size(), c.items);
    if (c.items > 0) {
      EXPECT_EQ(printed.back(), (Json{{"id", c.items - 1}}));
    }
    std::vector<std::string> expected;
    for (const std::string& offset : c.offsets) expected.push_back("GET /api/ledger?state=open&limit=100&offset=" + offset);
    EXPECT_EQ(call.targets(), expected);
  }
}

TEST(LedgerCommand, ListQueryAndEmptyText) {
  JournalCall call;
  call.server.on("GET", "/api/ledger", pages(0));
  call.server.on("GET", "/api/ledger/decisions", pages(0));
  EXPECT_EQ(call.call({"ledger", "list", "--top", "0"}), ok("No ledger items found.\n"));
  EXPECT_EQ(call.call({"ledger", "list", "extra", "--state", "all", "--state", "closed", "--facets", "a,b", "--sort",
                       "opened_at_desc", "--closed-since", "x", "--age-days-gte", "abc", "--counterparty", "c d",
                       "--owner", "me"}),
            ok("No ledger items found.\n"));
  EXPECT_EQ(call.call({"ledger", "decisions", "--facets", "f", "--involving", "i", "--since", "s", "--owner", "o"}),
            ok("No decisions found.\n"));
  EXPECT_EQ(call.targets(),
            (std::vector<std::string>{
                "GET /api/ledger?state=open&limit=100&offset=0",
                "GET /api/ledger?state=closed&owner=me&counterparty=c+d&age_days_gte=abc&closed_since=x&sort=opened_at_desc&facets=a%2Cb&limit=100&offset=0",
                "GET /api/ledger/decisions?owner=o&since=s&involving=i&facets=f&limit=100&offset=0",
            }));
}

TEST(LedgerCommand, Tables) {
  const Json items = Json::parse(R"([
      {"id": "L1", "state": "open", "age_days": 3, "owner": "me", "summary": "send deck", "counterparty": "Zoë",
       "when": "fri", "opened_at": "2024-01-01", "closed_at": null},
      {"id": "L2", "owner": "you", "summary": "call", "counterparty": "", "when": 0, "closed_at": "2024-02-02"},
      {"id": 3, "summary": "x", "counterparty": 0.0}
  ])");
  const Json decisions = Json::parse(R"([{"id": "D1", "day": "20240101", "owner": "me", "action": "ship", "context": null}])");
  JournalCall call;
  call.server.on("GET", "/api/ledger", Reply::json(200, {{"items", items}, {"total", 3}}));
  call.server.on("GET", "/api/ledger/decisions", Reply::json(200, {{"items", decisions}, {"total", 1}}));
  EXPECT_EQ(call.call({"ledger", "list"}),
            ok("id  state  age_days  summary               when  opened_at   closed_at \n"
               "--  -----  --------  --------------------  ----  ----------  ----------\n"
               "L1  open   3         me: send deck -> Zoë  fri   2024-01-01            \n"
               "L2  None   None      you: call                   None        2024-02-02\n"
               "3   None   None      None: x -> 0.0              None                  \n"));
  EXPECT_EQ(call.call({"ledger", "decisions", "--top", "1"}),
            ok("id  day       owner  action  context\n"
               "--  --------  -----  ------  -------\n"
               "D1  20240101  me     ship    None   \n"));
}

TEST(LedgerCommand, GetAndClose) {
  const Json item = Json::parse(R"({"id": "a/b", "state": "closed", "owner": "me", "summary": "é"})");
  JournalCall call;
  call.server.on("GET", "/api/ledger/a%2Fb", Reply::json(200, item));
  call.server.on("POST", "/api/ledger/a%2Fb/close", Reply::json(200, item));
  const std::string table =
      "id   state   age_days  summary  when  opened_at  closed_at\n"
      "---  ------  --------  -------  ----  ---------  ---------\n"
      "a/b  closed  None      me: é          None                \n";
  EXPECT_EQ(call.call({"ledger", "get", "a/b", "ignored"}), ok(table));
  EXPECT_EQ(call.call({"ledger", "get", "a/b", "--json"}),
            ok("[\n  {\n    \"id\": \"a/b\",\n    \"state\": \"closed\",\n    \"owner\": \"me\",\n    \"summary\": \"\\u00e9\"\n  }\n]\n"));
  EXPECT_EQ(call.call({"ledger", "close", "a/b", "--note="}), ok(table));
  EXPECT_EQ(call.call({"ledger", "close", "a/b", "--note", "done", "--as", "dropped"}), ok(table));
  const auto requests = call.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, "/api/ledger/a%2Fb");
  EXPECT_EQ(requests[2].target, "/api/ledger/a%2Fb/close");
  EXPECT_EQ(Json::parse(requests[2].body).dump(), R"({"note":"","as_state":"closed"})");
  EXPECT_EQ(Json::parse(requests[3].body).dump(), R"({"note":"done","as_state":"dropped"})");
}

TEST(LedgerCommand, ArgumentErrorsSendNothing) {
  std::string bar;
  for (int i = 0; i < 70; ++i) bar += "─";
  std::string bottom;
  for (int i = 0; i < 78; ++i) bottom += "─";
  JournalCall call;
  EXPECT_EQ(call.call({"ledger", "list", "--top", "-1"}), failed("Error: invalid integer value: -1\n"));
  EXPECT_EQ(call.call({"ledger", "decisions", "--top", ""}), failed("Error: invalid integer value: \n"));
  EXPECT_EQ(call.call({"ledger", "list", "--sort", "newest", "--top", "x"}), failed(sort_box(), 2));
  EXPECT_EQ(call.call({"ledger", "list", "--sort=Age_days_desc"}), failed(sort_box(), 2));
  EXPECT_EQ(call.call({"ledger", "get"}),
            failed(usage_box_text("Usage: call ledger get [OPTIONS] ITEM_ID", "call ledger get",
                                  "Missing argument 'ITEM_ID'."),
                   2));
  EXPECT_EQ(call.call({"ledger", "close", "--note", "x"}),
            failed(usage_box_text("Usage: call ledger close [OPTIONS] ITEM_ID", "call ledger close",
                                  "Missing argument 'ITEM_ID'."),
                   2));
  EXPECT_EQ(call.call({"ledger", "close", "abc"}),
            failed(usage_box_text("Usage: call ledger close [OPTIONS] ITEM_ID", "call ledger close",
                                  "Missing option '--note'."),
                   2));
  EXPECT_EQ(call.call({"ledger", "close", "abc", "--note", "x", "--as", "Closed"}),
            failed("Usage: call ledger close [OPTIONS] ITEM_ID\n"
                   "Try 'call ledger close --help' for help.\n"
                   "╭─ Error " + bar + "╮\n"
                   "│ Invalid value: as_state must be 'closed' or 'dropped'                        │\n"
                   "╰" + bottom + "╯\n",
                   2));
  EXPECT_EQ(call.call({"ledger", "get", "--verbose"}), failed("Error: unknown option --verbose.\n"));
  EXPECT_TRUE(call.requests().empty());
}

TEST(LedgerCommand, RequestErrors) {
  JournalCall call;
  const Json not_found = {{"error", "gone"}, {"reason_code", "ledger_item_not_found"}};
  call.server.on("GET", "/api/ledger", Reply::json(404, not_found));
  call.server.on("GET", "/api/ledger/x%20y", Reply::json(404, not_found));
  call.server.on("POST", "/api/ledger/x/close",
                 Reply::json(409, {{"error", "busy"}, {"detail", "d"}, {"reason_code", "activities_busy"}}));
  call.server.on("GET", "/api/ledger/decisions", Reply::json(200, {{"items", Json::array()}, {"total", 5}}));
  EXPECT_EQ(call.call({"ledger", "list"}), failed("ledger item not found: None\n"));
  EXPECT_EQ(call.call({"ledger", "get", "x y"}), failed("ledger item not found: x y\n"));
  EXPECT_EQ(call.call({"ledger", "close", "x", "--note", "n"}),
            failed("I couldn't update activities right now because they were busy. Try again in a moment.\n"));
  EXPECT_EQ(call.call({"ledger", "decisions"}), failed("I couldn't read the journal response.\n"));
  EXPECT_EQ(call.call({"ledger", "get", "other"}), failed("no scripted reply\n"));
}

}  // namespace
}  // namespace tarnwick_tarn_test
