/*
 * Checks the two classifiers that look at a path relative to the journal and decide how it is
 * handled: classify picks the content family and edge_source_for_rel the kind of edge source. They
 * are independent, and one path can have an answer from both: facets/work/entities/people.jsonl is
 * Entities for content and Copresence for edges. A path that fits no pattern gives nullopt.
 */
#include <gtest/gtest.h>

#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer/edges/registry.h"

namespace {

using tarnwick_core_indexer::content::classify;
using tarnwick_core_indexer::content::IndexFamily;
using tarnwick_core_indexer::edges::EdgeSource;
using tarnwick_core_indexer::edges::edge_source_for_rel;

TEST(Classify, Table) {
  // Depth and file name decide together. Directly under a facet's entities a .jsonl file is
  // Entities, while observations.jsonl one level deeper is Observations. A subdirectory of talents
  // is accepted inside a segment such as 143022_300 but not directly under the day, so
  // 20250101/talents/sub/flow.md has no family. Matching is case-sensitive, as FACETS shows, and a
  // leading dot in the file name does not exclude it.
  const std::pair<const char*, std::optional<IndexFamily>> cases[] = {
      {"20250101/talents/flow.md", IndexFamily::Markdown},
      {"20250101/talents/flow.jsonl", IndexFamily::TalentRecords},
      {"20250101/talents/morning_briefing.json", IndexFamily::MorningBriefing},
      {"20250101/default/143022_300/talents/screen.json", IndexFamily::Screen},
      {"20250101/default/143022_300/talents/sense.json", IndexFamily::Sense},
      {"20250101/default/143022_300/talents/documents.json", IndexFamily::Documents},
      {"20250101/default/143022_300/talents/x/y.md", IndexFamily::Markdown},
      {"20250101/default/143022_300/browser_chrome.jsonl", IndexFamily::Browser},
      {"20250101/chat/abc/chat.jsonl", IndexFamily::Chat},
      {"20250101/import.chatgpt/abc/conversation_transcript.jsonl", IndexFamily::Transcripts},
      {"20250101/import.notes/imported.jsonl", IndexFamily::ImportedNotes},
      {"config/actions/20250101.jsonl", IndexFamily::ActionLogs},
      {"facets/work/entities/alice/observations.jsonl", IndexFamily::Observations},
      {"facets/work/entities/people.jsonl", IndexFamily::Entities},
      {"facets/work/events/20250101.jsonl", IndexFamily::Events},
      {"facets/work/activities/x.jsonl", IndexFamily::Activities},
      {"facets/work/activities/20250101/x/y.md", IndexFamily::Markdown},
      {"20250101/talents/.hidden.md", IndexFamily::Markdown},
      {"notes/readme.md", std::nullopt},
      {"FACETS/work/events/a.jsonl", std::nullopt},
      {"20250101/talents/sub/flow.md", std::nullopt},
  };
  for (const auto& [rel, family] : cases) {
    SCOPED_TRACE(rel);
    EXPECT_EQ(classify(rel), family);
  }
}

TEST(EdgeSourceForRel, Table) {
  // Paths must start at the day or at facets: the same screen file under chronicle/ has no source.
  // An extra directory between segment and file also rules it out, while a prefixed name such as
  // chat_screen.jsonl still counts as Screen.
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
    // Names the path in the failure message, since the rows share one expectation.
    SCOPED_TRACE(rel);
    EXPECT_EQ(edge_source_for_rel(rel), source);
  }
}

}  // namespace
