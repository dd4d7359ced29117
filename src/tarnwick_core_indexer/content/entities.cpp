/*
 * Turns one entity record of a facet's entity list into markdown text, and derives the agent label
 * for such a list from its file name. The text has a fixed order: heading, description, tags,
 * other names, then whatever members are left in file order. The tags and alias lines come from
 * one helper and the remaining members from a loop, and kNotListed keeps the two from showing the
 * same member twice. The functions hold no state, so records can be rendered in any order.
 */
#include "tarnwick_core_indexer/content/entities.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"
#include "tarnwick_core_support/ascii.h"

namespace tarnwick_core_indexer::content {
namespace {

// Members shown by the fixed part of the text, or bookkeeping not worth indexing.
constexpr std::array<std::string_view, 10> kNotListed = {
    "id", "aka", "type", "name", "tags", "detached", "last_seen", "updated_at", "description", "attached_at",
};

// Every item's text, empty ones included.
std::string item_texts(const JsonValue& array) {
  // Nothing is filtered, so an item with empty text still takes its place between two separators.
  std::vector<std::string> texts;
  for (const JsonValue& item : array) texts.push_back(display_text(item));
  return join_texts(texts, ", ");
}

// Adds nothing when the member is missing, is not an array or has no elements, so a label never
// stands alone.
void append_list_line(const JsonValue& record, std::string_view key, std::string_view label,
                      std::vector<std::string>& lines) {
  const JsonValue* array = array_member(record, key);
  if (array == nullptr || array->empty()) return;
  lines.push_back(fmt::format("{} {}", label, item_texts(*array)));
}

}  // namespace

std::string entity_agent(std::string_view path) {
  std::string_view name = path;
  // Both separators are accepted, and a path without one is taken whole as the name.
  if (const std::size_t cut = name.find_last_of("/\\"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string_view stem = name;
  // Cutting at the last dot turns "facets/work/entities/20250314.jsonl" into "20250314", which is
  // all digits and gives "entity:detected".
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) stem = name.substr(0, dot);
  return tarnwick_core_support::ascii::all_digits(stem) ? "entity:detected" : "entity:attached";
}

std::string render_entity_record(const JsonValue& record) {
  std::vector<std::string> lines;
  lines.push_back(
      fmt::format("### {}: {}", display_member(record, "type", "Unknown"), display_member(record, "name", "Unnamed")));
  lines.emplace_back();
  const JsonValue* description = member(record, "description");
  // A missing or falsy description gets the placeholder, so this paragraph of the text is present
  // for every entity.
  lines.push_back(description != nullptr && is_truthy(*description) ? display_text(*description)
                                                                    : std::string("*(No description available)*"));
  lines.emplace_back();
  append_list_line(record, "tags", "**Tags:**", lines);
  append_list_line(record, "aka", "**Also known as:**", lines);
  // The guard matters because items() on an array would yield element indexes as keys.
  if (record.is_object()) {
    for (const auto& [key, value] : record.items()) {
      // A member given its own line above must also be in kNotListed, or it would appear a second
      // time here.
      if (std::ranges::find(kNotListed, key) != kNotListed.end()) continue;
      const std::string text = value.is_array() ? item_texts(value) : display_text(value);
      lines.push_back(fmt::format("**{}:** {}", humanize_key(key), text));
    }
  }
  lines.emplace_back();
  return join_lines(lines);
}

}  // namespace tarnwick_core_indexer::content
