/*
 * Renders a JSON-lines file one record at a time by handing each record, as a span of one, to the
 * renderer of its family. The agent is first set to what the family gives without records; for
 * imports and transcripts it stays empty until the first record arrives. `seen_record_` is the
 * state carried between calls, so records and overlong lines must be passed in file order.
 * Whole-document families are refused at construction, which lets `add` treat them as unreachable.
 */
#include "tarnwick_core_indexer/content/record_chunks.h"

#include <span>

#include <fmt/core.h>
#include <utility>

#include "tarnwick_core_indexer/content/action_logs.h"
#include "tarnwick_core_indexer/content/activities.h"
#include "tarnwick_core_indexer/content/browser.h"
#include "tarnwick_core_indexer/content/chat.h"
#include "tarnwick_core_indexer/content/entities.h"
#include "tarnwick_core_indexer/content/events.h"
#include "tarnwick_core_indexer/content/imported_entries.h"
#include "tarnwick_core_indexer/content/json_lines.h"
#include "tarnwick_core_indexer/content/json_writer.h"
#include "tarnwick_core_indexer/content/observations.h"
#include "tarnwick_core_indexer/content/talent_records.h"
#include "tarnwick_core_indexer/content/transcript.h"
#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_indexer::content {
namespace {

using F = IndexFamily;

void append_texts(std::vector<std::string>&& texts, std::vector<IndexChunk>& out) {
  for (std::string& text : texts) out.push_back({std::move(text)});
}

// Takes only the chunks. The agent that comes with them is not needed, since the constructor has
// already set it for the families that use this.
void append_chunks(ProducedChunks&& produced, std::vector<IndexChunk>& out) {
  for (IndexChunk& chunk : produced.chunks) out.push_back(std::move(chunk));
}

// The agent of a file before any record: what rendering no records at all gives.
std::optional<std::string> agent_without_records(IndexFamily family, std::string_view path) {
  // There is no default case on purpose of the checks below: each family either names its agent,
  // waits for a first record, or ends in the fatal error.
  switch (family) {
    case F::Events: return "event";
    case F::Activities: return "activity";
    case F::ActionLogs: return "action";
    case F::Observations: return "observation";
    case F::Chat: return render_chat_events({}).agent;
    case F::Browser: return render_browser_records({}).agent;
    case F::TalentRecords: return render_talent_records({}, path).agent;
    case F::Entities: return entity_agent(path);
    case F::ImportedNotes:
    case F::Transcripts:
      return std::nullopt;
    case F::Markdown:
    case F::Documents:
    case F::Screen:
    case F::Sense:
    case F::MorningBriefing:
      break;
  }
  tarnwick_core_support::fatal("record chunks of a whole-document family");
}

}  // namespace

bool is_json_lines(IndexFamily family) {
  switch (family) {
    case F::Events:
    case F::Activities:
    case F::ActionLogs:
    case F::ImportedNotes:
    case F::Transcripts:
    case F::Chat:
    case F::Browser:
    case F::TalentRecords:
    case F::Entities:
    case F::Observations:
      return true;
    case F::Markdown:
    case F::Documents:
    case F::Screen:
    case F::Sense:
    case F::MorningBriefing:
      return false;
  }
  std::unreachable();  // the switch names every family
}

// The agent is worked out from the `path` argument, while `path_` keeps an owned copy for later
// warnings and for the transcript agent.
RecordChunks::RecordChunks(IndexFamily family, std::string_view path)
    : family_(family), path_(path), agent_(agent_without_records(family, path)) {}

std::string RecordChunks::skip_long_line(std::size_t number) {
  std::string warning = long_line_warning(path_, number);
  // Only imports give their first line a special meaning. In a transcript the flag stays unset, so
  // the next readable record still sets the agent.
  if (family_ == F::ImportedNotes && !seen_record_) {
    seen_record_ = true;
    agent_ = imported_entries_agent(JsonValue());
    warning += fmt::format("; it holds the import's header, so its entries are filed under {}", *agent_);
  }
  return warning;
}

void RecordChunks::add(const JsonValue& record, std::vector<IndexChunk>& out) {
  // Read before the flag is set, as the import and transcript cases below need to know whether
  // this is the first record.
  const bool first = !seen_record_;
  seen_record_ = true;
  const std::span<const JsonValue> one(&record, 1);
  switch (family_) {
    case F::Events: return append_texts(render_event_records(one), out);
    case F::Activities: return append_texts(render_activity_records(one), out);
    case F::ActionLogs: return append_texts(render_action_log_records(one), out);
    case F::Observations: out.push_back({render_observation(record)}); return;
    case F::Chat: return append_chunks(render_chat_events(one), out);
    case F::Browser: return append_chunks(render_browser_records(one), out);
    case F::Entities: out.push_back({render_entity_record(record)}); return;
    case F::TalentRecords:
      // A record that cannot be written as JSON adds no chunk, but it still counts as seen.
      if (auto text = write_compact_json(record)) out.push_back({std::move(*text)});
      return;
    case F::ImportedNotes:
      // The first record describes the import and names the agent; every later one is an entry.
      if (first) {
        // The header gives no chunk of its own, so an import holding just this record has an agent
        // and nothing to index.
        agent_ = imported_entries_agent(record);
      } else if (auto text = render_imported_entry(record)) {
        out.push_back({std::move(*text)});
      }
      return;
    case F::Transcripts:
      // Set even when this record is a metadata line that renders to nothing, so the agent is
      // known before the first chunk.
      if (first) agent_ = transcript_agent(path_);
      if (auto text = render_utterance(record)) out.push_back({std::move(*text)});
      return;
    default:
      break;  // the constructor refuses the whole-document families
  }
  std::unreachable();
}

}  // namespace tarnwick_core_indexer::content
