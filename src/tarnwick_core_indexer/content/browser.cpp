/*
 * Builds chunks from browser records by their t member: a delta gives the text of its block, a
 * segment_start gives a page heading with origin and blocks, and other values give nothing. Both
 * renderers return an empty optional when there is nothing to index, and render_browser_records
 * keeps the rest in record order. Each record is rendered on its own, so a delta's chunk does not
 * name the page it belongs to.
 */
#include "tarnwick_core_indexer/content/browser.h"

#include <fmt/core.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"

namespace tarnwick_core_indexer::content {
namespace {

// The text of an added or updated block; removals and anything else index nothing.
std::optional<std::string> render_delta(const JsonValue& record) {
  const std::string op = clean_member(record, "op");
  if (op != "update" && op != "add") return std::nullopt;
  const JsonValue* block = object_member(record, "block");
  if (block == nullptr) return std::nullopt;
  std::string text = clean_member(*block, "text");
  if (text.empty()) return std::nullopt;
  return text;
}

// The type is trimmed before an exact comparison; a block without a string type counts as ordinary
// text.
bool is_heading_block(const JsonValue& block) {
  const std::string* type = string_member(block, "type");
  return type != nullptr && trimmed(*type) == "heading";
}

std::optional<std::string> render_page_start(const JsonValue& record) {
  const std::string title = clean_member(record, "title");
  const std::string site = clean_member(record, "site");
  const std::string url = clean_member(record, "url");
  const std::string adapter = clean_member(record, "adapter");

  std::vector<std::string> lines;
  // Refers to the first non-empty string of title, site and url. When all three are empty it
  // refers to the empty url, and the next line puts in the fixed title.
  const std::string& heading = !title.empty() ? title : !site.empty() ? site : url;
  lines.push_back(fmt::format("## {}", heading.empty() ? std::string("Browser Page") : heading));
  std::vector<std::string> origin;
  if (!adapter.empty()) origin.push_back(adapter);
  if (!site.empty()) origin.push_back(site);
  // Adapter and site share one line, with the dot only between two present parts; with neither,
  // the blank line is left out too.
  if (!origin.empty()) {
    lines.emplace_back();
    lines.push_back(join_texts(origin, " · "));
  }
  std::vector<std::string> blocks;
  if (const JsonValue* items = array_member(record, "blocks")) {
    for (const JsonValue& block : *items) {
      if (!block.is_object()) continue;
      std::string text = clean_member(block, "text");
      if (text.empty()) continue;
      blocks.push_back(is_heading_block(block) ? fmt::format("### {}", text) : std::move(text));
    }
  }
  // One blank line sets the blocks off from what precedes them; the blocks themselves stand on
  // consecutive lines.
  if (!blocks.empty()) {
    lines.emplace_back();
    lines.insert(lines.end(), blocks.begin(), blocks.end());
  }
  std::string text = trimmed(join_lines(lines));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

ProducedChunks render_browser_records(std::span<const JsonValue> records) {
  ProducedChunks out{{}, {}, "browser"};
  for (const JsonValue& record : records) {
    const std::string t = clean_member(record, "t");
    std::optional<std::string> text;
    if (t == "delta") {
      text = render_delta(record);
    } else if (t == "segment_start") {
      text = render_page_start(record);
    }
    if (text) out.chunks.push_back({std::move(*text)});
  }
  return out;
}

}  // namespace tarnwick_core_indexer::content
