#include "tarnwick_core_indexer/markdown_link_source.h"

#include <algorithm>

#include "tarnwick_core_support/ascii.h"

namespace tarnwick_core_indexer::markdown_link_source {
namespace {

using markdown_events::LinkKind;

constexpr std::size_t kNone = std::string_view::npos;

// True when the character at `pos` is escaped by an odd run of backslashes before it.
bool is_escaped(std::string_view text, std::size_t pos) {
  std::size_t backslashes = 0;
  while (pos > backslashes && text[pos - backslashes - 1] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// The part of a link text's beginning that is written the same in the source: plain ASCII
// letters, digits and spaces (escapes, entities and markup change everything after them).
std::string_view plain_prefix(std::string_view hint) {
  std::size_t n = 0;
  while (n < hint.size()) {
    const char c = hint[n];
    const bool plain = tarnwick_core_support::ascii::is_alnum(c) || c == ' ';
    if (!plain) break;
    ++n;
  }
  return hint.substr(0, n);
}

}  // namespace

LinkSourceLocator::LinkSourceLocator(std::string_view text) : text_(text) {
  // Lines end as the parser ends them: "\n", "\r\n" or a lone "\r".
  std::size_t begin = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines_.push_back({begin, i});
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      begin = i;
    } else {
      ++i;
    }
  }
  lines_.push_back({begin, text.size()});
}

void LinkSourceLocator::begin_block(SourcePosition start, SourcePosition end) {
  block_start_ = start;
  block_begin_ = 0;
  block_end_ = text_.size();
  if (start.line >= 1 && static_cast<std::size_t>(start.line) <= lines_.size() && start.column >= 1) {
    const Line& line = lines_[static_cast<std::size_t>(start.line) - 1];
    block_begin_ = std::min(line.begin + static_cast<std::size_t>(start.column) - 1, line.end);
  }
  if (end.line >= 1 && static_cast<std::size_t>(end.line) <= lines_.size()) {
    block_end_ = std::max(lines_[static_cast<std::size_t>(end.line) - 1].end, block_begin_);
  }
  cursor_ = block_begin_;
}

// Where a paragraph's text starts on a continuation line: after the container prefix (spaces,
// tabs and quote markers) and the indentation the parser skips.
std::size_t LinkSourceLocator::content_begin(const Line& line) const {
  std::size_t i = line.begin;
  while (i < line.end && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '>')) ++i;
  return i;
}

// Byte offset of a reported position, corrected for the shift of continuation lines, or kNone.
std::size_t LinkSourceLocator::predicted_offset(SourcePosition p) const {
  if (p.line < 1 || static_cast<std::size_t>(p.line) > lines_.size() || p.column < 1) return kNone;
  const Line& line = lines_[static_cast<std::size_t>(p.line) - 1];
  long offset = 0;
  if (p.line == block_start_.line) {
    offset = static_cast<long>(line.begin) + p.column - 1;
  } else {
    offset = static_cast<long>(content_begin(line)) + (p.column - block_start_.column);
  }
  if (offset < static_cast<long>(line.begin) || offset >= static_cast<long>(line.end)) return kNone;
  return static_cast<std::size_t>(offset);
}

// The start of the next run of exactly `run` backticks from `from` within the block, or kNone.
std::size_t LinkSourceLocator::closing_backticks(std::size_t from, std::size_t run) const {
  std::size_t i = from;
  while (i < block_end_) {
    if (text_[i] != '`') {
      ++i;
      continue;
    }
    std::size_t n = 0;
    while (i + n < block_end_ && text_[i + n] == '`') ++n;
    if (n == run) return i;
    i += n;
  }
  return kNone;
}

// The "]" that closes the bracket opened at `open`, skipping escapes and code spans and
// balancing nested brackets, or kNone within the block.
std::size_t LinkSourceLocator::label_end(std::size_t open) const {
  int depth = 0;
  std::size_t i = open;
  while (i < block_end_) {
    const char c = text_[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '`') {
      std::size_t run = 0;
      while (i + run < block_end_ && text_[i + run] == '`') ++run;
      const std::size_t close = closing_backticks(i + run, run);
      i = close == kNone ? i + run : close + run;
      continue;
    }
    if (c == '[') ++depth;
    if (c == ']' && --depth == 0) return i;
    ++i;
  }
  return kNone;
}

// Reads the link whose text opens at `open`. `last` is the offset of the link's last character,
// except for inline links, where it is the "]" that closes the text (the destination that
// follows is not measured).
bool LinkSourceLocator::classify_at(std::size_t open, LinkSyntax& syntax, std::size_t& last) const {
  const std::size_t close = label_end(open);
  if (close == kNone) return false;
  const std::size_t next = close + 1;
  syntax = {};
  last = close;
  if (next < block_end_ && text_[next] == '(') {
    syntax.kind = LinkKind::Inline;
    return true;
  }
  if (next < block_end_ && text_[next] == '[') {
    if (next + 1 < block_end_ && text_[next + 1] == ']') {
      syntax.kind = LinkKind::Collapsed;
      last = next + 1;
      return true;
    }
    // A label holds no unescaped brackets.
    for (std::size_t i = next + 1; i < block_end_; ++i) {
      if (text_[i] == '\\') {
        ++i;
      } else if (text_[i] == '[') {
        break;
      } else if (text_[i] == ']') {
        syntax.kind = LinkKind::Reference;
        syntax.label = label_text(next + 1, i);
        last = i;
        return true;
      }
    }
  }
  syntax.kind = LinkKind::Shortcut;
  return true;
}

// The label between `begin` and `end`; a label broken over lines loses the container prefixes
// of its later lines.
std::string LinkSourceLocator::label_text(std::size_t begin, std::size_t end) const {
  std::string label;
  std::size_t i = begin;
  while (i < end) {
    const std::size_t eol = text_.find_first_of("\r\n", i);
    if (eol == kNone || eol >= end) {
      label.append(text_.substr(i, end - i));
      break;
    }
    label.append(text_.substr(i, eol - i));
    label.push_back('\n');
    const auto line = std::upper_bound(lines_.begin(), lines_.end(), eol,
                                       [](std::size_t pos, const Line& l) { return pos < l.begin; });
    if (line == lines_.end()) break;
    i = std::min(content_begin(*line), end);
  }
  return label;
}

bool LinkSourceLocator::opens_with_bracket(SourcePosition reported_start) const {
  const std::size_t start = predicted_offset(reported_start);
  return start != kNone && start >= block_begin_ && start < block_end_ && text_[start] == '[';
}

LinkSyntax LinkSourceLocator::classify(SourcePosition reported_start, SourcePosition reported_end, bool image,
                                       std::string_view text_hint) {
  LinkSyntax syntax;
  std::size_t last = kNone;

  // The reported span, corrected, must begin with the link's bracket and end where its syntax does.
  const std::size_t start = predicted_offset(reported_start);
  const std::size_t end = predicted_offset(reported_end);
  const std::size_t open = image ? start + 1 : start;
  const bool opens_here = start != kNone && open < block_end_ && open >= block_begin_ && text_[open] == '[' &&
                          (!image || text_[start] == '!');
  if (opens_here && end != kNone && classify_at(open, syntax, last)) {
    const bool fits = syntax.kind == LinkKind::Inline ? (end > last && text_[end] == ')') : end == last;
    if (fits) {
      cursor_ = end + 1;
      return syntax;
    }
  }

  // Otherwise the first bracket of the right kind after the previous link whose text begins as
  // the parsed text does.
  const std::string_view hint = plain_prefix(text_hint);
  for (std::size_t i = std::max(cursor_, block_begin_); i < block_end_; ++i) {
    if (text_[i] != '[' || is_escaped(text_, i)) continue;
    const bool after_bang = i > 0 && text_[i - 1] == '!' && !is_escaped(text_, i - 1);
    if (after_bang != image) continue;
    if (!text_.substr(i + 1).starts_with(hint)) continue;
    if (!classify_at(i, syntax, last)) continue;
    cursor_ = last + 1;
    return syntax;
  }
  return LinkSyntax{};
}

}  // namespace tarnwick_core_indexer::markdown_link_source
