#include "tarnwick_core_indexer/content/family.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarnwick_core_indexer/glob_match.h"
#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_indexer::content {
namespace {

using F = IndexFamily;

constexpr FamilyPattern kFamilies[] = {
    {"*/talents/*.md", F::Markdown, true},
    {"*/*/*/talents/sense.json", F::Sense, true},
    {"*/*/*/talents/documents.json", F::Documents, true},
    {"*/*/*/talents/screen.json", F::Screen, true},
    {"*/talents/morning_briefing.json", F::MorningBriefing, true},
    {"*/talents/*.jsonl", F::TalentRecords, true},
    {"*/*/*/talents/*.md", F::Markdown, true},
    {"*/*/*/talents/*/*.md", F::Markdown, true},
    {"*/import.*/*/*_transcript.md", F::Markdown, true},
    {"*/import.*/*/imported.md", F::Markdown, true},
    {"*/chat/*/chat.jsonl", F::Chat, true},
    {"*/*/*/browser_*.jsonl", F::Browser, true},
    {"*/import.*/imported.jsonl", F::ImportedNotes, true},
    {"*/import.chatgpt/*/conversation_transcript.jsonl", F::Transcripts, true},
    {"*/import.claude/*/conversation_transcript.jsonl", F::Transcripts, true},
    {"*/import.gemini/*/conversation_transcript.jsonl", F::Transcripts, true},
    {"*/import.chatgpt/*/imported_audio.jsonl", F::Transcripts, true},
    {"*/import.claude/*/imported_audio.jsonl", F::Transcripts, true},
    {"*/import.gemini/*/imported_audio.jsonl", F::Transcripts, true},
    {"config/actions/*.jsonl", F::ActionLogs, false},
    {"facets/*/events/*.jsonl", F::Events, false},
    {"facets/*/entities/*/observations.jsonl", F::Observations, false},
    {"facets/*/entities/*.jsonl", F::Entities, false},
    {"facets/*/activities/*.jsonl", F::Activities, false},
    {"facets/*/logs/*.jsonl", F::ActionLogs, false},
    {"facets/*/activities/*/*/*.md", F::Markdown, false},
    {"facets/*/news/*.md", F::Markdown, false},
    {"reflections/weekly/*.md", F::Markdown, false},
    {"imports/*/summary.md", F::Markdown, false},
    {"apps/*/talents/*.md", F::Markdown, false},
};

// The table's patterns as NUL-terminated strings for fnmatch, checked once.
const std::vector<std::string>& compiled_patterns() {
  static const std::vector<std::string> patterns = [] {
    std::vector<std::string> out;
    for (const FamilyPattern& row : kFamilies) {
      if (glob_match::check_pattern(row.pattern)) {
        tarnwick_core_support::fatal("index family pattern should be valid");
      }
      out.emplace_back(row.pattern);
    }
    return out;
  }();
  return patterns;
}

}  // namespace

std::span<const FamilyPattern> family_table() { return kFamilies; }

std::uint8_t classify(std::string_view rel) {
  const std::vector<std::string>& patterns = compiled_patterns();
  const std::string path(rel);
  for (std::size_t i = 0; i < std::size(kFamilies); ++i) {
    if (glob_match::matches_path(patterns[i], path)) return static_cast<std::uint8_t>(kFamilies[i].family);
  }
  return kNoFamily;
}

}  // namespace tarnwick_core_indexer::content
