// A full scan of a journal holding one file of every index family, run through the real binary:
// every file gives its chunk rows with the day, facet, agent, stream, position and time of day
// that its path and renderer give.
#include <gtest/gtest.h>

#include <string>

#include "index_rows.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using tarnwick_test::query_rows;
using tarnwick_test::Rows;
using tarnwick_test::TempDir;

constexpr const char* kSegment = "journal/chronicle/20250301/default/143022_300/";
constexpr const char* kDay = "journal/chronicle/20250301/";

void write_every_family(const TempDir& dir) {
  dir.write(std::string(kDay) + "talents/flow.md", "# Flow\n\nDeep work all morning.\n");
  dir.write("journal/facets/Work/events/20250301.jsonl",
            "{\"title\":\"Standup\",\"type\":\"meeting\",\"start\":\"09:00\"}\n{\"type\":\"no title\"}\n");
  dir.write("journal/facets/Work/activities/20250301.jsonl",
            "{\"activity\":\"deep_work\",\"segments\":[\"143022_300\"]}\n");
  dir.write("journal/config/actions/20250301.jsonl", "{\"action\":\"create_note\",\"actor\":\"tarn\"}\n");
  dir.write(std::string(kDay) + "import.obsidian/imported.jsonl",
            "{\"import\":{\"source\":\"Obsidian\"}}\n{\"type\":\"note\",\"title\":\"Garden\",\"content\":\"Plant "
            "tomatoes\"}\n");
  dir.write(std::string(kDay) + "import.chatgpt/c1/conversation_transcript.jsonl",
            "{\"start\":\"0\",\"speaker\":\"Ana\",\"text\":\"Olá\"}\n{\"start\":\"1\",\"speaker\":\"Bo\",\"text\":\"Hi\"}"
            "\n");
  dir.write(std::string(kDay) + "chat/s1/chat.jsonl",
            "{\"kind\":\"owner_message\",\"text\":\"Plan my day\"}\n{\"kind\":\"tarn_message\",\"text\":\"Sure\"}\n");
  dir.write(std::string(kSegment) + "stream.json", "{\"stream\":\"Desk\"}");
  dir.write(std::string(kSegment) + "browser_chrome.jsonl",
            "{\"t\":\"segment_start\",\"title\":\"Docs\"}\n{\"t\":\"delta\",\"op\":\"add\",\"block\":{\"text\":\"New\"}}\n");
  dir.write(std::string(kDay) + "talents/Flow.jsonl", "{\"b\":1,\"a\":2.0}\n");
  dir.write("journal/facets/Work/entities/20250301.jsonl", "{\"type\":\"Person\",\"name\":\"Ana\"}\n");
  dir.write("journal/facets/Work/entities/ana/observations.jsonl", "{\"content\":\"Likes tea\"}\n{}\n");
  dir.write(std::string(kSegment) + "talents/documents.json", "{\"overview\":\"A lease\"}");
  dir.write(std::string(kSegment) + "talents/screen.json", "{\"narrative\":\"Reading mail\"}");
  dir.write(std::string(kSegment) + "talents/sense.json", "{\"activity_summary\":\"Planning\"}");
  dir.write(std::string(kDay) + "talents/morning_briefing.json", "{\"your_day\":[{\"text\":\"Standup\"}]}");
  // Lines that are not JSON objects: the file is indexed and gives no chunk.
  dir.write("journal/facets/Work/logs/20250301.jsonl", "[1]\n\"text\"\n{\"action\":\"x\"} trailing\nnull\n");
}

TEST(EveryFamilyScan, ChunkRowsCarryThePathsColumns) {
  TempDir dir;
  write_every_family(dir);
  tarnwick_test::ProcessSpec launch;
  launch.args = {"indexer", "--journal", dir / "journal", "--rescan-full"};
  const auto run = tarnwick_test::run_tarnwick(std::move(launch));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const std::string database = dir / "journal/indexer/journal.sqlite";
  const Rows expected = {
      {"20250301/chat/s1/chat.jsonl", "0", "20250301", "", "chat", "NULL", ""},
      {"20250301/chat/s1/chat.jsonl", "1", "20250301", "", "chat", "NULL", ""},
      {"20250301/default/143022_300/browser_chrome.jsonl", "0", "20250301", "", "browser", "Desk", "afternoon"},
      {"20250301/default/143022_300/browser_chrome.jsonl", "1", "20250301", "", "browser", "Desk", "afternoon"},
      {"20250301/default/143022_300/talents/documents.json", "0", "20250301", "", "documents", "Desk", "afternoon"},
      {"20250301/default/143022_300/talents/screen.json", "0", "20250301", "", "screen", "Desk", "afternoon"},
      {"20250301/default/143022_300/talents/sense.json", "0", "20250301", "", "sense", "Desk", "afternoon"},
      {"20250301/import.chatgpt/c1/conversation_transcript.jsonl", "0", "20250301", "", "import.chatgpt", "NULL", ""},
      {"20250301/import.chatgpt/c1/conversation_transcript.jsonl", "1", "20250301", "", "import.chatgpt", "NULL", ""},
      {"20250301/import.obsidian/imported.jsonl", "0", "20250301", "", "import.obsidian", "NULL", ""},
      {"20250301/talents/Flow.jsonl", "0", "20250301", "", "flow", "NULL", ""},
      {"20250301/talents/flow.md", "0", "20250301", "", "flow", "NULL", ""},
      {"20250301/talents/morning_briefing.json", "0", "20250301", "", "morning_briefing", "NULL", ""},
      {"config/actions/20250301.jsonl", "0", "20250301", "", "action", "NULL", ""},
      {"facets/Work/activities/20250301.jsonl", "0", "20250301", "work", "activity", "NULL", ""},
      {"facets/Work/entities/20250301.jsonl", "0", "20250301", "work", "entity:detected", "NULL", ""},
      {"facets/Work/entities/ana/observations.jsonl", "0", "", "work", "observation", "NULL", ""},
      {"facets/Work/entities/ana/observations.jsonl", "1", "", "work", "observation", "NULL", ""},
      {"facets/Work/events/20250301.jsonl", "0", "20250301", "work", "event", "NULL", ""},
  };
  EXPECT_EQ(query_rows(database,
                       "SELECT path, idx, day, facet, agent, stream, time_bucket FROM chunks ORDER BY path, idx"),
            expected);

  // The store trims what the renderers give: trailing blank lines go, an empty observation is a dash.
  EXPECT_EQ(query_rows(database,
                       "SELECT content FROM chunks WHERE path IN ('facets/Work/events/20250301.jsonl', "
                       "'facets/Work/entities/ana/observations.jsonl', '20250301/import.obsidian/imported.jsonl') "
                       "ORDER BY path, idx"),
            (Rows{{"## Garden\n\nPlant tomatoes"}, {"- Likes tea"}, {"-"},
                  {"### Meeting: Standup\n\n**Time Occurred:** 09:00"}}));
  // Every file is recorded, the one without objects too.
  EXPECT_EQ(query_rows(database, "SELECT count(*) FROM files WHERE path NOT LIKE 'entity_search:%'"), (Rows{{"16"}}));
  EXPECT_EQ(query_rows(database, "SELECT count(*) FROM chunks WHERE path = 'facets/Work/logs/20250301.jsonl'"),
            (Rows{{"0"}}));
}

}  // namespace
