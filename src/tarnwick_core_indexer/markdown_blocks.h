// The blocks of a markdown document as the chunker sees them: a flat state machine over the
// parser's events (markdown_events.h) that keeps each block's visible text and drops its markup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnwick_core_indexer::markdown_blocks {

// One top-level item of a list. `labelled`: the item opens with a bold label ending in a colon
// and is a single short entry (see read_markdown_blocks).
struct ListItem {
  std::string text;  // trimmed; may be empty
  bool labelled = false;

  bool operator==(const ListItem&) const = default;
};

struct Heading {
  std::string text;  // trimmed
  std::uint8_t level = 1;
  bool operator==(const Heading&) const = default;
};
struct Paragraph {
  std::string text;  // trimmed
  bool operator==(const Paragraph&) const = default;
};
struct List {
  std::vector<ListItem> items;
  bool operator==(const List&) const = default;
};
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  bool operator==(const Table&) const = default;
};
struct Code {
  std::string language;  // the fence's info string, trimmed; empty for an indented block
  std::string code;      // trimmed
  bool operator==(const Code&) const = default;
};
struct Quote {
  std::string text;  // trimmed
  bool operator==(const Quote&) const = default;
};
struct Rule {
  bool operator==(const Rule&) const = default;
};
struct Html {  // the HTML itself is not kept
  bool operator==(const Html&) const = default;
};

using MarkdownBlock = std::variant<Heading, Paragraph, List, Table, Code, Quote, Rule, Html>;

// The blocks of `text` in document order. Never fails: events that a state does not expect are
// ignored, and a block still open when the document ends is dropped.
std::vector<MarkdownBlock> read_markdown_blocks(std::string_view text);

}  // namespace tarnwick_core_indexer::markdown_blocks
