/*
 * Renders a day's morning briefing as one markdown chunk. The coverage preamble, if there is one,
 * is quoted first, and then a table of sections drives the rest: each row names the member to
 * read, the heading to print and the function that turns the member's array into bullets. Every
 * section is printed even when its data is missing, so a briefing object always yields text.
 * Elements that a section cannot use are skipped silently.
 */
#include "tarnwick_core_indexer/content/morning_briefing.h"

#include <fmt/core.h>

#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"

namespace tarnwick_core_indexer::content {
namespace {

// The preamble as markdown quote lines; an empty line stays in the quote as a lone ">".
void quote_lines(std::string_view text, std::vector<std::string>& lines) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A carriage return is dropped only where a line feed follows it; the last line is kept as it
    // stands.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line.empty() ? std::string(">") : fmt::format("> {}", line));
    // Leaving after the push means the last line is always quoted: "a", an empty line and "b" give
    // "> a", ">" and "> b".
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

// Elements of any type, shown by their own text; an object shows as compact JSON.
std::vector<std::string> bullet_items(const JsonValue& array) {
  std::vector<std::string> items;
  for (const JsonValue& element : array) {
    const std::string text = clean_text(&element);
    if (!text.empty()) items.push_back(fmt::format("- {}", text));
  }
  return items;
}

// An item needs a text, while the time is optional and goes in bold before it. Elements that are
// not objects are ignored.
std::vector<std::string> your_day_items(const JsonValue& array) {
  std::vector<std::string> items;
  for (const JsonValue& element : array) {
    if (!element.is_object()) continue;
    const std::string text = clean_member(element, "text");
    if (text.empty()) continue;
    const std::string time = clean_member(element, "time");
    items.push_back(time.empty() ? fmt::format("- {}", text) : fmt::format("- **{}** — {}", time, text));
  }
  return items;
}

std::vector<std::string> needs_attention_items(const JsonValue& array) {
  std::vector<std::string> items;
  for (const JsonValue& element : array) {
    if (!element.is_object()) continue;
    const std::string text = clean_member(element, "text");
    if (!text.empty()) items.push_back(fmt::format("- {}", text));
  }
  return items;
}

std::vector<std::string> reading_items(const JsonValue& array) {
  std::vector<std::string> items;
  for (const JsonValue& element : array) {
    if (!element.is_object()) continue;
    const std::string facet = clean_member(element, "facet");
    const std::string summary = clean_member(element, "summary");
    // Either part is enough for a bullet, and the dash appears only when both are there; an
    // element with neither gives none.
    if (!facet.empty() && !summary.empty()) {
      items.push_back(fmt::format("- **{}** — {}", facet, summary));
    } else if (!facet.empty()) {
      items.push_back(fmt::format("- **{}**", facet));
    } else if (!summary.empty()) {
      items.push_back(fmt::format("- {}", summary));
    }
  }
  return items;
}

// Ties a member of the briefing to its heading and renderer. The function is called only with a
// value already known to be an array.
struct Section {
  std::string_view key;
  std::string_view heading;
  std::vector<std::string> (*items)(const JsonValue& array);
};

// The row order is the order of the sections in the chunk. A new section needs just a row here and
// a function of this signature.
constexpr Section kSections[] = {
    {"your_day", "Your Day", your_day_items},
    {"yesterday", "Yesterday", bullet_items},
    {"needs_attention", "Needs Attention", needs_attention_items},
    {"forward_look", "Forward Look", bullet_items},
    {"reading", "Reading", reading_items},
};

}  // namespace

ProducedChunks render_morning_briefing(std::span<const JsonValue> records) {
  // The agent is set before the early return, so a briefing without a document still names it,
  // with no chunks.
  ProducedChunks out{{}, {}, "morning_briefing"};
  if (records.empty()) return out;
  const JsonValue& briefing = records.front();

  std::vector<std::string> lines;
  if (const JsonValue* metadata = object_member(briefing, "metadata")) {
    const std::string preamble = clean_member(*metadata, "coverage_preamble");
    if (!preamble.empty()) quote_lines(preamble, lines);
  }
  for (const Section& section : kSections) {
    // The separating blank line is needed only after earlier text, so without a preamble the first
    // heading opens the chunk.
    if (!lines.empty()) lines.emplace_back();
    lines.push_back(fmt::format("## {}", section.heading));
    lines.emplace_back();
    std::vector<std::string> items;
    // A missing member or one that is not an array leaves the items empty and leads to the same
    // placeholder as an empty array.
    if (const JsonValue* array = array_member(briefing, section.key)) items = section.items(*array);
    const std::string body = join_lines(items);
    lines.push_back(body.empty() ? std::string("Nothing to report.") : body);
  }
  std::string text = trimmed(join_lines(lines));
  if (!text.empty()) out.chunks.push_back({std::move(text)});
  return out;
}

}  // namespace tarnwick_core_indexer::content
