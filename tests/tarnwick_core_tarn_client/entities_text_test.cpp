// The text pieces of the entities commands, as tables of cases: counts, evidence rows, seen
// ranges, kind counts, scores, the history paging suffix, alias first words, option numbers,
// ambiguity blocks and merge-candidate lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/command_output_printer.h"
#include "tarnwick_core_tarn_client/handlers/entities/ambiguities.h"
#include "tarnwick_core_tarn_client/handlers/entities/connection_text.h"
#include "tarnwick_core_tarn_client/handlers/entities/edits.h"
#include "tarnwick_core_tarn_client/handlers/entities/merge_candidates.h"

namespace entities = tarnwick_core_tarn_client::handlers::entities;
using tarnwick_core_tarn_client::JsonValue;

namespace {

// Parses a case's JSON text, so the tables below can hold records as plain strings and show that
// same text when a case fails.
JsonValue json(std::string_view text) { return JsonValue::parse(text); }

// Only a count of exactly 1 takes the singular; 0 and -1 take the plural. Without a third argument
// the plural is the word plus "s", so "evidence row" becomes "evidence rows". An irregular plural
// such as "entities" has to be passed in.
TEST(EntitiesText, CountPhrase) {
  EXPECT_EQ(entities::count_phrase(1, "edge"), "1 edge");
  EXPECT_EQ(entities::count_phrase(0, "edge"), "0 edges");
  EXPECT_EQ(entities::count_phrase(-1, "edge"), "-1 edges");
  EXPECT_EQ(entities::count_phrase(2, "evidence row"), "2 evidence rows");
  EXPECT_EQ(entities::count_phrase(1, "entity", "entities"), "1 entity");
  EXPECT_EQ(entities::count_phrase(3, "entity", "entities"), "3 entities");
}

// A missing day or kind falls back to "unknown-day" or "unknown", while a member that is present
// keeps its value: null prints as None and the number 3 as 3. Label, anchor, source and path are
// optional, and an empty label or source, or an anchor that is not text, leaves no stray dash or
// brackets behind.
TEST(EntitiesText, EdgeRowText) {
  struct Case {
    std::string row;
    std::string brief;
    // Expected when the flag is true: the brief text followed by the source in brackets and then
    // the path, each only if it is there.
    std::string detailed;
  };
  const Case cases[] = {
      {R"({})", "unknown-day unknown", "unknown-day unknown"},
      {R"({"day": null, "kind": 3})", "None 3", "None 3"},
      {R"({"day": "20240101", "kind": "attended", "label": "Standup", "anchor": "09:00", "source": "calendar",
           "path": "20240101/x.json"})",
       "20240101 attended - Standup (09:00)", "20240101 attended - Standup (09:00) [calendar] 20240101/x.json"},
      {R"({"day": "d", "kind": "k", "label": "", "anchor": 5, "source": "", "path": "p"})", "d k", "d k p"},
      {R"({"day": "d", "kind": "k", "source": "s"})", "d k", "d k [s]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(entities::edge_row_text(json(c.row), false), c.brief);
    EXPECT_EQ(entities::edge_row_text(json(c.row), true), c.detailed);
  }
}

// Two equal dates collapse into one, and a single known date stands alone without dots. A
// first_seen of 7 is not text and counts as absent, so only last_seen remains. With neither date
// the result is empty, not "seen=".
TEST(EntitiesText, SeenText) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"first_seen": "20240101", "last_seen": "20240301"})", "seen=20240101..20240301"},
      {R"({"first_seen": "20240101", "last_seen": "20240101"})", "seen=20240101"},
      {R"({"first_seen": "20240101"})", "seen=20240101"},
      {R"({"last_seen": "20240301", "first_seen": 7})", "seen=20240301"},
      {R"({})", ""},
  };
  for (const auto& [record, text] : cases) EXPECT_EQ(entities::seen_text(json(record)), text) << record;
}

// Entries come out in byte order of their names, not by count: "B" sorts before "a", which gives
// B:3, a:1, b:2. A count may be text, so "3" and "+7" are read as 3 and 7. An entry is dropped
// when its count is 0, fractional or missing, or when the entry is a bare number. A value that is
// not an object gives empty text.
TEST(EntitiesText, KindsSummary) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"b": {"count": 2}, "B": {"count": "3"}, "a": {"count": 1}})", "B:3, a:1, b:2"},
      {R"({"zero": {"count": 0}, "float": {"count": 1.5}, "none": {}, "odd": 4, "ok": {"count": "+7"}})", "ok:7"},
      {R"([])", ""},
      {R"("x")", ""},
  };
  for (const auto& [kinds, text] : cases) {
    // kinds_summary takes a pointer, so the parsed value needs a name that lives through the call.
    const JsonValue value = json(kinds);
    EXPECT_EQ(entities::kinds_summary(&value), text) << kinds;
  }
  // A null pointer is accepted and gives the same empty text as a value of the wrong type.
  EXPECT_EQ(entities::kinds_summary(nullptr), "");
}

// Text is read as a number only if the whole of it parses: "0.5x" gives 0.00, not 0.50, while
// "1e2" gives 100.00. The double 0.125 is exact, so it lies midway between two results and goes to
// the even digit, 0.12. Booleans, null and empty text score 0.00.
TEST(EntitiesText, ScoreWithTwoDecimals) {
  const std::pair<std::string, std::string> cases[] = {
      {"0.5", "0.50"}, {"\"0.5\"", "0.50"}, {"2", "2.00"},   {"0.125", "0.12"}, {"\"abc\"", "0.00"},
      {"\"0.5x\"", "0.00"}, {"\"\"", "0.00"}, {"null", "0.00"}, {"true", "0.00"},  {"\"1e2\"", "100.00"},
      // Not a number anyone can rank by: nan and the infinities, or a text past the double range.
      {"\"nan\"", "0.00"}, {"\"-NaN\"", "0.00"}, {"\"inf\"", "0.00"}, {"\"-infinity\"", "0.00"},
      {"\"1e400\"", "0.00"},
  };
  for (const auto& [score, text] : cases) {
    const JsonValue value = json(score);
    EXPECT_EQ(entities::score_text(&value), text) << score;
  }
  EXPECT_EQ(entities::score_text(nullptr), "0.00");
}

// The range runs from offset + 1 to offset + rows, so offset 5 with 5 rows shows 6-10. The suffix
// is left out when the page starts at the beginning and its rows reach the total. A page with no
// rows says "showing 0" whatever its offset. The range is not cut to the total: offset 5 with 3
// rows of 3 still shows 6-8.
TEST(EntitiesText, HistorySuffix) {
  // The largest offset plus 1 no longer fits a signed 64-bit number, and signed overflow is
  // undefined in C++. The expected 9223372036854775808 and 9223372036854775810 therefore hold only
  // if the sum is made in a wider or unsigned type. The -3 row guards the other side: -3 + 1 and
  // -3 + 2 must print as -2 and -1, so a plain switch to unsigned would break it.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    // Absent means that no offset was given; the rows with 5 of 12 expect the same text for it as
    // for 0.
    std::optional<std::int64_t> offset;
    std::size_t rows;
    std::int64_t total;
    std::string suffix;
  };
  const Case cases[] = {
      {5, 5, 12, " (showing 6-10)"},
      {0, 5, 12, " (showing 1-5)"},
      {std::nullopt, 5, 12, " (showing 1-5)"},
      {0, 3, 3, ""},
      {std::nullopt, 4, 3, ""},
      {0, 0, 3, " (showing 0)"},
      {7, 0, 3, " (showing 0)"},
      {5, 3, 3, " (showing 6-8)"},
      {kMax, 1, 5, " (showing 9223372036854775808-9223372036854775808)"},
      {kMax, 3, 5, " (showing 9223372036854775808-9223372036854775810)"},
      {kMax - 1, 1, 5, " (showing 9223372036854775807-9223372036854775807)"},
      {-3, 2, 5, " (showing -2--1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset ? std::to_string(*c.offset) : "absent");
    EXPECT_EQ(entities::history_suffix(c.offset, c.rows, c.total), c.suffix);
  }
}

// Parenthesised parts are skipped, nested ones included, before the first word is taken. An
// opening bracket that is never closed swallows the rest, so "(Bob Smith" leaves nothing, while a
// closing bracket without an opening one is an ordinary character and stays in "Ann)". Words also
// end at Unicode spaces such as U+00A0, U+2003 and U+3000, not only at the ASCII space.
TEST(EntitiesText, AliasFirstWord) {
  const std::pair<std::string, std::string> cases[] = {
      {"Robert (Bob) Smith", "Robert"},
      {"(Bob) Robert Smith", "Robert"},
      {"Ann (the (elder)) Lee", "Ann"},
      {"Robert (Bob Smith", "Robert"},
      {"(Bob Smith", ""},
      {"Ann) Lee", "Ann)"},
      {"  Ann Lee  ", "Ann"},
      {"\u00a0Ann\u2003Lee", "Ann"},
      {"Zoë\u3000Ng", "Zoë"},
      {"Ann", "Ann"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& [name, word] : cases) EXPECT_EQ(entities::alias_first_word(name), word) << name;
}

// The dumped form shows which type was chosen: a number has no quotes, text has them. The whole
// text must be one optional sign followed by digits, so "7 " and "+-5" stay text. Conversion drops
// a plus sign and leading zeros, as in "007" to 7. The limits are those of a signed 64-bit number:
// 9223372036854775807 converts, and one more stays text.
TEST(EntitiesText, IntegerOrText) {
  const std::pair<std::string, std::string> cases[] = {
      {"7", "7"},
      {"+7", "7"},
      {"-3", "-3"},
      {"007", "7"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "\"9223372036854775808\""},
      {"7a", "\"7a\""},
      {"7 ", "\"7 \""},
      {"+", "\"+\""},
      {"-", "\"-\""},
      {"+-5", "\"+-5\""},
      {"", "\"\""},
      {"1.5", "\"1.5\""},
  };
  for (const auto& [text, dumped] : cases) EXPECT_EQ(entities::integer_or_text(text).dump(), dumped) << text;
}

// A missing error member gives the stock words "operation failed", but one that is present and
// null is shown as None, so the two must not be merged. An object is shown as compact JSON. The
// last two replies have no status member and still give an error line with exit code 1.
TEST(EntitiesText, ResultErrorOutput) {
  using tarnwick_core_tarn_client::CommandOutput;
  EXPECT_EQ(entities::result_error_output(json(R"({"status": "error", "error": "locked"})")),
            (CommandOutput{"", "Error: locked\n", 1}));
  EXPECT_EQ(entities::result_error_output(json(R"({"status": "error"})")),
            (CommandOutput{"", "Error: operation failed\n", 1}));
  EXPECT_EQ(entities::result_error_output(json(R"({"error": null})")), (CommandOutput{"", "Error: None\n", 1}));
  EXPECT_EQ(entities::result_error_output(json(R"({"error": {"a": 1}})")),
            (CommandOutput{"", "Error: {\"a\":1}\n", 1}));
}

// Missing members are shown in two ways. Source, target, status, facet and last_surfaced become
// empty text, which leaves "[]" for the status, while the two evidence values become None.
// Evidence that is not an object, such as "weak", acts like evidence with neither value. A source
// that is present but null prints None, unlike a missing one.
TEST(EntitiesText, MergeCandidateLine) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"source": "bob", "target": "robert", "status": "open", "facet": "work", "last_surfaced": "20240102",
           "evidence": {"detection_count": 3, "needs": 2}})",
       "bob -> robert  [open]  facet=work  detections=3  needs=2  last=20240102"},
      {R"({"target": "robert", "evidence": "weak"})", " -> robert  []  facet=  detections=None  needs=None  last="},
      {R"({"source": null, "evidence": {"needs": true}})", "None ->   []  facet=  detections=None  needs=True  last="},
  };
  for (const auto& [item, line] : cases) EXPECT_EQ(entities::merge_candidate_line(json(item)), line) << item;
}

// The "from" line lists each lane once, in sorted order, and skips empty lanes, lanes that are not
// text and origins that are not objects; with no lane left the line is dropped. A candidate shows
// its name with the id in brackets, but the id alone when the name is missing or equal to it. The
// scope joins kind and facet with a colon if the facet is text, so a missing kind leaves ":home"
// and a facet of 5 is ignored.
TEST(EntitiesText, AmbiguityLines) {
  using Lines = std::vector<std::string>;
  const std::pair<std::string, Lines> cases[] = {
      {R"({"ambiguity_id": "amb_1", "original_query": "Sam", "status": "open", "observed_tier": 3,
           "scope": {"kind": "facet", "facet": "work"},
           "origins": [{"lane": "b"}, {"lane": "a"}, {"lane": "b"}, {"lane": ""}, {"lane": 4}, "x"],
           "ranked_candidates": [{"id": "e1", "name": "Sam Lee", "score": 0.9}, {"id": "e2", "name": "e2"},
                                 {"id": "e3"}]})",
       Lines{"amb_1  Sam  [open]  scope=facet:work  tier=3", "  from: a, b", "  - Sam Lee (e1) score=0.9",
             "  - e2 score=None", "  - e3 score=None"}},
      {R"({"scope": {"kind": "global", "facet": 5}, "origins": [{}]})",
       Lines{"None  None  [None]  scope=global  tier=None"}},
      {R"({"scope": {"facet": "home"}})", Lines{"None  None  [None]  scope=:home  tier=None"}},
      {R"({"scope": "work"})", Lines{"None  None  [None]  scope=  tier=None"}},
  };
  for (const auto& [item, lines] : cases) EXPECT_EQ(entities::ambiguity_lines(json(item)), lines) << item;
  // Order and repeats are kept at this level; the sorted form without repeats appears only in the
  // "from" line above.
  EXPECT_EQ(entities::collect_lanes(json(R"([{"lane": "b"}, {"lane": "a"}, {"lane": "b"}])")), (Lines{"b", "a", "b"}));
  // An object in place of the list gives no lanes, even though it has a lane member of its own.
  EXPECT_EQ(entities::collect_lanes(json(R"({"lane": "a"})")), Lines{});
}

}  // namespace
