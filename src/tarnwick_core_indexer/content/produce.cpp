/*
 * Turns the content of one file into chunks, choosing the route by its index family. Markdown goes
 * through the chunker, the four single-document families are parsed whole and handed to their own
 * renderer, and all the others are read line by line through one RecordChunks. Each route returns
 * the same result type, with the chunks, any warnings and the agent where the route sets one.
 */
#include "tarnwick_core_indexer/content/produce.h"

#include <span>
#include <utility>

#include "tarnwick_core_indexer/chunker.h"
#include "tarnwick_core_indexer/content/documents.h"
#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer/content/json_lines.h"
#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/morning_briefing.h"
#include "tarnwick_core_indexer/content/record_chunks.h"
#include "tarnwick_core_indexer/content/screen.h"
#include "tarnwick_core_indexer/content/sense.h"
#include "tarnwick_core_support/bounded_lines.h"

namespace tarnwick_core_indexer::content {
namespace {

// One line at a time, as a file too large to hold is read: the same chunks either way.
ProducedChunks json_lines_chunks(IndexFamily family, std::string_view path, std::string_view content) {
  // One renderer serves the whole file, so the lines must be added in file order.
  RecordChunks renderer(family, path);
  ProducedChunks out;
  std::size_t offset = 0;
  std::size_t number = 0;
  while (auto line = tarnwick_core_support::bounded_file::next_line(content, offset, number, kMaxJsonLineBytes)) {
    // The length test comes first, so an oversized line is reported and never parsed; an unusable
    // line of normal length is skipped without a warning.
    if (line->too_long) {
      out.warnings.push_back(renderer.skip_long_line(line->number));
    } else if (auto record = parse_json_line(line->text)) {
      renderer.add(*record, out.chunks);
    }
  }
  // Asked for after the loop, since an agent may depend on a record in the file, as an import's
  // does on its header.
  out.agent = renderer.agent();
  return out;
}

ProducedChunks markdown_chunks(std::string_view content) {
  chunker::MarkdownChunks cut = chunker::format_markdown(content);
  ProducedChunks out;
  out.chunks.reserve(cut.chunks.size());
  // The texts are moved, not copied, so `cut` no longer holds them afterwards.
  for (std::string& text : cut.chunks) out.chunks.push_back({std::move(text)});
  out.warnings = std::move(cut.warnings);
  out.left_out = cut.left_out;
  return out;
}

}  // namespace

ProducedChunks produce_chunks(IndexFamily family, std::string_view path, std::string_view content) {
  // Leaving out a default case lets the compiler warn when a new family is not handled here.
  switch (family) {
    case IndexFamily::Markdown:
      return markdown_chunks(content);
    case IndexFamily::Documents:
      return render_documents(parse_json_document(content));
    case IndexFamily::Screen:
      return render_screen(parse_json_document(content));
    case IndexFamily::Sense:
      return render_sense(parse_json_document(content));
    case IndexFamily::MorningBriefing:
      return render_morning_briefing(parse_json_document(content));
    case IndexFamily::Events:
    case IndexFamily::Activities:
    case IndexFamily::ActionLogs:
    case IndexFamily::ImportedNotes:
    case IndexFamily::Transcripts:
    case IndexFamily::Chat:
    case IndexFamily::Browser:
    case IndexFamily::TalentRecords:
    case IndexFamily::Entities:
    case IndexFamily::Observations:
      return json_lines_chunks(family, path, content);
  }
  // Reaching this is undefined behaviour, so `family` must hold one of the named values and not an
  // arbitrary number cast to the type.
  std::unreachable();  // the switch names every family
}

}  // namespace tarnwick_core_indexer::content
