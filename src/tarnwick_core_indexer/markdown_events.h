// A CommonMark document as a flat stream of events in document order, the shape the chunker's
// block machine consumes. The parser behind it (cmark-gfm with only its table extension) stays
// in markdown_events.cpp, so another parser can be put in its place without touching the chunker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick_core_indexer::markdown_events {

// Containers that open and close around other events.
enum class Tag {
  Paragraph,
  Heading,
  BlockQuote,
  CodeBlock,
  HtmlBlock,
  List,
  Item,
  Table,
  TableHead,  // holds its cells directly, with no row around them
  TableRow,   // a body row
  TableCell,
  Emphasis,
  Strong,
  Link,
  Image,
};

// How a link or image was written. Unresolved references stay plain text with this parser, so
// the three unresolved kinds are never produced by it; consumers still name them for parsers
// that report them.
enum class LinkKind {
  Inline,             // [text](destination "title")
  Reference,          // [text][label]
  Collapsed,          // [text][]
  Shortcut,           // [text]
  Autolink,           // <https://example.com>
  Email,              // <someone@example.com>
  ReferenceUnknown,
  CollapsedUnknown,
  ShortcutUnknown,
};

enum class EventKind {
  Start,
  End,
  Text,        // a piece of text; inside a code block, the block's text
  Code,        // an inline code span, without its backticks
  InlineHtml,  // inline HTML as written
  Html,        // the text of an HTML block
  SoftBreak,
  HardBreak,
  Rule,        // a thematic break
};

// One event. Only the fields that its kind and tag name are meaningful; the texts are valid
// for the duration of the callback only.
struct MarkdownEvent {
  EventKind kind = EventKind::Text;
  Tag tag = Tag::Paragraph;  // Start and End
  std::string_view text;     // Text, Code, InlineHtml, Html

  std::uint8_t heading_level = 0;  // Start of Heading: 1 to 6
  bool fenced = false;             // Start of CodeBlock
  std::string_view info;           // Start of CodeBlock: the fence's info string, empty when indented

  LinkKind link_kind = LinkKind::Inline;  // Start of Link and Image
  std::string_view destination;
  std::string_view title;
  std::string_view label;  // the reference label of a Reference link, empty otherwise
};

class MarkdownEventSink {
 public:
  virtual ~MarkdownEventSink() = default;
  virtual void on_event(const MarkdownEvent& event) = 0;
};

// Parses `text` as CommonMark with pipe tables and every other extension off, and hands every
// event to `sink` in document order. Never fails: any text is some document.
void read_markdown_events(std::string_view text, MarkdownEventSink& sink);

}  // namespace tarnwick_core_indexer::markdown_events
