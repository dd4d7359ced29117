// The edge phase and the entity-search refresh end to end: the real binary on a fixture
// journal with entities in two facets and one file of every edge source, rows checked with
// SQLite. The machine zone is pinned with TZ; the journal's own zone is New York.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "indexer_fixture.h"

namespace {

using tarnwick_test::execute_sql;
using tarnwick_test::ProcessResult;
using tarnwick_test::query_rows;
using tarnwick_test::Rows;

// Compared with the whole of standard output, so the closing newline and the UTF-8 bytes of the
// dash count too.
constexpr const char* kHint =
    "Zero edges indexed: edges are talent-derived, and the --rescan-full edge phase remains modification-time "
    "incremental \xe2\x80\x94 run journal indexer --rebuild-edges to force full edge re-extraction.\n";

// Relative to chronicle/, the form in which edge rows store segment paths. As an anchor it appears
// without a file name.
constexpr const char* kSegment = "20240115/default/120000_300";
// 2024-01-15 12:00 in New York (UTC−5).
constexpr const char* kSegmentStart = "1705338000000";

// Results arrive as strings, so typeof is what tells an integer ts from text and an empty label
// from NULL. The trailing space lets a WHERE clause be appended directly.
constexpr const char* kEdgeColumns =
    "SELECT src, dst, kind, directed, src_name, dst_name, day, facet, source, path, anchor, label, ts, weight, "
    "typeof(ts), typeof(label) FROM edges ";

// Gives each test a fresh fixture journal and helpers that run the binary as a separate process
// and read its database afterwards. SetUp writes only source files, so the first indexer run in a
// test always starts without an index.
class EdgesCommand : public tarnwick_test::IndexerJournalTest {
 protected:
  void SetUp() override { write_fixture(); }

  // The machine zone is pinned: event edges and entity days follow it.
  ProcessResult indexer(std::vector<std::string> args, std::string tz = "UTC") {
    // The base class name is needed because this overload hides the inherited one.
    return IndexerJournalTest::indexer(std::move(args), {{"TZ", std::move(tz)}});
  }

  // Sorting by path and then rowid keeps the insertion order within a file, so expected rows must
  // follow the order in which edges are written.
  Rows edges(const std::string& where = "") const {
    return query_rows(database(), kEdgeColumns + where + " ORDER BY path, rowid");
  }
  Rows edge_files() const { return query_rows(database(), "SELECT path, mtime FROM edge_files ORDER BY path"); }
  // The idx column tells apart the rows of one entity, which has a row for each facet it is
  // attached to.
  Rows entity_rows() const {
    return query_rows(database(), "SELECT content, path, day, facet, agent, stream, idx, time_bucket FROM chunks "
                                  "WHERE path LIKE 'entity_search:%' ORDER BY path, idx");
  }
  Rows markers() const {
    return query_rows(database(), "SELECT path, mtime FROM files WHERE path LIKE 'entity_search:%' ORDER BY path");
  }

  // Logs every row written to the bookkeeping tables from now on.
  void log_writes() const {
    // Call this once per test and after a first scan: the tables must already exist, and a second
    // call would fail on the existing write_log. The triggers live in the database file, so they
    // also record writes made by the indexer process.
    std::string sql = "CREATE TABLE write_log(tbl TEXT, op TEXT);";
    for (const char* table : {"edges", "edge_files", "files"}) {
      for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
        // SQLite offers only OLD in a DELETE trigger and only NEW in an INSERT trigger. A row
        // displaced by INSERT OR REPLACE fires no DELETE trigger unless recursive triggers are on,
        // so such a rewrite is logged as an INSERT alone.
        const std::string row = std::string(op) == "DELETE" ? "OLD" : "NEW";
        // Every open of the index rewrites the schema marker; it is no write of the scan's.
        sql += std::string("CREATE TRIGGER log_") + table + "_" + op + " AFTER " + op + " ON " + table +
               " WHEN " + row + ".path != 'edges:__schema__' BEGIN INSERT INTO write_log VALUES ('" + table + "', '" +
               op + "'); END;";
      }
    }
    execute_sql(database(), sql);
  }
  Rows logged_writes() const { return query_rows(database(), "SELECT tbl, op FROM write_log ORDER BY rowid"); }
  void clear_log() const { execute_sql(database(), "DELETE FROM write_log"); }

  // Files written without an explicit time carry modification time 1700000000, the value the
  // expected edge_files rows and the newest-time marker repeat. Changing one record here usually
  // means changing kFixtureEdges, kFixtureEdgeFiles or kFixtureEntityRows as well.
  void write_fixture() {
    write("config/journal.json", R"({"identity": {"timezone": "America/New_York"}})");
    // The alias appears in the search text and is also what links the spoken "Annie" to ann_lee.
    // The time is 10:00 UTC on 2024-01-15.
    write("entities/ann_lee/entity.json",
          R"({"name": "Ann Lee", "type": "Person", "aka": ["Annie"], "updated_at": 1705312800000})");
    // No date at all, so Bob's Home row is expected with an empty day.
    write("entities/bob_stone/entity.json", R"({"name": "Bob Stone", "type": "Person"})");
    // The missing type becomes Unknown, and the time is accepted although it is a string padded
    // with spaces, giving day 20240115.
    write("entities/cara_diaz/entity.json", R"({"name": "Cara Diaz", "created_at": " 1705312800000 "})");
    // A blocked entity gets no search row but its file still counts towards the marker's 9.
    write("entities/zed_block/entity.json", R"({"name": "Zed Block", "blocked": true})");
    write("facets/Home/entities/ann_lee/entity.json", R"({"attached_at": 1705312800000})");
    write("facets/Home/entities/bob_stone/entity.json", "{}");
    // Detached, so Cara gets no home row. With no other facet she falls back to one row with an
    // empty facet.
    write("facets/Home/entities/cara_diaz/entity.json", R"({"detached": true})");
    // last_seen decides the day, 20240110, ahead of both updated_at values; the 1 here would fall
    // in 1970. The number 7 is dropped from the tags, leaving "design, ux".
    write("facets/work/entities/ann_lee/entity.json",
          R"({"description": "Designer", "tags": ["design", 7, "ux"], "last_seen": "20240110", "updated_at": 1})");
    write("facets/work/entities/bob_stone/entity.json", R"({"updated_at": 1705312800000})");

    // One record feeds three sources. The commitment is directed and stays bob_stone to ann_lee.
    // The relation is undirected, so its ends are put in id order and the names move with them:
    // "from Bob to Ann" is stored as Ann, Bob.
    write("facets/work/activities/20240115.jsonl",
          R"({"id": "sync_1", "title": "Weekly sync", "created_at": 1705312800000, )"
          R"("participation": [{"entity_id": "ann_lee", "role": "attendee"}, {"entity_id": "bob_stone", "role": "attendee"}], )"
          R"("commitments": [{"owner_entity_id": "bob_stone", "counterparty_entity_id": "ann_lee", "action": "send deck"}], )"
          R"("relations": [{"from_entity_id": "bob_stone", "to_entity_id": "ann_lee", "kind": "works-with", )"
          R"("from": "Bob", "to": "Ann", "note": "met at launch", "quote": "ship it"}]})"
          "\n");
    // The first line takes its day from source_day, and observed_at supplies both ts and anchor,
    // 42. The second has an empty target and must yield no edge.
    write("facets/work/entities/ann_lee/observations.jsonl",
          R"({"relation": {"target_entity_id": "bob_stone", "kind": "knows", "target_name": "Bob", "note": "colleague"}, )"
          R"("observed_at": 42, "source_day": "20240114"})"
          "\n"
          R"({"relation": {"target_entity_id": "", "kind": "knows"}})"
          "\n");
    // The two lists share only 130000_300, so there is one co-present edge anchored there. Bob's
    // padded name must still match.
    write("facets/work/entities/20240115.jsonl",
          R"({"name": "Ann Lee", "segments": ["120000_300", "130000_300"]})"
          "\n"
          R"({"name": " Bob Stone ", "segments": ["130000_300", "140000_300"]})"
          "\n");
    // Ann is listed twice in different spellings and Nobody matches no entity, so four
    // participants leave a single pair. The title is stored trimmed.
    write("facets/Home/events/20240115.jsonl",
          R"({"title": " Dinner ", "start": "09:30", "participants": ["Ann Lee", " ann lee ", "Bob Stone", "Nobody"]})"
          "\n");
    const std::string segment = std::string("chronicle/") + kSegment;
    // The second frame repeats Ann's "hi" with its timestamp written as 1700000000.0, which counts
    // as the same message. That leaves "hi", "yo" and "again", hence weight 3. Three calendar
    // guests give three pairs, whose day comes from the event's start, 20240305, while ts remains
    // the segment's start.
    write(segment + "/screen.jsonl",
          R"({"content": {"messaging": {"view": "conversation", "app": "Signal", "thread": "Launch", "messages": [)"
          R"({"timestamp": 1700000000, "sender": "Ann Lee", "text": "hi"}, {"timestamp": 1700000001, "sender": "Bob Stone", "text": "yo"}]}, )"
          R"("calendar": {"app": "Cal", "events": [{"title": "Planning", "start": "2024-03-05T10:00:00", "guests": ["Ann Lee", "Bob Stone", "Cara Diaz"]}]}}})"
          "\n"
          R"({"content": {"messaging": {"view": "conversation", "app": "Signal", "thread": "Launch", "messages": [)"
          R"({"timestamp": 1700000000.0, "sender": "Ann Lee", "text": "hi"}, {"timestamp": 1700000002, "sender": "Ann Lee", "text": "again"}]}}})"
          "\n");
    // Bob comes first here, but the stored pair is in id order. Nobody has no entity and is
    // dropped.
    write(segment + "/talents/documents.json",
          R"({"parties": [{"name": "Bob Stone"}, {"name": "Ann Lee"}, {"name": "Nobody"}]})");
    // The ids number the text lines of audio.jsonl after its header line: Ann speaks sentence 1,
    // Bob 2 and 3. Bob's two sentences still make one spoke-with edge of weight 1.
    write(segment + "/talents/speaker_labels.json",
          R"({"labels": [{"speaker": "ann_lee", "sentence_id": 1}, {"speaker": "bob_stone", "sentence_id": 2}, )"
          R"({"speaker": "bob_stone", "sentence_id": 3}]})");
    // Sentence 1 is Ann naming Bob. Sentences 2 and 3 are Bob saying "Annie", so that mention has
    // weight 2, and Cara is matched despite the lower case. The resulting edges are stored under
    // the path of speaker_labels.json.
    write(segment + "/audio.jsonl",
          "{\"raw\": \"audio.flac\"}\n{\"text\": \"Hello Bob Stone\"}\n{\"text\": \"Hi Annie, and cara diaz too\"}\n"
          "{\"text\": \"Annie again\"}\n");
    // An ordinary talent file whose agent happens to be "entity".
    write("chronicle/20240115/talents/entity.jsonl", "{\"note\": \"Ann was here\"}\n");
  }

};

// Fields follow kEdgeColumns and rows follow the order of edges(). In undirected rows the smaller
// id is always src; directed rows keep their own direction.
const Rows kFixtureEdges = {
    {"ann_lee", "bob_stone", "messaged-with", "0", "NULL", "NULL", "20240115", "", "messaging",
     "20240115/default/120000_300/screen.jsonl", kSegment, "Launch", kSegmentStart, "3", "integer", "text"},
    {"ann_lee", "bob_stone", "scheduled-with", "0", "NULL", "NULL", "20240305", "", "calendar",
     "20240115/default/120000_300/screen.jsonl", kSegment, "Planning", kSegmentStart, "1", "integer", "text"},
    {"ann_lee", "cara_diaz", "scheduled-with", "0", "NULL", "NULL", "20240305", "", "calendar",
     "20240115/default/120000_300/screen.jsonl", kSegment, "Planning", kSegmentStart, "1", "integer", "text"},
    {"bob_stone", "cara_diaz", "scheduled-with", "0", "NULL", "NULL", "20240305", "", "calendar",
     "20240115/default/120000_300/screen.jsonl", kSegment, "Planning", kSegmentStart, "1", "integer", "text"},
    {"ann_lee", "bob_stone", "party-of", "0", "Ann Lee", "Bob Stone", "20240115", "", "document",
     "20240115/default/120000_300/talents/documents.json", kSegment, "", kSegmentStart, "1", "integer", "text"},
    {"ann_lee", "bob_stone", "spoke-with", "0", "NULL", "NULL", "20240115", "", "speaker",
     "20240115/default/120000_300/talents/speaker_labels.json", kSegment, "", kSegmentStart, "1", "integer", "text"},
    {"ann_lee", "bob_stone", "mentioned", "1", "NULL", "Bob Stone", "20240115", "", "mention",
     "20240115/default/120000_300/talents/speaker_labels.json", kSegment, "Bob Stone", kSegmentStart, "1", "integer",
     "text"},
    {"bob_stone", "ann_lee", "mentioned", "1", "NULL", "Ann Lee", "20240115", "", "mention",
     "20240115/default/120000_300/talents/speaker_labels.json", kSegment, "Annie", kSegmentStart, "2", "integer",
     "text"},
    {"bob_stone", "cara_diaz", "mentioned", "1", "NULL", "Cara Diaz", "20240115", "", "mention",
     "20240115/default/120000_300/talents/speaker_labels.json", kSegment, "Cara Diaz", kSegmentStart, "1", "integer",
     "text"},
    // Events use the machine's zone (UTC here): 2024-01-15 00:00 + 9 h 30.
    {"ann_lee", "bob_stone", "attended-with", "0", "Ann Lee", "Bob Stone", "20240115", "home", "event-legacy",
     "facets/Home/events/20240115.jsonl", "", "Dinner", "1705311000000", "1", "integer", "text"},
    {"ann_lee", "bob_stone", "attended-with", "0", "NULL", "NULL", "20240115", "work", "participation",
     "facets/work/activities/20240115.jsonl", "sync_1", "Weekly sync", "1705312800000", "1", "integer", "text"},
    {"bob_stone", "ann_lee", "committed-to", "1", "NULL", "NULL", "20240115", "work", "commitment",
     "facets/work/activities/20240115.jsonl", "sync_1", "send deck", "1705312800000", "1", "integer", "text"},
    {"ann_lee", "bob_stone", "works-with", "0", "Ann", "Bob", "20240115", "work", "relation",
     "facets/work/activities/20240115.jsonl", "sync_1", "met at launch \xe2\x80\x94 \"ship it\"", "1705312800000", "1",
     "integer", "text"},
    {"ann_lee", "bob_stone", "co-present", "0", "Ann Lee", "Bob Stone", "20240115", "work", "co-presence",
     "facets/work/entities/20240115.jsonl", "130000_300", "", "0", "1", "integer", "text"},
    {"ann_lee", "bob_stone", "knows", "0", "NULL", "Bob", "20240114", "work", "observation",
     "facets/work/entities/ann_lee/observations.jsonl", "42", "colleague", "42", "1", "integer", "text"},
};

// Seven source files and the schema marker. audio.jsonl is absent: it is read only on behalf of
// speaker_labels.json and has no entry of its own.
const Rows kFixtureEdgeFiles = {
    {"20240115/default/120000_300/screen.jsonl", "1700000000"},
    {"20240115/default/120000_300/talents/documents.json", "1700000000"},
    {"20240115/default/120000_300/talents/speaker_labels.json", "1700000000"},
    {"edges:__schema__", "1"},
    {"facets/Home/events/20240115.jsonl", "1700000000"},
    {"facets/work/activities/20240115.jsonl", "1700000000"},
    {"facets/work/entities/20240115.jsonl", "1700000000"},
    {"facets/work/entities/ann_lee/observations.jsonl", "1700000000"},
};

// Ann and Bob have one row per facet, with the facet name in lower case and idx counting from 0.
// Work details such as the description and tags stay out of the home row.
const Rows kFixtureEntityRows = {
    {"Ann Lee (Person)\nAlso known as: Annie", "entity_search:ann_lee", "20240115", "home", "entity", "", "0", ""},
    {"Ann Lee (Person)\nAlso known as: Annie\nDesigner\nTags: design, ux", "entity_search:ann_lee", "20240110", "work",
     "entity", "", "1", ""},
    {"Bob Stone (Person)", "entity_search:bob_stone", "", "home", "entity", "", "0", ""},
    {"Bob Stone (Person)", "entity_search:bob_stone", "20240115", "work", "entity", "", "1", ""},
    {"Cara Diaz (Unknown)", "entity_search:cara_diaz", "20240115", "", "entity", "", "0", ""},
};

TEST_F(EdgesCommand, FullScanExtractsEveryEdgeSource) {
  // No index exists yet, so every edge file counts as new.
  const ProcessResult run = indexer({"--rescan-full"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");  // edges were indexed: no hint
  EXPECT_EQ(edges(), kFixtureEdges);
  EXPECT_EQ(edge_files(), kFixtureEdgeFiles);
  EXPECT_EQ(entity_rows(), kFixtureEntityRows);
  // Nine entity files: four journal records (one blocked) and five facet records (one detached).
  EXPECT_EQ(markers(), (Rows{{"entity_search:__count__", "9"}, {"entity_search:__mtime__", "1700000000"}}));
  // The talent file whose agent is "entity" keeps its chunks.
  EXPECT_EQ(query_rows(database(), "SELECT agent FROM chunks WHERE path='20240115/talents/entity.jsonl'"),
            (Rows{{"entity"}}));
}

TEST_F(EdgesCommand, UnchangedJournalWritesNothing) {
  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  // Installed after the first scan, so only the writes of later runs are logged.
  log_writes();
  const ProcessResult again = indexer({"--rescan"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(logged_writes(), Rows{});

  // A full scan finds no changed edge file, so it prints the hint, and rewrites the entity rows.
  const ProcessResult full = indexer({"--rescan-full"});
  EXPECT_EQ(full.exit_code, 0);
  EXPECT_EQ(full.out, kHint);
  // These are the two entity_search markers, count and newest time. SQLite allows no triggers on
  // virtual tables, so rewritten chunks rows cannot appear in the log and are compared through
  // entity_rows() below.
  EXPECT_EQ(logged_writes(), (Rows{{"files", "INSERT"}, {"files", "INSERT"}}));
  EXPECT_EQ(edges(), kFixtureEdges);
  EXPECT_EQ(entity_rows(), kFixtureEntityRows);
  EXPECT_EQ(query_rows(database(), "SELECT agent FROM chunks WHERE path='20240115/talents/entity.jsonl'"),
            (Rows{{"entity"}}));
}

TEST_F(EdgesCommand, ChangedAndDeletedEdgeFiles) {
  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  // The later modification time is what marks the file as changed for an incremental scan. A
  // decision without an action gives an empty label, and created_at 5 becomes ts 5.
  write("facets/work/activities/20240115.jsonl",
        R"({"id": "sync_2", "created_at": 5, "decisions": [{"owner_entity_id": "ann_lee", "counterparty_entity_id": "bob_stone"}]})"
        "\n",
        1700000100);
  // The file is removed after it was indexed, so the scan has to notice its absence and delete its
  // rows.
  ASSERT_EQ(::unlink((journal() + "/facets/Home/events/20240115.jsonl").c_str()), 0);
  log_writes();
  const ProcessResult run = indexer({"--rescan"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");

  Rows expected;
  for (const auto& row : kFixtureEdges) {
    // Index 9 is the path column. Three activity rows and one event row drop out, leaving 11 of
    // 15.
    if (row[9] != "facets/work/activities/20240115.jsonl" && row[9] != "facets/Home/events/20240115.jsonl") {
      expected.push_back(row);
    }
  }
  // The replacement's row sorts after the screen rows (by path) and before the co-presence row.
  expected.insert(expected.begin() + 9,
                  {"ann_lee", "bob_stone", "decided-with", "0", "NULL", "NULL", "20240115", "work", "decision",
                   "facets/work/activities/20240115.jsonl", "sync_2", "", "5", "1", "integer", "text"});
  EXPECT_EQ(edges(), expected);
  Rows files = kFixtureEdgeFiles;
  std::erase(files, std::vector<std::string>{"facets/Home/events/20240115.jsonl", "1700000000"});
  std::ranges::replace(files, std::vector<std::string>{"facets/work/activities/20240115.jsonl", "1700000000"},
                       std::vector<std::string>{"facets/work/activities/20240115.jsonl", "1700000100"});
  EXPECT_EQ(edge_files(), files);
  // Only the two files' rows were touched (both are indexed for their chunks too).
  const Rows writes = query_rows(database(), "SELECT tbl, op, count(*) FROM write_log GROUP BY tbl, op ORDER BY tbl, op");
  // Four edges go, three from the old activity file and one from the event file, and one decision
  // edge comes in. Both files lose their edge_files row and only the changed one gets a new one. A
  // needless entity refresh would show as two more inserts into files.
  EXPECT_EQ(writes, (Rows{{"edge_files", "DELETE", "2"}, {"edge_files", "INSERT", "1"}, {"edges", "DELETE", "4"},
                          {"edges", "INSERT", "1"}, {"files", "DELETE", "1"}, {"files", "INSERT", "1"}}));
}

TEST_F(EdgesCommand, InvalidSegmentKeyAndUnreadableFile) {
  // The key would start at hour 25, which is no time of day.
  write("chronicle/20240116/default/250000_300/screen.jsonl", "{}\n");
  // Bytes that are not UTF-8 cannot be read as text, whatever the privileges of the test.
  const std::string unreadable = write("facets/work/events/20240116.jsonl", "{\"title\": \"\xff\"}\n");

  const ProcessResult run = indexer({"--rescan-full"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  // Each warning is searched for separately, so the test does not depend on their order.
  EXPECT_NE(run.err.find("warning: Skipping edge extraction for 20240116/default/250000_300/screen.jsonl: invalid "
                         "segment key 250000_300\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("warning: Skipping edge extraction for facets/work/events/20240116.jsonl: edge source read "
                         "failed for " +
                         unreadable + ": stream did not contain valid UTF-8\n"),
            std::string::npos)
      << run.err;
  // The invalid segment is accepted as current; the unreadable file is tried again next time.
  EXPECT_EQ(query_rows(database(), "SELECT path FROM edge_files WHERE path LIKE '%20240116%' ORDER BY path"),
            (Rows{{"20240116/default/250000_300/screen.jsonl"}}));
  EXPECT_EQ(edges(), kFixtureEdges);

  // A rebuild with the unreadable file changes nothing and fails.
  execute_sql(database(), "DELETE FROM edges WHERE source='observation'");
  // With the observation edge deleted, the table no longer equals the fixture. Finding this same
  // gap after the failed rebuild proves that nothing was partly replaced.
  const Rows before_edges = edges();
  const Rows before_files = edge_files();
  const ProcessResult rebuild = indexer({"--rebuild-edges", "--rescan"});
  // A file that cannot be read fails the rebuild, whereas the plain scan above only warned and
  // returned 0.
  EXPECT_EQ(rebuild.exit_code, 75);
  EXPECT_EQ(rebuild.out, "");
  EXPECT_NE(rebuild.err.find("warning: Skipping edge extraction for facets/work/events/20240116.jsonl"),
            std::string::npos);
  EXPECT_EQ(edges(), before_edges);
  EXPECT_EQ(edge_files(), before_files);

  // Readable again, the rebuild restores every edge.
  write("facets/work/events/20240116.jsonl", "{}\n");
  // The event is now an empty object and adds no edge. The deleted observation edge returns
  // although its file is unchanged, so a rebuild does not rely on stored modification times. The
  // bad segment key is reported again but does not fail the run.
  const ProcessResult fixed = indexer({"--rebuild-edges"});
  EXPECT_EQ(fixed.exit_code, 0);
  EXPECT_EQ(fixed.err,
            "warning: Skipping edge extraction for 20240116/default/250000_300/screen.jsonl: invalid segment key "
            "250000_300\n");
  EXPECT_EQ(edges(), kFixtureEdges);
}

// The runs build on each other: the first must find no index, and the later ones need the edges it
// stored.
TEST_F(EdgesCommand, ZeroEdgesHint) {
  // Edges indexed: no hint.
  EXPECT_EQ(indexer({"--rescan", "--rescan-full"}).out, "");
  // Nothing changed: the full scan gives the hint, the incremental one never does.
  EXPECT_EQ(indexer({"--rescan"}).out, "");
  // With both flags the run counts as a full scan, so the hint appears.
  EXPECT_EQ(indexer({"--rescan", "--rescan-full"}).out, kHint);
  // Not with a reset or a rebuild in the same run.
  EXPECT_EQ(indexer({"--rebuild-edges", "--rescan-full"}).out, "");
  EXPECT_EQ(indexer({"--rescan-full", "--reset"}).out, "");
}

TEST_F(EdgesCommand, RescanFileOfAnEdgeSource) {
  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  // A float title is refused even though the empty participant list could give no edge.
  write("facets/Home/events/20240115.jsonl", R"({"title": 2.5, "participants": []})" "\n", 1700000200);
  const ProcessResult failed = indexer({"--rescan-file", "facets/Home/events/20240115.jsonl"});
  EXPECT_EQ(failed.exit_code, 75);
  EXPECT_EQ(failed.err,
            "indexer rescan-file failed: Skipping edge extraction for facets/Home/events/20240115.jsonl: cannot "
            "reproduce Python str() for title value of type float\n");
  // The failed rescan must leave the earlier Dinner edge in place.
  EXPECT_EQ(edges(), kFixtureEdges);

  write("facets/Home/events/20240115.jsonl", R"({"title": "Lunch", "participants": ["Ann Lee", "Bob Stone"]})" "\n",
        1700000300);
  // The file is named by absolute path here and by relative path above. Both must lead to the same
  // relative path in the rows.
  const ProcessResult rescanned = indexer({"--rescan-file", journal() + "/facets/Home/events/20240115.jsonl"});
  EXPECT_EQ(rescanned.exit_code, 0);
  EXPECT_EQ(rescanned.err, "");
  // Without a start the event counts from midnight: 1705276800000 is 2024-01-15 00:00 UTC, the
  // pinned machine zone.
  EXPECT_EQ(edges("WHERE source='event-legacy'"),
            (Rows{{"ann_lee", "bob_stone", "attended-with", "0", "Ann Lee", "Bob Stone", "20240115", "home",
                   "event-legacy", "facets/Home/events/20240115.jsonl", "", "Lunch", "1705276800000", "1", "integer",
                   "text"}}));
  EXPECT_EQ(query_rows(database(), "SELECT mtime FROM edge_files WHERE path='facets/Home/events/20240115.jsonl'"),
            (Rows{{"1700000300"}}));
}

TEST_F(EdgesCommand, MachineZoneDecidesEventTimesAndEntityDays) {
  write("entities/cara_diaz/entity.json", R"({"name": "Cara Diaz", "created_at": 1705280400000})");
  // Midnight there is 1705305600 s, and 9 h 30 adds 34200 s, giving 1705339800. That is 8 hours
  // later than the 1705311000 expected under UTC.
  ASSERT_EQ(indexer({"--rescan-full"}, "America/Los_Angeles").exit_code, 0);
  // 2024-01-15 00:00 in Los Angeles is 08:00 UTC; the segment start stays in the journal's zone.
  EXPECT_EQ(query_rows(database(), "SELECT ts FROM edges WHERE source='event-legacy'"), (Rows{{"1705339800000"}}));
  EXPECT_EQ(query_rows(database(), "SELECT DISTINCT ts FROM edges WHERE source='speaker'"), (Rows{{kSegmentStart}}));
  // 01:00 UTC on the 15th is still the 14th in Los Angeles.
  EXPECT_EQ(query_rows(database(), "SELECT day FROM chunks WHERE path='entity_search:cara_diaz'"),
            (Rows{{"20240114"}}));
}

TEST_F(EdgesCommand, EntityRowsComeBackWhenDeleted) {
  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  // The markers in files are left alone and still match the entity files, so the scan must notice
  // the missing rows themselves.
  execute_sql(database(), "DELETE FROM chunks WHERE path LIKE 'entity_search:%'");
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  EXPECT_EQ(entity_rows(), kFixtureEntityRows);
  // A stored newest time with a fraction is compared truncated: no rebuild.
  execute_sql(database(), "UPDATE files SET mtime=1700000000.75 WHERE path='entity_search:__mtime__'");
  // Logging starts after the manual UPDATE, which would otherwise be recorded as a write.
  log_writes();
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  EXPECT_EQ(logged_writes(), Rows{});
}

TEST_F(EdgesCommand, FullScanClearsLeftoverEntityRowsOnly) {
  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  // Three kinds of leftover: a row under an entity record's own path, a row with agent "entity"
  // whose file does not exist, and an entity_search row for an unknown entity.
  execute_sql(database(),
              "INSERT INTO chunks(content, path, agent) VALUES ('old', 'entities/ann_lee/entity.json', 'person'), "
              "('old', 'gone/file.md', 'entity'), ('old', 'entity_search:nobody', 'x')");
  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  EXPECT_EQ(query_rows(database(), "SELECT count(*) FROM chunks WHERE content='old'"), (Rows{{"0"}}));
  EXPECT_EQ(entity_rows(), kFixtureEntityRows);
  // This row shares its agent with the second leftover, but its file exists, so the cleanup must
  // not cost it its chunks.
  EXPECT_EQ(query_rows(database(), "SELECT agent FROM chunks WHERE path='20240115/talents/entity.jsonl'"),
            (Rows{{"entity"}}));
}

// The senders of one conversation and the guests of one event seen on screen: a thousand of
// each would give half a million rows a list; each list stops at its bound with one warning
// naming the file, and the run ends well.
using ScreenPairLists = tarnwick_test::IndexerJournalTest;

// 1000 names make 1000 × 999 / 2 = 499500 pairs. With 250000 rows kept, 249500 are left out, the
// figure both warnings must give.
TEST_F(ScreenPairLists, StopAtTheBoundEndToEnd) {
  write("config/journal.json", R"({"identity": {"timezone": "UTC"}})");
  std::string guests;
  std::string messages;
  for (int i = 0; i < 1000; ++i) {
    char id[16];
    // Four digits with leading zeros make text order equal number order, so min and max in the
    // final query pick guest 0 and guest 999.
    std::snprintf(id, sizeof id, "%04d", i);
    // Every name needs an entity record, because names without one produce no edges.
    write(std::string("entities/guest_") + id + "/entity.json", std::string(R"({"name": "Guest )") + id + R"("})");
    guests += std::string(i == 0 ? "" : ", ") + "\"Guest " + id + "\"";
    messages += std::string(i == 0 ? "" : ", ") + R"({"sender": "Guest )" + id + R"(", "text": "hello"})";
  }
  const std::string rel = "20240601/default/120000_300/screen.jsonl";
  write("chronicle/" + rel,
        R"({"content": {"calendar": {"app": "C", "events": [{"title": "All hands", "guests": [)" + guests + "]}]}}}\n" +
            R"({"content": {"messaging": {"view": "conversation", "app": "S", "thread": "T", "messages": [)" +
            messages + "]}}}\n");

  // Built by hand instead of through the fixture's indexer() so that a longer time limit can be
  // set.
  tarnwick_test::ProcessSpec launch;
  launch.args = {"indexer", "--journal", journal(), "--rescan-full"};
  launch.env["TZ"] = "UTC";
  launch.time_limit = std::chrono::minutes(15);  // a bound on a hang only
  const ProcessResult run = tarnwick_test::run_tarnwick(std::move(launch));
  EXPECT_EQ(run.exit_code, 0);
  // The whole of standard error is compared, so a third warning or one per dropped pair would
  // fail. The messaging warning comes first although the calendar line precedes it in the file.
  EXPECT_EQ(run.err, "warning: messaged-with edges of " + rel +
                         " stop at 250000 rows for one list of 1000 names: 249500 of its 499500 pairs were left out\n"
                         "warning: scheduled-with edges of " + rel +
                         " stop at 250000 rows for one list of 1000 names: 249500 of its 499500 pairs were left out\n");
  // Each kind must hold exactly its bound: the limit applies per list, and filling one does not
  // use up the other.
  EXPECT_EQ(query_rows(database(), "SELECT kind, count(*), min(src), max(dst) FROM edges GROUP BY kind ORDER BY kind"),
            (Rows{{"messaged-with", "250000", "guest_0000", "guest_0999"},
                  {"scheduled-with", "250000", "guest_0000", "guest_0999"}}));
}

}  // namespace
