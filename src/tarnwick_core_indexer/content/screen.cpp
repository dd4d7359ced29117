/*
 * Renders the first record of a screen analysis as one text: the narrative if there is one, then
 * the entity heading with a bullet per entity. The parts are gathered as lines, with empty strings
 * standing for blank lines, and joined and trimmed at the end. With no record the result has the
 * agent but no chunk.
 */
#include "tarnwick_core_indexer/content/screen.h"

#include <fmt/core.h>

#include <string>
#include <vector>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"

namespace tarnwick_core_indexer::content {
namespace {

std::vector<std::string> entity_lines(const JsonValue& document) {
  std::vector<std::string> lines;
  const JsonValue* entities = array_member(document, "entities");
  if (entities == nullptr) return lines;
  for (const JsonValue& entity : *entities) {
    if (!entity.is_object()) continue;
    const std::string type = clean_member(entity, "type");
    const std::string name = clean_member(entity, "name");
    const std::string role = clean_member(entity, "role");
    const std::string context = clean_member(entity, "context");
    // Skips an entity with nothing to show; any one of the four texts is enough to keep it.
    if (type.empty() && name.empty() && role.empty() && context.empty()) continue;
    // Type "Person", name "Ann", role "host" and context "call" give "- Person: Ann (host) -
    // call"; a role alone gives "- Entity (host)".
    std::string label = type.empty() ? name : fmt::format("{}: {}", type, name);
    if (label.empty()) label = "Entity";
    if (!role.empty()) label += fmt::format(" ({})", role);
    if (!context.empty()) label += fmt::format(" - {}", context);
    lines.push_back(fmt::format("- {}", label));
  }
  return lines;
}

}  // namespace

ProducedChunks render_screen(std::span<const JsonValue> records) {
  ProducedChunks out{{}, {}, "screen"};
  if (records.empty()) return out;
  const JsonValue& document = records.front();

  std::vector<std::string> lines;
  if (std::string narrative = clean_member(document, "narrative"); !narrative.empty()) {
    lines.push_back(std::move(narrative));
  }
  // The blank line separates the narrative from the heading, so it is left out when there is no
  // narrative.
  if (!lines.empty()) lines.emplace_back();
  lines.emplace_back("## Entities");
  lines.emplace_back();
  std::vector<std::string> entities = entity_lines(document);
  if (entities.empty()) {
    lines.emplace_back("Not specified");
  } else {
    lines.insert(lines.end(), entities.begin(), entities.end());
  }
  std::string text = trimmed(join_lines(lines));
  if (!text.empty()) out.chunks.push_back({std::move(text)});
  return out;
}

}  // namespace tarnwick_core_indexer::content
