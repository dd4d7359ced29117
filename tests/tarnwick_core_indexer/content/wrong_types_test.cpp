// Every member the renderers read, given every JSON type, in every family: the renderers fall
// back or leave lines out, and never fail or warn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/produce.h"
#include "tarnwick_core_support/utf8.h"

namespace {

using namespace tarnwick_core_indexer::content;

// One list serves all the families, so a member that a renderer newly reads must be added here to
// be covered.
constexpr const char* kKeys[] = {
    "metadata", "coverage_preamble", "your_day", "yesterday", "needs_attention", "forward_look", "reading", "time",
    "text", "facet", "summary", "narrative", "entities", "type", "name", "role", "context", "start", "speaker",
    "title", "description", "activity", "id", "day", "segments", "level_avg", "details", "participation", "entity_id",
    "story", "body", "topics", "hidden", "content", "source_day", "occurred", "end", "participants", "source",
    "action", "actor", "timestamp", "use_id", "params", "tags", "aka", "kind", "reason", "task", "message", "t", "op",
    "block", "site", "url", "adapter", "blocks", "content_type", "emotional_register", "activity_summary", "level",
    "facets", "meeting_detected", "speakers", "import", "wikilinks", "book_title", "author", "page", "location",
    "clip_type", "ts", "duration_minutes", "attendees", "email", "overview", "parties", "formal_term",
    "appointment_tier", "key_provisions", "applies_to", "assets", "asset_type", "disposition", "conditions",
    "trigger", "effect", "date_or_timing", "important_dates", "date", "meaning",
};

constexpr const char* kValues[] = {
    "null", "true", "false", "0", "-1", "1.5", "1e300", "18446744073709551615", "\"\"", "\" \"", "\"x\"",
    "\"note\"", "\"segment_start\"", "\"delta\"", "\"093000_60\"", "\"2025-01-01T12:30:00\"", "\"é\\u0000\"",
    "[]", "[null,1,\"a\",{},[]]", "[\"093000_60\",\"250000_1\"]", "{}",
    R"({"text":1,"name":{},"source":"a","type":"heading","op":"add"})",
};

// One record per (key, value), and per value one record holding every key with that value.
std::vector<std::string> records() {
  std::vector<std::string> out;
  for (const char* value : kValues) {
    // Collects the record that holds every key with this value, while the inner loop also emits
    // one record for each key alone.
    std::string all = "{";
    for (const char* key : kKeys) {
      out.push_back(std::string("{\"") + key + "\":" + value + "}");
      // A length above 1 means a member already follows the opening brace, so a comma is needed
      // before the next.
      if (all.size() > 1) all += ",";
      all += std::string("\"") + key + "\":" + value;
    }
    out.push_back(all + "}");
  }
  return out;
}

// Indexed by family number, 1 to 14; the empty first entry fills the unused place 0. A path put in
// or taken out shifts the families after it.
constexpr const char* kPaths[] = {
    "",
    "facets/w/events/a.jsonl",
    "facets/w/activities/a.jsonl",
    "facets/w/logs/a.jsonl",
    "20250301/import.x/imported.jsonl",
    "20250301/import.chatgpt/a/conversation_transcript.jsonl",
    "20250301/chat/a/chat.jsonl",
    "20250301/default/091500_300/browser_a.jsonl",
    "20250301/talents/flow.jsonl",
    "facets/w/entities/20250301.jsonl",
    "facets/w/entities/a/observations.jsonl",
    "20250301/default/091500_300/talents/documents.json",
    "20250301/default/091500_300/talents/screen.json",
    "20250301/default/091500_300/talents/sense.json",
    "20250301/talents/morning_briefing.json",
};

TEST(WrongTypes, NoFamilyFailsOrWarns) {
  const std::vector<std::string> lines = records();
  std::string jsonl;
  // No record holds a raw line break, so each stays one line of the joined file.
  for (const std::string& line : lines) jsonl += line + "\n";
  for (std::uint8_t family = 1; family <= 14; ++family) {
    SCOPED_TRACE(kPaths[family]);
    // Families up to 10 read JSON lines, so one file can hold all the records. The later ones read
    // the whole file as one document, so each record has to be a file of its own.
    if (family <= 10) {
      const auto produced = produce_chunks(static_cast<IndexFamily>(family), kPaths[family], jsonl);
      EXPECT_TRUE(produced.warnings.empty());
      // Checks that no rendered text ends up as broken UTF-8, for instance from the values with
      // "é" and the escaped NUL.
      for (const auto& chunk : produced.chunks) EXPECT_TRUE(tarnwick_core_support::utf8::is_valid(chunk.text));
    } else {
      for (const std::string& document : lines) {
        const auto produced = produce_chunks(static_cast<IndexFamily>(family), kPaths[family], document);
        EXPECT_TRUE(produced.warnings.empty());
        // A document family gives one chunk or none, whatever the types of its members.
        EXPECT_LE(produced.chunks.size(), 1u);
      }
    }
  }
}

}  // namespace
