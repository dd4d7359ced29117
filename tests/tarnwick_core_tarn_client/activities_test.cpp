// The activities commands' pieces that need no server: the parser switch, the update and create
// bodies, the days of a listing, its filters and its sort key.
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/activities/conventions.h"
#include "tarnwick_core_tarn_client/handlers/activities/create_payload.h"
#include "tarnwick_core_tarn_client/handlers/activities/list_days.h"
#include "tarnwick_core_tarn_client/handlers/activities/list_items.h"
#include "tarnwick_core_tarn_client/handlers/activities/update_body.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace {

using namespace tarnwick_core_tarn_client::handlers::activities;
using tarnwick_core_tarn_client::CommandOutput;
using tarnwick_core_tarn_client::JsonValue;
namespace kit = tarnwick_core_tarn_client::kit;

// The update command's words parsed by its record's rules.
std::expected<kit::ParsedArgs, CommandOutput> parse_update(const std::vector<std::string>& words) {
  auto args = kit::parse_args(words, options::update);
  // A refused parse takes the same shape as a failed command: empty stdout, the message on stderr
  // and exit code 1, which is what the parser test compares against.
  if (!args) return std::unexpected(kit::error_output(args.error()));
  return std::move(*args);
}

// For words that are meant to parse. A refusal is recorded with EXPECT rather than ASSERT, because
// ASSERT macros return without a value and cannot be used in a function that returns one.
kit::Args<parameters::update> parsed(std::vector<std::string> words) {
  auto args = parse_update(words);
  EXPECT_TRUE(args.has_value());
  // After a failed parse the optional value must not be dereferenced, so an empty ParsedArgs tied
  // to the update table stands in and the test can carry on to report its other checks.
  return kit::Args<parameters::update>(args ? *args : kit::ParsedArgs{.table = &options::update});
}

// A long option accepts its value joined by '=', and an empty joined value still counts: --facet=
// yields "". A short option takes its value from the next word, so -d=20250101 is refused although
// -d 20250101 parses. The unknown-option message quotes the whole word, value included, while a
// final --day with nothing after it gets its own message.
TEST(ActivitiesParser, JoinsOnlyLongSpellings) {
  EXPECT_EQ(parsed({"--day=20250101"}).value(parameters::update::day), "20250101");
  EXPECT_EQ(parsed({"--facet="}).value(parameters::update::facet), "");
  EXPECT_EQ(parsed({"-d", "20250101"}).value(parameters::update::day), "20250101");
  const struct {
    std::vector<std::string> words;
    std::string error;
  } refused[] = {
      {{"-d=20250101"}, "Error: unknown option -d=20250101.\n"},
      {{"-f=work"}, "Error: unknown option -f=work.\n"},
      {{"--days=1"}, "Error: unknown option --days=1.\n"},
      {{"--json=1"}, "Error: unknown option --json=1.\n"},
      {{"--day"}, "Error: option --day requires an argument.\n"},
  };
  for (const auto& c : refused) {
    // Calls parse_update directly, since parsed() would turn the expected refusal into a test
    // failure.
    auto args = parse_update(c.words);
    ASSERT_FALSE(args.has_value()) << c.words[0];
    // The extra parentheses are needed: the preprocessor splits macro arguments at commas inside
    // braces, but not at commas inside parentheses.
    EXPECT_EQ(args.error(), (CommandOutput{"", c.error, 1}));
  }
}

TEST(ActivitiesStdin, ReadsOneObject) {
  // U+3000 is not JSON whitespace, so this passes only if the text is trimmed by Unicode rules
  // before it is parsed.
  EXPECT_EQ(parse_stdin_object(" \n{\"a\": 1}\u3000", false), (JsonValue{{"a", 1}}));
  // The flag decides what empty input means: true turns it into an empty object, false makes blank
  // input an error. It excuses nothing else, so an array is refused even with true.
  EXPECT_EQ(parse_stdin_object("", true), JsonValue::object());
  EXPECT_EQ(parse_stdin_object(" \n", false).error(), "Error: expected JSON object on stdin.");
  EXPECT_EQ(parse_stdin_object("[1]", true).error(), "Error: expected JSON object on stdin.");
  const auto bad = parse_stdin_object("{nope", true);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("Error: invalid JSON on stdin: ")) << bad.error();
  // Checks that some detail from the parser follows the prefix, without tying the test to its
  // wording.
  EXPECT_GT(bad.error().size(), std::string("Error: invalid JSON on stdin: ").size());
}

// One row of the update table. An empty error marks a row that must succeed; otherwise body is not
// looked at.
struct UpdateCase {
  std::vector<std::string> words;
  std::string stdin_text;
  std::string body;   // compact JSON, or empty when refused
  std::string error;  // stderr when refused
};

// Field options win over stdin: with --title and --details given, the {"color": 1} on stdin is
// neither merged nor refused, though color is disallowed when stdin supplies the patch. An empty
// title or a null still counts as a field to update. The note defaults to the field names in
// sorted order, so a patch of title, details gives "details, title"; disallowed names are sorted
// too. --note alone is not a mutable field, so with empty stdin it is refused.
TEST(ActivitiesUpdate, BuildsPatchAndNote) {
  const UpdateCase cases[] = {
      {{"--description", "d"}, "", R"({"patch":{"description":"d"},"note":"updated fields: description"})", ""},
      {{"--title", "t", "--details", "x"}, R"({"color": 1})",
       R"({"patch":{"title":"t","details":"x"},"note":"updated fields: details, title"})", ""},
      {{"--title", ""}, "", R"({"patch":{"title":""},"note":"updated fields: title"})", ""},
      {{"--note", "why"}, R"({"details": [1, {"a": null}], "title": null})",
       R"({"patch":{"details":[1,{"a":null}],"title":null},"note":"why"})", ""},
      {{"--note", "why"}, "", "", "Error: update payload must include at least one mutable field.\n"},
      {{}, "{}", "", "Error: update payload must include at least one mutable field.\n"},
      {{}, R"({"title": "t", "owner": 1, "color": 2})", "", "Error: disallowed update fields: color, owner\n"},
      {{}, "[]", "", "Error: expected JSON object on stdin.\n"},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.stdin_text);
    auto body = build_update_body(parsed(c.words), c.stdin_text);
    if (c.error.empty()) {
      ASSERT_TRUE(body.has_value()) << body.error().stderr_text;
      // Comparing the dumped text rather than the JSON value makes key order part of the check:
      // patch comes before note, and fields taken from stdin keep their order there.
      EXPECT_EQ(body->dump(), c.body);
    } else {
      ASSERT_FALSE(body.has_value());
      EXPECT_EQ(body.error(), (CommandOutput{"", c.error, 1}));
    }
  }
}

// The six digits before the underscore must form a 24-hour time: 235959 passes, while 240000,
// 096000 and 093060 fail on the hour, the minute and the second. After the underscore come one or
// more digits, and a lone 0 will do.
TEST(ActivitiesCreate, SegmentKeys) {
  for (const char* key : {"093000_300", "235959_1", "000000_0"}) EXPECT_TRUE(is_segment_key(key)) << key;
  // Near misses, most with a single fault: an empty tail, no underscore, five or seven leading
  // digits, a letter, a sign.
  for (const char* key : {"240000_300", "096000_300", "093060_300", "093000_", "093000", "93000_300", "093000_3a",
                          "0930000_30", "09300a_30", "093000_-1", "_093000", ""}) {
    EXPECT_FALSE(is_segment_key(key)) << key;
  }
}

// Unlike in UpdateCase, the error here has no line end; the loop adds it before comparing.
struct PayloadCase {
  std::string stdin_text;
  std::string body;   // compact JSON when accepted
  std::string error;  // the error line when refused
};

TEST(ActivitiesCreate, StdinPayload) {
  // The valid fields of a participant without a name or braces, so a row can supply its own name
  // and close the object itself.
  const std::string p = R"("role": "attendee", "source": "voice", "confidence": 0.5, "context": "c")";
  // Output keys follow a fixed order, not that of the input: details before description on stdin
  // comes out as description, then details. Unlisted keys such as other and entity_id are dropped,
  // and title and name are trimmed. Participants are checked field by field, name, role, source,
  // confidence, context, and the first fault is reported with its index counted from 0. A missing
  // role is shown as 'null', an explicit null as 'None'.
  const PayloadCase cases[] = {
      {R"({"title": " T ", "activity": "meeting", "source": "cogitate", "other": 1})",
       R"({"title":"T","activity":"meeting","source":"user"})", ""},
      {R"({"title": "t", "activity": "a", "details": null, "description": [1]})",
       R"({"title":"t","activity":"a","source":"user","description":[1],"details":null})", ""},
      {R"({"title": "t", "activity": "a", "participation": [{"entity_id": "e1", "name": " Ana ", "note": "n", )" + p + "}]}",
       R"({"title":"t","activity":"a","source":"user","participation":[{"name":"Ana","note":"n","role":"attendee","source":"voice","confidence":0.5,"context":"c"}]})",
       ""},
      {"", "", "Error: expected JSON object on stdin."},
      {"5", "", "Error: expected JSON object on stdin."},
      {R"({"title": "   ", "activity": "a"})", "", "Error: title is required."},
      {R"({"title": 5, "activity": "a"})", "", "Error: title is required."},
      {R"({"title": "t"})", "", "Error: activity is required."},
      {R"({"title": "t", "activity": "a", "participation": {}})", "", "Error: participation must be an array"},
      {R"({"title": "t", "activity": "a", "participation": [1]})", "", "Error: participation[0] must be an object"},
      {R"({"title": "t", "activity": "a", "participation": [{"name": " ", )" + p + "}]}", "",
       "Error: participation[0] requires a non-empty string 'name'"},
      {R"({"title": "t", "activity": "a", "participation": [{"name": "x", )" + p + R"(}, {"name": "y"}]})", "",
       "Error: participation[1] has invalid role 'null' (must be one of ['attendee', 'mentioned'])"},
      {R"({"title": "t", "activity": "a", "participation": [{"name": "y", "role": null}]})", "",
       "Error: participation[0] has invalid role 'None' (must be one of ['attendee', 'mentioned'])"},
      {R"({"title": "t", "activity": "a", "participation": [{"name": "y", "role": ["a", 1]}]})", "",
       "Error: participation[0] has invalid role '[\"a\",1]' (must be one of ['attendee', 'mentioned'])"},
      {R"({"title": "t", "activity": "a", "participation": [{"name": "y", "role": "mentioned", "source": "tv"}]})", "",
       "Error: participation[0] has invalid source 'tv' (must be one of ['other', 'screen', 'speaker_label', "
       "'transcript', 'voice'])"},
      {R"({"title": "t", "activity": "a", "participation": [{"name": "y", "role": "mentioned", "source": "screen", "confidence": "1"}]})",
       "", "Error: participation[0] 'confidence' must be a number"},
      {R"({"title": "t", "activity": "a", "participation": [{"name": "y", "role": "mentioned", "source": "screen", "confidence": 1}]})",
       "", "Error: participation[0] 'context' must be a string"},
  };
  for (const PayloadCase& c : cases) {
    SCOPED_TRACE(c.stdin_text);
    // The second argument becomes the record's source and replaces one given on stdin: "cogitate"
    // in the first row comes out as "user".
    auto body = build_create_payload(c.stdin_text, "user");
    if (c.error.empty()) {
      ASSERT_TRUE(body.has_value()) << body.error().stderr_text;
      EXPECT_EQ(body->dump(), c.body);
    } else {
      ASSERT_FALSE(body.has_value());
      EXPECT_EQ(body.error(), (CommandOutput{"", c.error + "\n", 1}));
    }
  }
}

// Takes the days by value because next() advances them; an empty result ends the walk.
std::vector<std::string> all_days(ListDays days) {
  std::vector<std::string> out;
  while (auto day = days.next()) out.push_back(*day);
  return out;
}

// One row of the day table: the words, the environment that may hold TARN_DAY, and either the
// expected days or the error without its line end.
struct DaysCase {
  std::vector<std::string> words;
  kit::Environment env;
  std::vector<std::string> days;
  std::string error;
};

// Without options the day is TARN_DAY, or today when that is unset or empty. A range includes both
// ends. A missing --to stops at --from, and a missing --from starts at the default day, so --to
// 20250312 with TARN_DAY 20250311 gives two days, and --to 20250309 with today 20250310 is
// refused. Range ends must be real dates in eight digits, but --day passes through unchanged, even
// as 2025-03-01.
TEST(ActivitiesList, ChoosesDays) {
  const DaysCase cases[] = {
      {{}, {}, {"20250310"}, ""},
      {{}, {{"TARN_DAY", ""}}, {"20250310"}, ""},
      {{}, {{"TARN_DAY", "20240101"}}, {"20240101"}, ""},
      {{"--day", "2025-03-01"}, {}, {"2025-03-01"}, ""},
      {{"--from", "20250227", "--to", "20250302"}, {}, {"20250227", "20250228", "20250301", "20250302"}, ""},
      {{"--from", "20240228", "--to", "20240301"}, {}, {"20240228", "20240229", "20240301"}, ""},
      {{"--from", "20241231", "--to", "20250101"}, {}, {"20241231", "20250101"}, ""},
      {{"--from", "20250105"}, {}, {"20250105"}, ""},
      {{"--to", "20250312"}, {{"TARN_DAY", "20250311"}}, {"20250311", "20250312"}, ""},
      {{"--day", "20250101", "--to", "20250101"}, {}, {}, "Error: --day is incompatible with --from/--to."},
      {{"--from", "20250302", "--to", "20250227"}, {}, {}, "Error: --to (20250227) must not be before --from (20250302)"},
      {{"--to", "20250309"}, {}, {}, "Error: --to (20250309) must not be before --from (20250310)"},
      {{"--from", "2025-03-01"}, {}, {}, "Error: invalid day '2025-03-01'"},
      {{"--from", "20230229"}, {}, {}, "Error: invalid day '20230229'"},
      {{"--from", "20250101", "--to", "2025010"}, {}, {}, "Error: invalid day '2025010'"},
      {{"--to", "20250101"}, {{"TARN_DAY", "today"}}, {}, "Error: invalid day 'today'"},
  };
  for (const DaysCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    auto args = kit::parse_args(c.words, options::list);
    ASSERT_TRUE(args.has_value());
    // Today is passed in as fixed text, so the expected days do not depend on the clock.
    auto days = choose_list_days(kit::Args<parameters::list>(std::move(*args)), c.env, "20250310");
    if (c.error.empty()) {
      ASSERT_TRUE(days.has_value()) << days.error().stderr_text;
      EXPECT_EQ(all_days(std::move(*days)), c.days);
    } else {
      ASSERT_FALSE(days.has_value());
      EXPECT_EQ(days.error(), (CommandOutput{"", c.error + "\n", 1}));
    }
  }
}

// A missing text field gives "", and a value that is not a string gives its compact JSON, so null
// becomes "null". created_at counts when it is an integer that fits 64 signed bits: INT64_MIN is
// kept, while 9223372036854775808, one past the maximum, gives 0, as do "7" and 1.5. An item
// without a record object gets the empty key instead of an error.
TEST(ActivitiesList, SortItemKey) {
  const struct {
    std::string item;
    SortItemKey key;
  } cases[] = {
      {R"({"record": {"day": "20250101", "facet": "work", "created_at": 5, "id": "a"}})", {"20250101", "work", 5, "a"}},
      {R"({"record": {"day": null, "facet": 5, "created_at": "7", "id": {"x": [1]}}})", {"null", "5", 0, R"({"x":[1]})"}},
      {R"({"record": {"created_at": 1.5}})", {"", "", 0, ""}},
      {R"({"record": {"created_at": -9223372036854775808}})", {"", "", INT64_MIN, ""}},
      {R"({"record": {"created_at": 9223372036854775808}})", {"", "", 0, ""}},
      {R"({"record": [1]})", {"", "", 0, ""}},
      {R"({"markdown": "m"})", {"", "", 0, ""}},
      {R"(7)", {"", "", 0, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(sort_item_key(JsonValue::parse(c.item)), c.key) << c.item;
  // Texts compare by bytes, a prefix first; created_at numerically.
  EXPECT_LT((SortItemKey{"2025", "", 0, ""}), (SortItemKey{"20250", "", 0, ""}));
  // Facet decides before created_at, and 'Z' (0x5A) sorts before 'a' (0x61), so case is not
  // folded.
  EXPECT_LT((SortItemKey{"a", "Z", 9, ""}), (SortItemKey{"a", "a", 0, ""}));
  // As text "10" would sort before "9"; created_at also outranks the id, where "z" comes after
  // "a".
  EXPECT_LT((SortItemKey{"a", "b", 9, "z"}), (SortItemKey{"a", "b", 10, "a"}));
  // Bytes must compare as unsigned: as a signed char 0xC3 would be negative and sort before 0x7F.
  EXPECT_LT((SortItemKey{"a", "b", 1, "\x7f"}), (SortItemKey{"a", "b", 1, "\xc3\xa9"}));
}

// All the filters set must match, and the item needs a record object even when none is set.
// Activity and source match exactly, case included. The entity filter looks for its text inside
// each lowercased entity, so "ana" finds Anastasia and "42" finds the number 42. An empty entity
// filter is not the same as none: it still needs a list with at least one entity.
TEST(ActivitiesList, RecordMatches) {
  const std::string anastasia = R"({"record": {"activity": "meeting", "source": "user", "active_entities": ["Anastasia", 42]}})";
  // Lowercasing one character at a time would end this name in σ; the expected filter ends in ς,
  // the form used at the end of a word.
  const std::string greek = R"({"record": {"active_entities": ["ΣΩΚΡΆΤΗΣ"]}})";
  const std::string accented = R"({"record": {"active_entities": ["Émile Zola"]}})";
  const std::string nobody = R"({"record": {"active_entities": []}})";
  const struct {
    std::string item;
    // Designated initializers must follow the order in which the members are declared, so the rows
    // write activity, entity_lower, source.
    ListFilters filters;
    bool matches;
  } cases[] = {
      {anastasia, {}, true},
      {R"({"markdown": "x"})", {}, false},
      {R"({"record": "x"})", {}, false},
      {anastasia, {.activity = "meeting"}, true},
      {anastasia, {.activity = "Meeting"}, false},
      {anastasia, {.source = "user"}, true},
      {anastasia, {.source = "cogitate"}, false},
      {anastasia, {.entity_lower = "ana"}, true},
      {anastasia, {.entity_lower = "42"}, true},
      {anastasia, {.entity_lower = "bob"}, false},
      {anastasia, {.entity_lower = ""}, true},
      {nobody, {.entity_lower = ""}, false},
      {nobody, {.entity_lower = "ana"}, false},
      {R"({"record": {"active_entities": "Anastasia"}})", {.entity_lower = "ana"}, false},
      {greek, {.entity_lower = "\u03c3\u03c9\u03ba\u03c1\u03ac\u03c4\u03b7\u03c2"}, true},  // final sigma in context
      {accented, {.entity_lower = "émile"}, true},
      {anastasia, {.activity = "meeting", .entity_lower = "ana", .source = "cogitate"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(record_matches(JsonValue::parse(c.item), c.filters), c.matches);
  }
}

}  // namespace
