#include "tarnwick_core_indexer/content/produce.h"

#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/talent_records.h"

namespace tarnwick_core_indexer::content {
namespace {

// The agent every chunk of a family carries, for the families whose agent is fixed.
std::optional<std::string> fixed_agent(IndexFamily family) {
  switch (family) {
    case IndexFamily::Events:
      return "event";
    case IndexFamily::Activities:
      return "activity";
    case IndexFamily::ActionLogs:
      return "action";
    case IndexFamily::Chat:
      return "chat";
    case IndexFamily::Browser:
      return "browser";
    case IndexFamily::Observations:
      return "observation";
    case IndexFamily::Documents:
      return "documents";
    case IndexFamily::Screen:
      return "screen";
    case IndexFamily::Sense:
      return "sense";
    case IndexFamily::MorningBriefing:
      return "morning_briefing";
    case IndexFamily::Markdown:
    case IndexFamily::ImportedNotes:
    case IndexFamily::Transcripts:
    case IndexFamily::TalentRecords:
    case IndexFamily::Entities:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

ProducedChunks produce_chunks(std::uint8_t family_code, std::string_view path, std::string_view content) {
  const auto family = static_cast<IndexFamily>(family_code);
  switch (family) {
    case IndexFamily::TalentRecords:
      return render_talent_records(parse_jsonl_records(content), path);
    case IndexFamily::Markdown:
      // The markdown chunker is the next piece of work; until then markdown gives no chunks.
      return {};
    default:
      // Renderers of the other families join here as they are written; until then the
      // file is recorded as indexed with no chunks, under its family's agent.
      return ProducedChunks{{}, {}, fixed_agent(family)};
  }
}

}  // namespace tarnwick_core_indexer::content
