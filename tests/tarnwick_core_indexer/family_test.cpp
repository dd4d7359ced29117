#include <gtest/gtest.h>

#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer/edges/registry.h"

namespace {

using tarnwick_core_indexer::content::classify;
using tarnwick_core_indexer::edges::EdgeSource;
using tarnwick_core_indexer::edges::edge_source_for_rel;

TEST(Classify, Table) {
  const std::pair<const char*, int> cases[] = {
      {"20250101/talents/flow.md", 0},
      {"20250101/talents/flow.jsonl", 8},
      {"20250101/talents/morning_briefing.json", 14},
      {"20250101/default/143022_300/talents/screen.json", 12},
      {"20250101/default/143022_300/talents/sense.json", 13},
      {"20250101/default/143022_300/talents/documents.json", 11},
      {"20250101/default/143022_300/talents/x/y.md", 0},
      {"20250101/default/143022_300/browser_chrome.jsonl", 7},
      {"20250101/chat/abc/chat.jsonl", 6},
      {"20250101/import.chatgpt/abc/conversation_transcript.jsonl", 5},
      {"20250101/import.notes/imported.jsonl", 4},
      {"config/actions/20250101.jsonl", 3},
      {"facets/work/entities/alice/observations.jsonl", 10},
      {"facets/work/entities/people.jsonl", 9},
      {"facets/work/events/20250101.jsonl", 1},
      {"facets/work/activities/x.jsonl", 2},
      {"facets/work/activities/20250101/x/y.md", 0},
      {"20250101/talents/.hidden.md", 0},
      {"notes/readme.md", 255},
      {"FACETS/work/events/a.jsonl", 255},
      {"20250101/talents/sub/flow.md", 255},
  };
  for (const auto& [rel, family] : cases) {
    SCOPED_TRACE(rel);
    EXPECT_EQ(classify(rel), family);
  }
}

TEST(EdgeSourceForRel, Table) {
  const std::pair<const char*, std::optional<EdgeSource>> cases[] = {
      {"facets/work/entities/people.jsonl", EdgeSource::Copresence},
      {"facets/work/entities/alice/observations.jsonl", EdgeSource::Observation},
      {"facets/work/activities/a.jsonl", EdgeSource::Activity},
      {"facets/work/events/a.jsonl", EdgeSource::Event},
      {"20240101/default/120000_300/screen.jsonl", EdgeSource::Screen},
      {"20240101/default/120000_300/chat_screen.jsonl", EdgeSource::Screen},
      {"20240101/default/120000_300/talents/documents.json", EdgeSource::Document},
      {"20240101/default/120000_300/talents/speaker_labels.json", EdgeSource::SpeakerLabels},
      {"chronicle/20240101/default/120000_300/screen.jsonl", std::nullopt},
      {"20240101/default/120000_300/extra/screen.jsonl", std::nullopt},
      {"notes/x.md", std::nullopt},
  };
  for (const auto& [rel, source] : cases) {
    SCOPED_TRACE(rel);
    EXPECT_EQ(edge_source_for_rel(rel), source);
  }
}

}  // namespace
