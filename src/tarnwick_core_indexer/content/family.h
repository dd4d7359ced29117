// Index families: which journal files are indexed, and how each kind is turned into chunks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tarnwick_core_indexer::content {

enum class IndexFamily : std::uint8_t {
  Markdown = 0,
  Events = 1,
  Activities = 2,
  ActionLogs = 3,
  ImportedNotes = 4,
  Transcripts = 5,
  Chat = 6,
  Browser = 7,
  TalentRecords = 8,
  Entities = 9,
  Observations = 10,
  Documents = 11,
  Screen = 12,
  Sense = 13,
  MorningBriefing = 14,
};

struct FamilyPattern {
  std::string_view pattern;
  IndexFamily family;
  bool day_scoped;  // written relative to the day root (`chronicle`), its first '*' the day
};

// The family table, searched in order; the first match wins.
std::span<const FamilyPattern> family_table();

// The family of the first row whose pattern matches `rel`, or nothing for a file the index
// leaves out.
std::optional<IndexFamily> classify(std::string_view rel);

}  // namespace tarnwick_core_indexer::content
