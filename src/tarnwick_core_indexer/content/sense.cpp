/*
 * Renders the first record of a sense analysis as one chunk built from up to five sections in a
 * fixed order. Each section function returns its lines, or none when its members are missing,
 * empty or of the wrong type. `SectionLines` puts the blank lines between them, so the section
 * functions need not know which others are present. If all are empty, the text is empty and no
 * chunk is given.
 */
#include "tarnwick_core_indexer/content/sense.h"

#include <fmt/core.h>

#include <string>
#include <vector>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"

namespace tarnwick_core_indexer::content {
namespace {

// Collects sections; each section after the first is set off by one empty line.
class SectionLines {
 public:
  void add(std::vector<std::string> section) {
    // Returning before the separator is added keeps an absent section from leaving two blank lines
    // in a row.
    if (section.empty()) return;
    if (!lines_.empty()) lines_.emplace_back();
    lines_.insert(lines_.end(), std::make_move_iterator(section.begin()), std::make_move_iterator(section.end()));
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

std::vector<std::string> header(const JsonValue& document) {
  std::vector<std::string> parts;
  // The order of the keys is the order in the heading: "meeting" and "calm" give "## Sense:
  // meeting · calm", and either one alone appears without the dot.
  for (const std::string_view key : {"content_type", "emotional_register"}) {
    if (std::string text = clean_member(document, key); !text.empty()) parts.push_back(std::move(text));
  }
  if (parts.empty()) return {};
  return {fmt::format("## Sense: {}", join_texts(parts, " · "))};
}

std::vector<std::string> summary(const JsonValue& document) {
  std::string text = clean_member(document, "activity_summary");
  if (text.empty()) return {};
  return {std::move(text)};
}

std::vector<std::string> entities(const JsonValue& document) {
  std::vector<std::string> lines;
  const JsonValue* items = array_member(document, "entities");
  if (items == nullptr) return lines;
  for (const JsonValue& entity : *items) {
    if (!entity.is_object()) continue;
    const std::string name = clean_member(entity, "name");
    // The name is required here: an entity with only a type, context or level is dropped.
    if (name.empty()) continue;
    const std::string type = clean_member(entity, "type");
    // Type "Person", name "Ann", context "takes notes" and level "high" end up as "- Person: Ann —
    // takes notes (high)". Each missing part takes its own punctuation with it.
    std::string line = fmt::format("- {}{}", type.empty() ? std::string() : fmt::format("{}: ", type), name);
    if (const std::string context = clean_member(entity, "context"); !context.empty()) {
      line += fmt::format(" — {}", context);
    }
    if (const std::string level = clean_member(entity, "level"); !level.empty()) line += fmt::format(" ({})", level);
    lines.push_back(std::move(line));
  }
  // The heading goes in last, once it is known that an entity survived the checks above; otherwise
  // the section stays empty and `SectionLines` skips it.
  if (!lines.empty()) lines.insert(lines.begin(), "### Entities");
  return lines;
}

std::vector<std::string> facets(const JsonValue& document) {
  std::vector<std::string> lines;
  const JsonValue* items = array_member(document, "facets");
  if (items == nullptr) return lines;
  for (const JsonValue& item : *items) {
    if (!item.is_object()) continue;
    const std::string facet = clean_member(item, "facet");
    const std::string activity = clean_member(item, "activity");
    const std::string level = clean_member(item, "level");
    std::string text;
    if (!facet.empty() || !activity.empty()) {
      // Facet "work", activity "coding" and level "high" give "- work: coding (high)". With one of
      // the two names missing the colon goes too, and a level alone gives "- (high)".
      text = !facet.empty() && !activity.empty() ? fmt::format("{}: {}", facet, activity)
                                                 : (facet.empty() ? activity : facet);
      if (!level.empty()) text += fmt::format(" ({})", level);
    } else if (!level.empty()) {
      text = fmt::format("({})", level);
    } else {
      continue;
    }
    lines.push_back(fmt::format("- {}", text));
  }
  // As with the entities, a heading is written only above at least one bullet.
  if (!lines.empty()) lines.insert(lines.begin(), "### Facets");
  return lines;
}

std::vector<std::string> speakers(const JsonValue& document) {
  const JsonValue* meeting = member(document, "meeting_detected");
  // The flag may be of any JSON type: missing, null, false, 0 and "" all suppress the speakers,
  // even when the list has names.
  if (meeting == nullptr || !is_truthy(*meeting)) return {};
  const JsonValue* items = array_member(document, "speakers");
  if (items == nullptr) return {};
  // Items need not be strings; their display texts are trimmed and blank ones dropped, so the
  // joined list has no empty places.
  const std::vector<std::string> names = non_empty_texts(*items);
  if (names.empty()) return {};
  return {fmt::format("**Speakers:** {}", join_texts(names, ", "))};
}

}  // namespace

ProducedChunks render_sense(std::span<const JsonValue> records) {
  ProducedChunks out{{}, {}, "sense"};
  if (records.empty()) return out;
  const JsonValue& document = records.front();
  SectionLines lines;
  // The order of these calls is the order of the sections in the chunk.
  lines.add(header(document));
  lines.add(summary(document));
  lines.add(entities(document));
  lines.add(facets(document));
  lines.add(speakers(document));
  std::string text = trimmed(join_lines(lines.lines()));
  if (!text.empty()) out.chunks.push_back({std::move(text)});
  return out;
}

}  // namespace tarnwick_core_indexer::content
