// Reads from the source text how a parsed link was written: inline, full reference (with its
// label), collapsed or shortcut. cmark-gfm resolves references into plain destinations and keeps
// no trace of the syntax, and its inline source positions are only exact on the first line of a
// block: on later lines of a paragraph each line's columns are shifted by that line's container
// prefix, and a backslash line break leaves the line count behind. So a reported span is first
// corrected, then checked against the brackets actually written there; when it does not fit, the
// link is searched for in its block after the previous link.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/markdown_events.h"

namespace tarnwick_core_indexer::markdown_link_source {

// A position as the parser reports it: 1-based line, 1-based column counted in bytes.
struct SourcePosition {
  int line = 0;
  int column = 0;
};

struct LinkSyntax {
  markdown_events::LinkKind kind = markdown_events::LinkKind::Inline;
  std::string label;  // the label as written between its brackets, for Reference only
};

// One per parsed document. `text` must outlive the locator and be exactly what the parser read.
class LinkSourceLocator {
 public:
  explicit LinkSourceLocator(std::string_view text);

  // Called when a paragraph, heading or table cell opens: block positions are exact, and links
  // are only searched for inside the current block.
  void begin_block(SourcePosition start, SourcePosition end);

  // True when the source shows a "[" where the parser reports a link of the current block to
  // start; false when it shows anything else or the position cannot be placed.
  bool opens_with_bracket(SourcePosition reported_start) const;

  // The syntax of the next link or image of the current block. `reported_start` and
  // `reported_end` are the parser's span of the whole link; `text_hint` is the beginning of the
  // link's text as parsed (may be empty). Falls back to Inline, the common form, when the link
  // cannot be found in the source at all.
  LinkSyntax classify(SourcePosition reported_start, SourcePosition reported_end, bool image,
                      std::string_view text_hint);

 private:
  struct Line {
    std::size_t begin;
    std::size_t end;  // before the line ending
  };

  std::size_t content_begin(const Line& line) const;
  std::size_t predicted_offset(SourcePosition p) const;
  std::size_t closing_backticks(std::size_t from, std::size_t run) const;
  std::size_t label_end(std::size_t open) const;
  bool classify_at(std::size_t open, LinkSyntax& syntax, std::size_t& last) const;
  std::string label_text(std::size_t begin, std::size_t end) const;

  std::string_view text_;
  std::vector<Line> lines_;
  SourcePosition block_start_;
  std::size_t block_begin_ = 0;
  std::size_t block_end_ = 0;
  std::size_t cursor_ = 0;
};

}  // namespace tarnwick_core_indexer::markdown_link_source
