#include "tarnwick_core_indexer/content/produce.h"

#include <span>
#include <utility>

#include "tarnwick_core_indexer/chunker.h"
#include "tarnwick_core_indexer/content/action_logs.h"
#include "tarnwick_core_indexer/content/activities.h"
#include "tarnwick_core_indexer/content/browser.h"
#include "tarnwick_core_indexer/content/chat.h"
#include "tarnwick_core_indexer/content/documents.h"
#include "tarnwick_core_indexer/content/entities.h"
#include "tarnwick_core_indexer/content/events.h"
#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer/content/imported_entries.h"
#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/morning_briefing.h"
#include "tarnwick_core_indexer/content/observations.h"
#include "tarnwick_core_indexer/content/screen.h"
#include "tarnwick_core_indexer/content/sense.h"
#include "tarnwick_core_indexer/content/talent_records.h"
#include "tarnwick_core_indexer/content/transcript.h"

namespace tarnwick_core_indexer::content {
namespace {

// Families whose renderer gives plain texts: each text is one chunk under a fixed agent.
ProducedChunks texts_as_chunks(std::vector<std::string> texts, std::string agent) {
  ProducedChunks out{{}, {}, std::move(agent)};
  out.chunks.reserve(texts.size());
  for (std::string& text : texts) out.chunks.push_back({std::move(text)});
  return out;
}

std::vector<std::string> render_observations(std::span<const JsonValue> records) {
  std::vector<std::string> texts;
  texts.reserve(records.size());
  for (const JsonValue& record : records) texts.push_back(render_observation(record));
  return texts;
}

ProducedChunks markdown_chunks(std::string_view content) {
  chunker::MarkdownChunks cut = chunker::format_markdown(content);
  ProducedChunks out;
  out.chunks.reserve(cut.chunks.size());
  for (std::string& text : cut.chunks) out.chunks.push_back({std::move(text)});
  out.warnings = std::move(cut.warnings);
  return out;
}

}  // namespace

ProducedChunks produce_chunks(IndexFamily family, std::string_view path, std::string_view content) {
  switch (family) {
    case IndexFamily::Markdown:
      return markdown_chunks(content);
    case IndexFamily::Events:
      return texts_as_chunks(render_event_records(parse_jsonl_records(content)), "event");
    case IndexFamily::Activities:
      return texts_as_chunks(render_activity_records(parse_jsonl_records(content)), "activity");
    case IndexFamily::ActionLogs:
      return texts_as_chunks(render_action_log_records(parse_jsonl_records(content)), "action");
    case IndexFamily::ImportedNotes:
      return render_imported_entries(parse_jsonl_records(content));
    case IndexFamily::Transcripts:
      return render_transcript(parse_jsonl_records(content), path);
    case IndexFamily::Chat:
      return render_chat_events(parse_jsonl_records(content));
    case IndexFamily::Browser:
      return render_browser_records(parse_jsonl_records(content));
    case IndexFamily::TalentRecords:
      return render_talent_records(parse_jsonl_records(content), path);
    case IndexFamily::Entities:
      return render_entity_records(path, parse_jsonl_records(content));
    case IndexFamily::Observations:
      return texts_as_chunks(render_observations(parse_jsonl_records(content)), "observation");
    case IndexFamily::Documents:
      return render_documents(parse_json_document(content));
    case IndexFamily::Screen:
      return render_screen(parse_json_document(content));
    case IndexFamily::Sense:
      return render_sense(parse_json_document(content));
    case IndexFamily::MorningBriefing:
      return render_morning_briefing(parse_json_document(content));
  }
  std::unreachable();  // the switch names every family
}

}  // namespace tarnwick_core_indexer::content
