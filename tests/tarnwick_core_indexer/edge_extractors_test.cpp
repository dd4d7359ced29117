// The per-source edge extractors on small fixtures: rows, skips and the errors that fail a file.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <cstddef>
#include <memory>
#include <set>
#include <tuple>

#include "support/kept_edge_rows.h"
#include "support/temp_dir.h"
#include "tarnwick_core_indexer/edges/activity.h"
#include "tarnwick_core_indexer/edges/copresence.h"
#include "tarnwick_core_indexer/edges/document.h"
#include "tarnwick_core_indexer/edges/event.h"
#include "tarnwick_core_indexer/edges/extract.h"
#include "tarnwick_core_indexer/edges/machine_time.h"
#include "tarnwick_core_indexer/edges/observation.h"
#include "tarnwick_core_indexer/edges/record_access.h"
#include "tarnwick_core_indexer/edges/screen.h"

namespace tarnwick_core_indexer::edges {
namespace {

using candidates::EdgeResolver;

// Each text becomes one record, so a raw literal that runs over several source lines is still a
// single record.
std::vector<Json> lines(std::initializer_list<const char*> texts) {
  std::vector<Json> out;
  for (const char* text : texts) out.push_back(Json::parse(text));
  return out;
}

// The context starts without warnings and extractors add theirs to it, so a test that uses one
// context for several runs sees the warnings of all of them together.
EdgeFileContext context(std::string rel, std::string day, std::string facet = "") {
  return EdgeFileContext{std::move(rel), std::move(day), std::move(facet), {}};
}

// The rows an extractor hands to its sink, or its error.
template <typename Extract>
std::expected<std::vector<EdgeRow>, EdgeError> kept(Extract extract) {
  tarnwick_test::KeptRows sink;
  // On an error the rows already given to the sink are dropped, so a test sees either all the rows
  // or the error.
  if (auto done = extract(sink); !done) return std::unexpected(done.error());
  return std::move(sink.rows);
}

// A failure is recorded without ending the test, and an empty value is returned. Callers that
// index the rows should therefore check the size with ASSERT first.
template <typename T>
T value_or_fail(std::expected<T, EdgeError> result) {
  if (!result) {
    ADD_FAILURE() << describe(result.error());
    return T{};
  }
  return std::move(*result);
}

using tarnwick_test::KeptRows;

// Feeds `records` one at a time to `extractor`, then collects what it gives at the end.
template <typename Extractor>
std::expected<std::vector<EdgeRow>, EdgeError> feed(Extractor& extractor, const std::vector<Json>& records) {
  // Records go in one by one because the extractor keeps state between them; rows are collected in
  // finish, after the last record. An error from add ends the run before finish is called.
  for (const Json& record : records) {
    if (auto done = extractor.add(record); !done) return std::unexpected(done.error());
  }
  KeptRows kept;
  if (auto done = extractor.finish(kept); !done) return std::unexpected(done.error());
  return std::move(kept.rows);
}

// The default is the extractor's own limit; the tests of the bound pass a small one so that a few
// records reach it.
std::expected<std::vector<EdgeRow>, EdgeError> copresence_rows(const std::vector<Json>& records, EdgeFileContext& ctx,
                                                               EdgeResolver& resolver,
                                                               std::size_t max_rows = copresence::kMaxRowsPerFile) {
  copresence::CopresenceEdges extractor(ctx, resolver, max_rows);
  return feed(extractor, records);
}

std::expected<std::vector<EdgeRow>, EdgeError> screen_rows(const std::vector<Json>& records, EdgeFileContext& ctx,
                                                           EdgeResolver& resolver,
                                                           std::size_t max_pair_rows = kMaxPairRowsPerList) {
  // Start can fail before it sees a record, for instance on a path without a valid segment key,
  // and that error is passed on like one from a record.
  auto extractor = screen::ScreenEdges::start(ctx, resolver, max_pair_rows);
  if (!extractor) return std::unexpected(extractor.error());
  return feed(*extractor, records);
}

// The normalised rows of one file, as the store would receive them.
struct KeptEdges final : EdgeWriter {
  std::vector<NormalizedEdge> edges;
  // Each batch is copied to the end of what earlier calls left, so one writer used for several
  // files holds the rows of all of them. The span is just a view of the caller's rows.
  std::expected<void, std::string> write(std::span<const NormalizedEdge> batch) override {
    edges.insert(edges.end(), batch.begin(), batch.end());
    return {};
  }
};

// A success gives the text "(no error)", so a test that expected an error fails with a readable
// difference.
template <typename T>
std::string error_text(const std::expected<T, EdgeError>& result) {
  return result ? std::string("(no error)") : describe(result.error());
}

// Pins the machine zone: every test runs in its own process, before any zone is read.
class EdgeExtractors : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    // The directory name is the entity id and the name in the file is what records use: "Ann Lee"
    // resolves to "ann". Rows are checked by these ids.
    journal_.write("entities/ann/entity.json", R"({"name": "Ann Lee"})");
    journal_.write("entities/bob/entity.json", R"({"name": "Bob Stone"})");
    journal_.write("entities/cy/entity.json", R"({"name": "Cy Young"})");
  }
  // Must stay above resolver_: members are built in the order they are declared, and the resolver
  // takes this directory's path. SetUp writes the entity files after both exist, so the resolver
  // has to read them later than its construction.
  tarnwick_test::TempDir journal_;
  EdgeResolver resolver_{journal_.path()};
};

// The first Ann record and Bob share 130000_300, and so do Bob and the second Ann record. The
// blank name, the segment 5 and Cy's blank segment add nothing.
TEST_F(EdgeExtractors, CopresenceLinksSharedSegments) {
  auto ctx = context("facets/w/entities/20240101.jsonl", "20240101");
  const auto rows = value_or_fail(copresence_rows(
      lines({R"({"name": "Ann Lee", "segments": ["120000_300", "130000_300"]})",
             R"({"name": " Bob Stone", "segments": ["130000_300", "140000_300", 5]})",
             R"({"name": "Ann Lee", "segments": ["130000_300"]})", R"({"name": "  ", "segments": ["130000_300"]})",
             R"({"name": "Cy Young", "segments": [" "]})"}),
      ctx, resolver_));
  ASSERT_EQ(rows.size(), 2u);  // Ann–Bob twice (two Ann records), never Ann–Ann
  EXPECT_EQ(rows[0].anchor, "130000_300");
  // The weight is the number of segments the two records share, here 130000_300 alone.
  EXPECT_EQ(rows[0].weight, 1);
  EXPECT_EQ(rows[0].dst_name, EdgeValue::text("Bob Stone"));
  EXPECT_EQ(rows[0].label, EdgeValue::text(""));
  EXPECT_EQ(rows[0].ts, EdgeValue::integer(0));
  // Pairs follow the order of the records, not of the ids: Bob's line comes before the second Ann
  // line, so "bob" is the source here.
  EXPECT_EQ(rows[1].src, "bob");
  EXPECT_EQ(rows[1].dst, "ann");
}

// Of four events two give a row. Title 0 counts as no title and drops its event, though it has two
// participants; "Solo" has nobody to pair with. In "Sync" the second spelling of Ann is the same
// entity and "Nobody" resolves to none, which leaves one pair.
TEST_F(EdgeExtractors, EventTitlesParticipantsAndTimes) {
  auto ctx = context("facets/w/events/20240115.jsonl", "20240115");
  const auto rows = value_or_fail(kept([&](RowSink& sink) { return event::event_rows(
      lines({R"({"title": 0, "participants": ["Ann Lee", "Bob Stone"]})",
             R"({"title": " Sync ", "start": "09:30", "participants": ["Ann Lee", " ann lee ", "Bob Stone", "Nobody"]})",
             R"({"title": true, "start": "nine", "participants": ["Ann Lee", "Cy Young"]})",
             R"({"title": "Solo", "participants": ["Ann Lee"]})"}),
      ctx, resolver_, sink); }));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].src_name, EdgeValue::text("Ann Lee"));
  EXPECT_EQ(rows[0].label, EdgeValue::text("Sync"));
  // Midnight of 2024-01-15 UTC is 1705276800000, and 09:30 adds 34200000 ms. The zone is the one
  // SetUp pins.
  EXPECT_EQ(rows[0].ts, EdgeValue::integer(1705311000000));
  EXPECT_EQ(rows[0].anchor, "");
  // A title of true is written as Python would write it. Its start "nine" cannot be read, so the
  // time falls back to midnight of the file's day.
  EXPECT_EQ(rows[1].label, EdgeValue::text("True"));
  EXPECT_EQ(rows[1].ts, EdgeValue::integer(1705276800000));

  // The participants are empty, so no row could come of this event, yet its float title still
  // fails the call.
  EXPECT_EQ(error_text(kept([&](RowSink& sink) {
              return event::event_rows(lines({R"({"title": 2.5, "participants": []})"}), ctx, resolver_, sink);
            })),
            "cannot reproduce Python str() for title value of type float");
  // An unreadable start falls back to midnight, but one that reads as a number too large for 64
  // bits is an error.
  EXPECT_EQ(error_text(kept([&](RowSink& sink) {
              return event::event_rows(
                  lines({R"({"title": "x", "start": "99999999999999999999", "participants": []})"}), ctx, resolver_,
                  sink);
            })),
            "event timestamp is outside i64 range");
  // Without a day there is no base, so the start is not read.
  auto dayless = context("facets/w/events/x.jsonl", "");
  const auto no_day = value_or_fail(kept([&](RowSink& sink) { return event::event_rows(
      lines({R"({"title": "x", "start": "99999999999999999999", "participants": ["Ann Lee", "Bob Stone"]})"}), dayless,
      resolver_, sink); }));
  ASSERT_EQ(no_day.size(), 1u);
  EXPECT_EQ(no_day[0].ts, EdgeValue::integer(0));
}

TEST_F(EdgeExtractors, EventStartTexts) {
  // Midnight of 2024-01-15 in UTC, in milliseconds.
  const std::int64_t base = 1705276800000;
  const struct {
    const char* start;
    std::int64_t ms;
  } kCases[] = {
      {"\"9:30:15\"", base + 34215000}, {"\"25\"", base + 90000000}, {"\"-1:00\"", base - 3600000},
      {"\"1:2:3:4\"", base + 3723000}, {"\"9:xx\"", base},           {"\"\"", base},
      {"930", base},
  };
  // Fields are hours, minutes and seconds without a range check: "25" adds 25 hours and "-1:00"
  // takes one off. A fourth field is ignored, so "1:2:3:4" adds 3723 seconds. One bad field, as in
  // "9:xx", voids the whole start, and the number 930 is not a text; both give the base.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.start);
    const Json start = Json::parse(c.start);
    EXPECT_EQ(event::event_time_ms(base, &start), c.ms);
  }
  // These hours make 9223372036854000000 ms, which still fits a signed 64-bit integer with 775807
  // to spare. Adding the base passes the limit, so the result is an error and not a wrapped
  // number.
  const Json huge = "2562047788015:0:0";
  EXPECT_FALSE(event::event_time_ms(base, &huge).has_value());
  // Base 0 stands for no day: the result is 0 and the start is not added, though this sum would
  // fit.
  EXPECT_EQ(event::event_time_ms(0, &huge), 0);
}

TEST(MachineTime, GapsHaveNoInstantAndOverlapsTheEarlierOne) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("America/New_York"));
  using namespace std::chrono;
  const auto wall = [](int y, unsigned m, unsigned d, int h, int min) {
    // A wall time without a zone; earliest_local_ms gives it one.
    return LocalMs{local_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{min};
  };
  // Clocks went from 02:00 to 03:00 on this day, so 02:30 never existed. The next line checks the
  // first minute after the gap, 03:00 summer time, which is 07:00 UTC.
  EXPECT_EQ(earliest_local_ms(*zone, wall(2024, 3, 10, 2, 30)), std::nullopt);
  EXPECT_EQ(earliest_local_ms(*zone, wall(2024, 3, 10, 3, 0)), 1710054000000);
  // 01:30 came twice on this day. The expected value is the first, in summer time, 05:30 UTC; the
  // second would be an hour later.
  EXPECT_EQ(earliest_local_ms(*zone, wall(2024, 11, 3, 1, 30)), 1730611800000);
  EXPECT_EQ(earliest_local_ms(*zone, wall(2024, 1, 15, 0, 0)), 1705294800000);
}

TEST_F(EdgeExtractors, ScreenConversationsAndCalendar) {
  // Names the journal's time zone as UTC, so the segment time checked below does not depend on
  // another zone.
  journal_.write("config/journal.json", R"({"identity": {"timezone": "UTC"}})");
  auto ctx = context("20240101/default/120000_300/screen.jsonl", "20240101");
  const auto rows = value_or_fail(screen_rows(
      lines({R"({"content": {"messaging": {"view": "conversation", "app": "S", "thread": "T", "messages": [
                {"timestamp": 1700000000, "sender": "Ann Lee", "text": "a"},
                {"timestamp": 1700000001, "sender": "Bob Stone", "text": "b"}]},
              "calendar": {"app": "C", "events": [{"title": "Plan", "start": "2024-03-05T10:00:00", "guests": ["Ann Lee"]}]}}})",
             R"({"content": {"messaging": {"view": "conversation", "app": "S", "thread": "T", "messages": [
                {"timestamp": 1700000000.0, "sender": "Ann Lee", "text": "a"},
                {"timestamp": 1700000002, "sender": "Ann Lee", "text": "c"}, 7]},
              "calendar": {"app": "C", "events": [{"title": "Plan", "start": "2024-03-05T10:00:00", "guests": ["Ann Lee", "Cy Young", 3]}]}}})",
             R"({"content": {"messaging": {"view": "Conversation", "app": "S", "thread": "U", "messages": [
                {"sender": "Ann Lee"}, {"sender": "Bob Stone"}]}}})"}),
      ctx, resolver_));
  // The third record adds no row, since its view "Conversation" is not the exact text
  // "conversation".
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].kind, "messaged-with");
  // Three distinct messages: Ann's "a", Bob's "b" and Ann's "c". The second sighting of "a" has
  // the timestamp 1700000000.0, which equals the integer, and the 7 among the messages is ignored.
  EXPECT_EQ(rows[0].weight, 3);
  // Noon of 2024-01-01 UTC, taken from the file's day and the segment 120000_300, not from the
  // timestamps of the messages.
  EXPECT_EQ(rows[0].ts, EdgeValue::integer(1704110400000));
  EXPECT_EQ(rows[0].anchor, "20240101/default/120000_300");
  EXPECT_EQ(rows[0].label, EdgeValue::text("T"));
  // The calendar event is linked once, with the guests of its last sighting.
  EXPECT_EQ(rows[1].kind, "scheduled-with");
  EXPECT_EQ(rows[1].src, "ann");
  EXPECT_EQ(rows[1].dst, "cy");
  // The day is that of the event's start, 2024-03-05, not the day of the file that showed it.
  EXPECT_EQ(rows[1].day, "20240305");

  // A timestamp of an unsupported type fails the run, even though this message has no sender.
  const auto bad = screen_rows(
      lines({R"({"content": {"messaging": {"view": "conversation", "messages": [{"timestamp": [1]}]}}})"}), ctx, resolver_);
  EXPECT_EQ(error_text(bad), "edge field timestamp does not support array");
  // The path is checked at the start, so it fails with no records at all.
  auto short_path = context("a/b", "20240101");
  EXPECT_EQ(error_text(screen_rows({}, short_path, resolver_)), "Invalid segment key: \"a/b\"");
}

// A message is the same message when its conversation (app, thread), timestamp, sender,
// subject and text are: seen again in any record it counts once towards the weight.
TEST_F(EdgeExtractors, ScreenMessagesAreCountedOnceEach) {
  journal_.write("config/journal.json", R"({"identity": {"timezone": "UTC"}})");
  auto ctx = context("20240101/default/120000_300/screen.jsonl", "20240101");
  // Builds a record with one conversation. App and view stay the same, so the thread alone tells
  // conversations apart here.
  const auto record = [](const char* thread, const std::string& messages) {
    return R"({"content": {"messaging": {"view": "conversation", "app": "S", "thread": ")" + std::string(thread) +
           R"(", "messages": [)" + messages + "]}}}";
  };
  struct Conversations {
    const char* name;
    std::vector<std::string> records;
    std::vector<std::pair<std::string, std::int64_t>> rows;  // (thread, weight) of each ann–bob row
  };
  const std::string ann = R"({"sender": "Ann Lee", "timestamp": 5, "text": "hi"})";
  const std::string bob = R"({"sender": "Bob Stone", "timestamp": 6, "text": "yo"})";
  // Names are compared as written, so "ann lee" makes another message although it resolves to the
  // same entity as "Ann Lee". Texts "ab" with subject "c" and "a" with subject "bc" would be equal
  // if the fields were simply joined. In the case with two threads U is seen first, but the rows
  // come with T first.
  const Conversations cases[] = {
      {"seen twice in two records", {record("T", ann + "," + bob), record("T", ann + "," + bob)}, {{"T", 2}}},
      {"seen twice in one record", {record("T", ann + "," + ann + "," + bob)}, {{"T", 2}}},
      {"an integral float is its integer",
       {record("T", ann + "," + bob), record("T", R"({"sender": "Ann Lee", "timestamp": 5.0, "text": "hi"})")},
       {{"T", 2}}},
      {"a text timestamp is not a number",
       {record("T", ann + "," + bob), record("T", R"({"sender": "Ann Lee", "timestamp": "5", "text": "hi"})")},
       {{"T", 3}}},
      {"true is 1, null is absent",
       {record("T", R"({"sender": "Ann Lee", "timestamp": true}, {"sender": "Ann Lee", "timestamp": 1},)"
                    R"({"sender": "Bob Stone", "timestamp": null}, {"sender": "Bob Stone"})")},
       {{"T", 2}}},
      {"equal floats", {record("T", R"({"sender": "Ann Lee", "timestamp": 1.5}, {"sender": "Ann Lee", "timestamp": 1.5},)"
                                    R"({"sender": "Bob Stone", "timestamp": 1.25})")},
       {{"T", 2}}},
      {"texts compared stripped", {record("T", ann + "," + R"({"sender": " Ann Lee ", "timestamp": 5, "text": " hi "})" +
                                                   "," + bob)},
       {{"T", 2}}},
      {"a subject makes another message",
       {record("T", ann + "," + R"({"sender": "Ann Lee", "timestamp": 5, "text": "hi", "subject": "re"})" + "," + bob)},
       {{"T", 3}}},
      {"another sender makes another message",
       {record("T", ann + "," + R"({"sender": "ann lee", "timestamp": 5, "text": "hi"})" + "," + bob)}, {{"T", 3}}},
      {"each thread is its own conversation", {record("U", ann + "," + bob), record("T", ann + "," + bob + "," + ann)},
       {{"T", 2}, {"U", 2}}},
      {"fields do not run into each other",
       {record("T", R"({"sender": "Ann Lee", "text": "ab", "subject": "c"}, {"sender": "Ann Lee", "text": "a", "subject": "bc"},)" + bob)},
       {{"T", 3}}},
      {"one sender only", {record("T", ann + "," + ann)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Json> records;
    for (const std::string& text : c.records) records.push_back(Json::parse(text));
    const auto rows = value_or_fail(screen_rows(records, ctx, resolver_));
    std::vector<std::pair<std::string, std::int64_t>> got;
    for (const EdgeRow& row : rows) {
      EXPECT_EQ(row.kind, "messaged-with");
      // The ids come in sorted order whoever wrote first, so a conversation gives one row and not
      // one for each direction.
      EXPECT_EQ(row.src, "ann");
      EXPECT_EQ(row.dst, "bob");
      got.emplace_back(std::get<std::string>(row.label.value), row.weight);
    }
    EXPECT_EQ(got, c.rows);
  }
}

TEST_F(EdgeExtractors, CopresenceRowsStopAtTheBoundWithOneWarning) {
  auto ctx = context("facets/w/entities/20240101.jsonl", "20240101");
  const std::vector<Json> records = lines({R"({"name": "Ann Lee", "segments": ["120000_300", "130000_300"]})",
                                           R"({"name": "Bob Stone", "segments": ["130000_300"]})",
                                           R"({"name": "Cy Young", "segments": ["120000_300", "130000_300"]})"});
  // Unbounded: (Ann, Bob), (Ann, Cy), (Bob, Cy), in file order.
  const auto all = value_or_fail(copresence_rows(records, ctx, resolver_));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].dst, "cy");
  // Ann and Cy share both segments: the row is anchored at the earlier one and its weight counts
  // the two.
  EXPECT_EQ(all[1].anchor, "120000_300");
  EXPECT_EQ(all[1].weight, 2);
  EXPECT_TRUE(ctx.warnings.empty());

  // The same context is used again, so the single warning checked below also relies on the first
  // run having left none.
  const auto bounded = value_or_fail(copresence_rows(records, ctx, resolver_, 2));
  ASSERT_EQ(bounded.size(), 2u);
  EXPECT_EQ(std::vector<EdgeRow>(all.begin(), all.begin() + 2), bounded);
  // The two rows that fit are both Ann's. The walk stops at Bob's first pair, so the warning names
  // him as the second of three presences from which pairs are missing.
  EXPECT_EQ(ctx.warnings, std::vector<std::string>{"co-presence edges of facets/w/entities/20240101.jsonl stop at 2 "
                                                   "rows: the pairs of its presences from Bob Stone (2 of 3) on were "
                                                   "left out"});
}

TEST(PairRows, StopAtTheBoundWithOneWarningNamingTheFile) {
  auto ctx = context("facets/w/events/20240101.jsonl", "20240101");
  const std::vector<std::string> names{"a", "b", "c", "d"};
  const auto pair_row = [](const std::string& a, const std::string& b) {
    return EdgeRow{.src = a, .dst = b, .kind = "attended-with"};
  };
  std::vector<EdgeRow> all;
  ASSERT_TRUE(for_each_pair(names, all, pair_row, ctx).has_value());
  // Four names make 4 * 3 / 2 = 6 pairs.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_TRUE(ctx.warnings.empty());

  std::vector<EdgeRow> bounded;
  ASSERT_TRUE(for_each_pair(names, bounded, pair_row, ctx, 4).has_value());
  ASSERT_EQ(bounded.size(), 4u);  // (a,b) (a,c) (a,d) (b,c)
  EXPECT_EQ(bounded.back().src, "b");
  EXPECT_EQ(bounded.back().dst, "c");
  EXPECT_EQ(ctx.warnings, std::vector<std::string>{"attended-with edges of facets/w/events/20240101.jsonl stop at 4 "
                                                   "rows for one list of 4 names: 2 of its 6 pairs were left out"});

  // A sink's refusal ends the walk and is the result; a bound of no rows still names the kind.
  struct Refusing final : RowSink {
    // Counts the calls, to show that no second row is offered after the sink has refused the
    // first.
    int calls = 0;
    std::expected<void, EdgeError> add(EdgeRow) override {
      ++calls;
      return std::unexpected(EdgeError::of(EdgeError::Kind::InvalidDay, "x"));
    }
  } refusing;
  // A sorted set works as the list of names just as a vector does.
  const std::set<std::string> ordered(names.begin(), names.end());
  EXPECT_FALSE(for_each_pair(ordered, refusing, pair_row, ctx).has_value());
  EXPECT_EQ(refusing.calls, 1);
  auto none = context("a/b/c/screen.jsonl", "20240101");
  KeptRows kept;
  ASSERT_TRUE(for_each_pair(ordered, kept, pair_row, none, 0).has_value());
  EXPECT_TRUE(kept.rows.empty());
  EXPECT_EQ(none.warnings, std::vector<std::string>{"attended-with edges of a/b/c/screen.jsonl stop at 0 rows for one "
                                                    "list of 4 names: 6 of its 6 pairs were left out"});
}

// Long names make the bytes a list's rows store come before their number: the list stops
// before the row that would pass the bound, the rows before it unchanged and in order, with
// one warning naming the file; whichever bound comes first stops it.
TEST(PairRows, StopAtTheBytesTheyStore) {
  const std::vector<std::string> names{"a", "b", "c", "d"};
  const auto pair_row = [](const std::string& a, const std::string& b) {
    return EdgeRow{.src = a, .dst = b, .kind = "attended-with", .path = "p"};
  };
  std::vector<EdgeRow> all;
  auto unbounded = context("facets/w/events/20240101.jsonl", "20240101");
  ASSERT_TRUE(for_each_pair(names, all, pair_row, unbounded).has_value());
  ASSERT_EQ(all.size(), 6u);
  ASSERT_EQ(stored_bytes(all.front()), 18u);  // "a", "b", "attended-with" and "p", then "a" and "b" again
  // An exact fit is allowed: six rows of 18 bytes pass a bound of 108, while 107 leaves room for
  // five. A bound of 17 is less than one row and keeps none. In the last case three rows take 54
  // of 90 bytes, so the number of rows stops the list and the warning says nothing of bytes.
  const struct {
    PairBound bound;
    std::size_t rows;
    const char* warning;
  } cases[] = {
      {PairBound(kMaxPairRowsPerList, 6 * 18), 6, nullptr},
      {PairBound(kMaxPairRowsPerList, 6 * 18 - 1), 5,
       "attended-with edges of facets/w/events/20240101.jsonl stop at 5 rows for one list of 4 names, its rows' text "
       "at the bound of 107 bytes: 1 of its 6 pairs were left out"},
      {PairBound(kMaxPairRowsPerList, 2 * 18), 2,
       "attended-with edges of facets/w/events/20240101.jsonl stop at 2 rows for one list of 4 names, its rows' text "
       "at the bound of 36 bytes: 4 of its 6 pairs were left out"},
      {PairBound(kMaxPairRowsPerList, 17), 0,
       "attended-with edges of facets/w/events/20240101.jsonl stop at 0 rows for one list of 4 names, its rows' text "
       "at the bound of 17 bytes: 6 of its 6 pairs were left out"},
      {PairBound(3, 5 * 18), 3,
       "attended-with edges of facets/w/events/20240101.jsonl stop at 3 rows for one list of 4 names: 3 of its 6 "
       "pairs were left out"},
  };
  for (const auto& c : cases) {
    // A fresh context for each case keeps the warning of one from showing up in the next.
    auto ctx = context("facets/w/events/20240101.jsonl", "20240101");
    KeptRows kept;
    ASSERT_TRUE(for_each_pair(names, kept, pair_row, ctx, c.bound).has_value());
    EXPECT_EQ(kept.rows, std::vector<EdgeRow>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.rows)));
    EXPECT_EQ(ctx.warnings, c.warning == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
  }
}

TEST_F(EdgeExtractors, CopresenceRowsStopAtTheBytesTheyStore) {
  const std::vector<Json> records = lines({R"({"name": "Ann Lee", "segments": ["120000_300"]})",
                                           R"({"name": "Bob Stone", "segments": ["120000_300"]})",
                                           R"({"name": "Cy Young", "segments": ["120000_300"]})"});
  auto unbounded = context("facets/w/entities/20240101.jsonl", "20240101");
  const auto all = value_or_fail(copresence_rows(records, unbounded, resolver_));
  ASSERT_EQ(all.size(), 3u);
  // The bound is one byte above the first two rows, so the third does not fit, and the spare byte
  // shows that the rows kept need not fill the bound exactly.
  const std::uint64_t two = stored_bytes(all[0]) + stored_bytes(all[1]);
  auto ctx = context("facets/w/entities/20240101.jsonl", "20240101");
  copresence::CopresenceEdges extractor(ctx, resolver_, PairBound(copresence::kMaxRowsPerFile, two + 1));
  const auto bounded = value_or_fail(feed(extractor, records));
  EXPECT_EQ(bounded, std::vector<EdgeRow>(all.begin(), all.begin() + 2));
  EXPECT_EQ(ctx.warnings, std::vector<std::string>{fmt::format(
                              "co-presence edges of facets/w/entities/20240101.jsonl stop at 2 rows, their text at the "
                              "bound of {} bytes: the pairs of its presences from Bob Stone (2 of 3) on were left out",
                              two + 1)});
}

// A file's rows of every list together stop at the bytes one file's rows may store: the rows
// before it stand, in order, and one warning names the file.
TEST_F(EdgeExtractors, FileRowsStopAtTheBytesTheyStore) {
  const std::string rel = "facets/w/activities/20240101.jsonl";
  // Writes the ids as attendee objects with a comma before each but the first. Doubled braces are
  // fmt's way to print a single one.
  const auto attendees = [](std::initializer_list<const char*> ids) {
    std::string listed;
    for (const char* id : ids) {
      listed += fmt::format(R"({}{{"entity_id": "{}", "role": "attendee"}})", listed.empty() ? "" : ", ", id);
    }
    return listed;
  };
  const std::string path = journal_.write(
      rel, fmt::format(R"({{"id": "a1", "title": "A", "participation": [{}]}})"
                       "\n"
                       R"({{"id": "a2", "title": "B", "participation": [{}]}})"
                       "\n",
                       attendees({"ann", "bob", "cy"}), attendees({"ann", "bob"})));
  KeptEdges all;
  const auto unbounded = value_or_fail(extract_file_edges(journal_.path(), rel, path, resolver_, all));
  // Three attendees make three pairs and two make one, so the fourth row comes from the second
  // activity.
  ASSERT_EQ(unbounded.edges, 4u);
  EXPECT_TRUE(unbounded.warnings.empty());
  std::uint64_t three = 0;
  // The rows are measured as the store receives them, after normalisation, since the bound of a
  // file counts that text.
  for (std::size_t i = 0; i < 3; ++i) three += stored_bytes(all.edges[i]);

  KeptEdges kept;
  // The first activity's three rows fit with one byte to spare and the row of the second does not.
  // Neither list reaches a limit of its own, so the warning speaks of the file and not of a list
  // of names.
  const auto bounded = value_or_fail(extract_file_edges(journal_.path(), rel, path, resolver_, kept, three + 1));
  EXPECT_EQ(bounded.edges, 3u);
  EXPECT_EQ(kept.edges, std::vector<NormalizedEdge>(all.edges.begin(), all.edges.begin() + 3));
  EXPECT_EQ(bounded.warnings,
            std::vector<std::string>{fmt::format("edges of {} stop at 3 rows, their text at the bound of {} bytes for "
                                                 "one file: the rest of its rows were left out",
                                                 rel, three + 1)});
}

// The senders of one conversation and the guests of one event are lists of pairs like any
// other: each stops at the bound, with one warning naming the file and what was left out.
TEST_F(EdgeExtractors, ScreenPairListsStopAtTheBound) {
  journal_.write("config/journal.json", R"({"identity": {"timezone": "UTC"}})");
  auto ctx = context("20240101/default/120000_300/screen.jsonl", "20240101");
  const std::vector<Json> records = lines({
      R"({"content": {"messaging": {"view": "conversation", "app": "S", "thread": "T", "messages": [
            {"sender": "Cy Young", "text": "c"}, {"sender": "Ann Lee", "text": "a"}, {"sender": "Bob Stone", "text": "b"},
            {"sender": "Ann Lee", "text": "a2"}]},
          "calendar": {"app": "C", "events": [{"title": "Plan", "guests": ["Cy Young", "Bob Stone", "Ann Lee"]},
                                              {"title": "Small", "guests": ["Cy Young", "Ann Lee"]}]}}})"});
  const auto all = value_or_fail(screen_rows(records, ctx, resolver_));
  // Three senders make three pairs, as do the three guests of "Plan"; the two guests of "Small"
  // make one.
  ASSERT_EQ(all.size(), 7u);  // three messaged-with, three then one scheduled-with
  EXPECT_TRUE(ctx.warnings.empty());

  const auto bounded = value_or_fail(screen_rows(records, ctx, resolver_, 2));
  std::vector<std::tuple<std::string, std::string, std::string, std::int64_t>> got;
  for (const EdgeRow& row : bounded) got.emplace_back(row.kind, row.src, row.dst, row.weight);
  using Row = std::tuple<std::string, std::string, std::string, std::int64_t>;
  // The limit of 2 holds for each list on its own, which is why five rows remain and "Small" still
  // gets its row. Pairs go in id order, so (ann, bob) and (ann, cy) stay although Cy is written
  // first. Weight 3 is Ann's two messages plus the one of the other sender; Bob's and Cy's
  // messages do not count towards each other's row.
  EXPECT_EQ(got, (std::vector<Row>{{"messaged-with", "ann", "bob", 3},
                                   {"messaged-with", "ann", "cy", 3},
                                   {"scheduled-with", "ann", "bob", 1},
                                   {"scheduled-with", "ann", "cy", 1},
                                   {"scheduled-with", "ann", "cy", 1}}));
  // One warning for the conversation and one for "Plan", the two lists that were cut; "Small" fits
  // and adds none.
  EXPECT_EQ(ctx.warnings,
            (std::vector<std::string>{
                "messaged-with edges of 20240101/default/120000_300/screen.jsonl stop at 2 rows for one list of 3 "
                "names: 1 of its 3 pairs were left out",
                "scheduled-with edges of 20240101/default/120000_300/screen.jsonl stop at 2 rows for one list of 3 "
                "names: 1 of its 3 pairs were left out"}));
}

// Blanks around the text and a time after the day are accepted. A day that is not in the calendar,
// a ninth digit and a number in place of a text give no day.
TEST(ScreenCalendar, StartDays) {
  const struct {
    const char* start;
    std::optional<std::string> day;
  } kCases[] = {
      {"\"2024-03-05T10:00:00\"", "20240305"}, {"\"20240305\"", "20240305"}, {"\" 20240305T1 \"", "20240305"},
      {"\"2024-02-30\"", std::nullopt},         {"\"tomorrow\"", std::nullopt}, {"\"202403051\"", std::nullopt},
      {"20240305", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.start);
    const Json start = Json::parse(c.start);
    EXPECT_EQ(screen::calendar_start_day(&start), c.day);
  }
}

TEST(ObservationRows, RelationsTargetsAndValues) {
  const auto ctx = context("facets/w/entities/ann/observations.jsonl", "", "w");
  std::uint64_t unresolved = 0;
  const auto rows = value_or_fail(observation_rows(
      lines({R"({"relation": {"target_entity_id": "", "kind": "knows"}})",
             R"({"relation": {"target_entity_id": 0, "kind": "knows"}})",
             R"({"relation": {"target_entity_id": "ann", "kind": "knows"}})", R"({"target_entity_id": "bob"})",
             R"({"relation": {"target_entity_id": "bob", "kind": "knows", "note": true}, "observed_at": 42,
                 "source_day": "20240230"})",
             R"({"relation": {"target_entity_id": "bob", "kind": "uses", "target_name": "Bob"},
                 "observed_at": "2024-05-01T10:00:00", "source_day": "20240501"})",
             R"({"relation": {"target_entity_id": "bob", "kind": "knows"}, "observed_at": true})"}),
      ctx, unresolved));
  // Four of the seven lines give no row, but two of them count as unresolved, so a skipped line is
  // not always an unresolved target. Among the skipped ones is the relation from "ann" to itself.
  EXPECT_EQ(unresolved, 2u);
  ASSERT_EQ(rows.size(), 3u);
  // The observed_at value is used twice: as text for the anchor and, when it is a number, as an
  // integer for the time. Below, a time given as text stays text in the row, and true becomes
  // "True" in the anchor but 1 in the time.
  EXPECT_EQ(rows[0].anchor, "42");
  EXPECT_EQ(rows[0].ts, EdgeValue::integer(42));
  // A note of true becomes "1" in the label, unlike the anchor, where true is written "True".
  EXPECT_EQ(rows[0].label, EdgeValue::text("1"));
  // February has no 30th, so the row is kept without a day.
  EXPECT_EQ(rows[0].day, std::nullopt);
  EXPECT_EQ(rows[1].ts, EdgeValue::text("2024-05-01T10:00:00"));
  EXPECT_EQ(rows[1].day, "20240501");
  EXPECT_EQ(rows[1].dst_name, EdgeValue::text("Bob"));
  EXPECT_EQ(rows[2].anchor, "True");
  EXPECT_EQ(rows[2].ts, EdgeValue::integer(1));

  // An empty or zero target above is skipped, but true as a target is an error, and so are a kind
  // that is not a string, a float observed_at and an array as the name.
  const struct {
    const char* line;
    const char* error;
  } kErrors[] = {
      {R"({"relation": {"target_entity_id": true, "kind": "knows"}})",
       "observation relation target_entity_id must be a non-empty string"},
      {R"({"relation": {"target_entity_id": "bob", "kind": 3}})", "edge kind for observation relation must be a string, got int"},
      {R"({"relation": {"target_entity_id": "bob", "kind": "knows"}, "observed_at": 1.5})",
       "cannot reproduce Python str() for observed_at value of type float"},
      {R"({"relation": {"target_entity_id": "bob", "kind": "knows", "target_name": []}})",
       "edge field dst_name does not support array"},
  };
  for (const auto& c : kErrors) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(error_text(observation_rows(lines({c.line}), ctx, unresolved)), c.error);
  }
  // The path is checked even without records, since the source entity comes from it.
  EXPECT_EQ(error_text(observation_rows({}, context("facets/w/x.jsonl", ""), unresolved)),
            describe(EdgeError::of(EdgeError::Kind::InvalidObservationsPath, "facets/w/x.jsonl")));
}

TEST(ActivityRows, EveryRowKindOfALine) {
  auto ctx = context("facets/w/activities/20240101.jsonl", "20240101", "w");
  const auto rows = value_or_fail(kept([&](RowSink& sink) { return activity::activity_rows(
      lines({R"({"id": "team_sync_weekly", "title": "", "description": "",
                 "participation": [{"entity_id": "a", "role": "attendee"}, {"entity_id": "a", "role": "attendee"},
                                   {"entity_id": "b", "role": "attendee"}, {"entity_id": "c", "role": "organizer"},
                                   {"entity_id": 42, "role": "attendee"}],
                 "commitments": [{"owner_entity_id": "a", "counterparty_entity_id": "a"},
                                 {"owner_entity_id": "a", "counterparty_entity_id": "b"}],
                 "relations": [{"from_entity_id": "a", "to_entity_id": "b", "kind": "knows", "note": "met at launch", "quote": "ship it"},
                               {"from_entity_id": "a", "to_entity_id": "b", "kind": "knows", "quote": "ship it"},
                               {"from_entity_id": "", "to_entity_id": "b"}]})"}),
      ctx, sink); }));
  // One row from the participation, one from the commitments and two from the relations. The
  // repeated "a", the organizer "c" and the number 42 leave the single pair of a and b. The
  // commitment of "a" to itself gives no row, and the last relation is dropped for its empty
  // source before its missing kind could fail the file.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].source, "participation");
  // With an empty title the label is made from the id: underscores become blanks and each word
  // gets a capital.
  EXPECT_EQ(rows[0].label, EdgeValue::text("Team Sync Weekly"));
  EXPECT_EQ(rows[0].anchor, "team_sync_weekly");
  EXPECT_EQ(rows[0].ts, EdgeValue::integer(0));
  EXPECT_EQ(rows[1].source, "commitment");
  EXPECT_EQ(rows[1].label, EdgeValue::text(""));
  // Note and quote are joined by an em dash, written here as its UTF-8 bytes, with the quote in
  // quotation marks. The next row has a quote alone and so no dash.
  EXPECT_EQ(rows[2].label, EdgeValue::text("met at launch \xe2\x80\x94 \"ship it\""));
  EXPECT_EQ(rows[3].label, EdgeValue::text("\"ship it\""));

  const auto untitled = value_or_fail(kept([&](RowSink& sink) { return activity::activity_rows(
      lines({R"({"participation": [{"entity_id": "a", "role": "attendee"}, {"entity_id": "b", "role": "attendee"}]})"}),
      ctx, sink); }));
  // With neither title nor id there is nothing to make a label from, so a fixed text stands in.
  EXPECT_EQ(untitled.at(0).label, EdgeValue::text("untitled activity"));
  EXPECT_EQ(error_text(kept([&](RowSink& sink) { return activity::activity_rows(
                lines({R"({"relations": [{"from_entity_id": "a", "to_entity_id": "b"}]})"}), ctx, sink); })),
            "edge kind for activity relation must be a string, got missing");
  // The line has no lists, so it could give no row, yet its created_at, beyond what 64 bits hold,
  // still fails the call.
  EXPECT_EQ(error_text(kept([&](RowSink& sink) {
              return activity::activity_rows(lines({R"({"created_at": 99999999999999999999})"}), ctx, sink);
            })),
            "edge integer field created_at is outside i64 range");
}

TEST_F(EdgeExtractors, DocumentPartiesInIdOrder) {
  journal_.write("entities/b-1/entity.json", R"({"name": "Bo"})");
  journal_.write("entities/a-1/entity.json", R"({"name": "Al"})");
  auto ctx = context("20240101/default/120000_300/talents/documents.json", "20240101");
  const auto rows = value_or_fail(kept([&](RowSink& sink) { return document::document_rows(
      Json::parse(R"({"parties": [{"name": "Bo"}, {"name": "Al"}, {"name": "Al"}, 3]})"), ctx, resolver_, sink); }));
  // The two entries for "Al" are one party and the 3 is ignored, which leaves one pair. Its source
  // is "a-1" because ids decide the order, though "Bo" is listed first.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].src, "a-1");
  EXPECT_EQ(rows[0].src_name, EdgeValue::text("Al"));
  EXPECT_EQ(rows[0].dst_name, EdgeValue::text("Bo"));
  // Noon of 2024-01-01 UTC, from the segment 120000_300 in the path.
  EXPECT_EQ(rows[0].ts, EdgeValue::integer(1704110400000));
  auto bare = context("x", "");
  EXPECT_TRUE(value_or_fail(kept([&](RowSink& sink) {
                return document::document_rows(Json::parse("{}"), bare, resolver_, sink);
              })).empty());
  // The path is checked even when the party list is empty: the directory above the file, "c", is
  // no segment key.
  auto odd_segment = context("a/b/c/documents.json", "2024");
  EXPECT_EQ(error_text(kept([&](RowSink& sink) {
              return document::document_rows(Json::parse(R"({"parties": []})"), odd_segment, resolver_, sink);
            })),
            "Invalid segment key: \"c\"");
}

TEST_F(EdgeExtractors, FileExtraction) {
  // A file under a segment directory whose name does not parse is not even opened.
  KeptEdges kept;
  // The path given does not exist, so an attempt to open it would show. Hour 25 makes the segment
  // name invalid, which is reported in a successful result and not as an error.
  auto invalid = value_or_fail(extract_file_edges(journal_.path(), "20240101/default/250000_300/screen.jsonl",
                                                  journal_ / "missing", resolver_, kept));
  EXPECT_EQ(invalid.invalid_segment, "250000_300");
  EXPECT_EQ(invalid.edges, 0u);

  // One bad line fails the whole file.
  const std::string path = journal_.write("facets/w/events/20240101.jsonl",
                                          "{\"title\": \"a\", \"participants\": [\"Ann Lee\", \"Bob Stone\"]}\n"
                                          "{\"title\": [1], \"participants\": []}\n");
  // The first line is good and would give an edge, but the second fails the file. The check at the
  // end of the test shows that nothing of the first was written, so a file's edges reach the
  // writer after all its lines have passed.
  EXPECT_EQ(error_text(extract_file_edges(journal_.path(), "facets/w/events/20240101.jsonl", path, resolver_, kept)),
            "cannot reproduce Python str() for title value of type array");
  // The same content under a relative path that belongs to no edge source gives no edges and no
  // error, so the relative path and not the content chooses the extractor.
  EXPECT_EQ(value_or_fail(extract_file_edges(journal_.path(), "notes/x.jsonl", path, resolver_, kept)).edges, 0u);
  EXPECT_TRUE(kept.edges.empty());
}

}  // namespace
}  // namespace tarnwick_core_indexer::edges
