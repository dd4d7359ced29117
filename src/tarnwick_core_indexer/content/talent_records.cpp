/*
 * Writes each talent record as a chunk of compact JSON and takes the agent from the path alone, so
 * it is set even without records.
 */
#include "tarnwick_core_indexer/content/talent_records.h"

#include "tarnwick_core_indexer/content/json_writer.h"
#include "tarnwick_core_text/case_mapping.h"

namespace tarnwick_core_indexer::content {

ProducedChunks render_talent_records(std::span<const JsonValue> records, std::string_view path) {
  ProducedChunks out;
  for (const JsonValue& record : records) {
    if (auto text = write_compact_json(record)) out.chunks.push_back({std::move(*text)});
  }
  std::string_view name = path;
  // The directories go first, so that a dot in a directory name is not taken for the extension:
  // "a.b/talents/Flow.v2.jsonl" gives "flow.v2".
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  out.agent = tarnwick_core_text::lower_case_text(name);
  return out;
}

}  // namespace tarnwick_core_indexer::content
