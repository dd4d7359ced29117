/*
 * Decides which index family a journal path belongs to by trying it against a fixed list of
 * patterns. The rows live in a constant array, the pattern table is built over them at compile
 * time, and both the listing and the lookup read that same table. A path that no row matches has
 * no family.
 */
#include "tarnwick_core_indexer/content/family.h"

#include "tarnwick_core_indexer/pattern_table.h"

namespace tarnwick_core_indexer::content {
namespace {

using F = IndexFamily;

constexpr FamilyPattern kFamilyRows[] = {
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

// constinit makes the build fail if the table ever needs run-time setup, so it is ready even for
// code that runs during static initialization.
constinit const PatternTable<FamilyPattern> kFamilies{kFamilyRows};

}  // namespace

std::span<const FamilyPattern> family_table() { return kFamilies.rows(); }

// transform passes an empty match through unchanged and otherwise keeps just the family of the
// row.
std::optional<IndexFamily> classify(std::string_view rel) {
  return kFamilies.first_match(rel).transform([](const FamilyPattern& row) { return row.family; });
}

}  // namespace tarnwick_core_indexer::content
