/*
 * Turns the parser's event stream into blocks that own their text. BlockMachine is in one state at
 * a time: Idle picks a state from a Start event, and that state's handler receives the events that
 * follow until the End that closes the block, when the result is stored and Idle returns. Blocks
 * inside a list or quote add to the text of the enclosing one instead of becoming entries
 * themselves. Text goes through InlineCollector, with one collector per simple block, top-level
 * list item or table cell.
 */
#include "tarnwick_core_indexer/markdown_blocks.h"

#include <optional>
#include <utility>

#include "tarnwick_core_indexer/markdown_events.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::markdown_blocks {
namespace {

using markdown_events::EventKind;
using markdown_events::LinkKind;
using markdown_events::MarkdownEvent;
using markdown_events::Tag;
using tarnwick_core_support::ends_with_unicode_white_space;
using tarnwick_core_support::starts_with_unicode_white_space;
using tarnwick_core_support::trim_unicode_white_space;

std::string trimmed(std::string_view text) { return std::string(trim_unicode_white_space(text)); }

// An open link or image while its text is collected.
struct LinkContext {
  std::string destination;
  std::string title;
  std::string label;
  LinkKind link_kind = LinkKind::Inline;
};

// The text gathered for one block, list item or table cell.
struct InlineCollector {
  std::string text;
  std::vector<LinkContext> links;

  // Pieces are kept apart by one space unless White_Space already separates them; a line break
  // is the piece "\n", so it neither gets nor causes a space.
  void append_spaced(std::string_view piece) {
    // An empty piece must return before the spacing rule, or it would leave a stray space behind.
    if (piece.empty()) return;
    // The space goes in even where the source had none: "foo" followed by a bold "bar" gives "foo
    // bar".
    if (!text.empty() && !ends_with_unicode_white_space(text) && !starts_with_unicode_white_space(piece)) {
      text.push_back(' ');
    }
    text.append(piece);
  }

  // What every collector does with an event its state does not handle itself. Markup leaves no
  // trace; a link leaves its text and then what it points to.
  void apply_inline(const MarkdownEvent& event) {
    switch (event.kind) {
      case EventKind::Text:
      case EventKind::Code:
      case EventKind::InlineHtml: return append_spaced(event.text);
      case EventKind::SoftBreak:
      case EventKind::HardBreak: return append_spaced("\n");
      case EventKind::Start:
        if (event.tag == Tag::Link || event.tag == Tag::Image) {
          // The context keeps its own copies, because the target is written only at the End event,
          // after the link's text has been collected.
          links.push_back({std::string(event.destination), std::string(event.title), std::string(event.label),
                           event.link_kind});
        }
        return;
      case EventKind::End:
        if ((event.tag == Tag::Link || event.tag == Tag::Image) && !links.empty()) {
          // Links and images can nest, as with an image inside a link, so the End event belongs to
          // the context opened last.
          const LinkContext link = std::move(links.back());
          links.pop_back();
          // An inline link with text "docs", destination "a.md" and title "Guide" leaves "docs
          // a.md Guide". A reference link adds its label, and the remaining kinds add nothing
          // beyond their text.
          if (link.link_kind == LinkKind::Inline) {
            append_spaced(trim_unicode_white_space(link.destination));
            append_spaced(trim_unicode_white_space(link.title));
          } else if (link.link_kind == LinkKind::Reference) {
            append_spaced(trim_unicode_white_space(link.label));
          }
        }
        return;
      case EventKind::Html:
      case EventKind::Rule: return;
    }
  }
};

// The top-level list item being read, with what decides whether it is a labelled entry.
struct ItemState {
  InlineCollector collector;
  std::string strong_text;
  std::string after_strong;
  // Counts the item's paragraphs and code blocks, with content that comes without a paragraph
  // event counted as one block. Any count but 1 rules out a label.
  int blocks = 0;
  bool in_first_block = false;
  bool strong_seen = false;
  bool in_strong = false;
  bool text_before_strong = false;
  // Set by an inner list or a code block; either one keeps the item from being labelled.
  bool nested = false;

  // Items of a tight list send no paragraph events, so their first piece of content has to open
  // the first block itself. After a paragraph start this does nothing, as the count is already
  // above zero.
  void start_content() {
    if (blocks == 0) {
      blocks = 1;
      in_first_block = true;
    }
  }

  // Only the first block of the item can hold the label: the first strong span, unless text
  // came before it.
  void capture(std::string_view piece) {
    if (!in_first_block) return;
    if (in_strong) {
      strong_text.append(piece);
    } else if (strong_seen) {
      after_strong.append(piece);
    } else if (!trim_unicode_white_space(piece).empty()) {
      // Blank text ahead of the bold span does not count, so leading spaces or a line break cannot
      // cost the item its label.
      text_before_strong = true;
    }
  }

  ListItem finish() const {
    ListItem item{trimmed(collector.text), false};
    // The colon may stand inside the bold span or directly after it, so "**Name:** x" and
    // "**Name**: x" both qualify.
    const bool colon = tarnwick_core_support::trim_unicode_white_space_end(strong_text).ends_with(':') ||
                       tarnwick_core_support::trim_unicode_white_space_start(after_strong).starts_with(':');
    // A final '.' marks the item as unlabelled: "**Name**: x" is labelled, "**Name**: x." is not.
    item.labelled = !nested && blocks == 1 && strong_seen && colon && !item.text.ends_with('.');
    return item;
  }
};

struct Idle {};
struct HeadingState {
  InlineCollector collector;
  std::uint8_t level = 1;
};
struct ParagraphState {
  InlineCollector collector;
};
struct QuoteState {
  InlineCollector collector;
};
struct CodeState {
  std::string language;
  InlineCollector collector;
};
struct HtmlState {};
struct ListState {
  std::vector<ListItem> items;
  int depth = 1;  // open lists, this one included
  std::optional<ItemState> current;
};
// `row` and `cell` hold a value only between their Start and End events, and that is how the
// handler knows where a piece of text belongs.
struct TableState {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::optional<std::vector<std::string>> row;
  std::optional<InlineCollector> cell;
  bool in_head = false;
};

using BlockState =
    std::variant<Idle, HeadingState, ParagraphState, QuoteState, CodeState, HtmlState, ListState, TableState>;

bool is_start(const MarkdownEvent& e, Tag tag) { return e.kind == EventKind::Start && e.tag == tag; }
bool is_end(const MarkdownEvent& e, Tag tag) { return e.kind == EventKind::End && e.tag == tag; }

// The trimmed info string of a fenced block; empty for an indented one.
std::string code_language(const MarkdownEvent& e) { return e.fenced ? trimmed(e.info) : std::string(); }

class BlockMachine final : public markdown_events::MarkdownEventSink {
 public:
  void on_event(const MarkdownEvent& event) override {
    // A handler may replace state_ while its `state` argument still refers into it. Once it has
    // called finish, it must return without touching that reference again.
    std::visit([&](auto& state) { handle(state, event); }, state_);
  }

  // Moves the blocks out, so call it once, after the last event.
  std::vector<MarkdownBlock> take_blocks() { return std::move(blocks_); }

 private:
  void handle(Idle&, const MarkdownEvent& e);
  void handle(HeadingState& s, const MarkdownEvent& e);
  void handle(ParagraphState& s, const MarkdownEvent& e);
  void handle(QuoteState& s, const MarkdownEvent& e);
  void handle(CodeState& s, const MarkdownEvent& e);
  void handle(HtmlState& s, const MarkdownEvent& e);
  void handle(ListState& s, const MarkdownEvent& e);
  void handle(TableState& s, const MarkdownEvent& e);

  // Adds a block and returns to Idle; `block` must not refer into the current state.
  template <typename Block>
  void finish(Block block) {
    blocks_.emplace_back(std::in_place_type<Block>, std::move(block));
    state_ = Idle{};
  }

  // Starts as Idle, because a variant default-constructs its first alternative.
  BlockState state_;
  std::vector<MarkdownBlock> blocks_;
};

void BlockMachine::handle(Idle&, const MarkdownEvent& e) {
  if (e.kind == EventKind::Rule) {
    blocks_.emplace_back(std::in_place_type<Rule>);
    return;
  }
  // Stray text and End events outside a block stop here, such as the outer End left over after a
  // nested quote has closed the state.
  if (e.kind != EventKind::Start) return;
  switch (e.tag) {
    case Tag::Paragraph: state_ = ParagraphState{}; return;
    case Tag::Heading: state_ = HeadingState{{}, e.heading_level}; return;
    case Tag::BlockQuote: state_ = QuoteState{}; return;
    case Tag::CodeBlock: state_ = CodeState{code_language(e), {}}; return;
    case Tag::HtmlBlock: state_ = HtmlState{}; return;
    case Tag::List: state_ = ListState{}; return;
    case Tag::Table: state_ = TableState{}; return;
    default: return;
  }
}

void BlockMachine::handle(HeadingState& s, const MarkdownEvent& e) {
  if (!is_end(e, Tag::Heading)) return s.collector.apply_inline(e);
  finish(Heading{trimmed(s.collector.text), s.level});
}

void BlockMachine::handle(ParagraphState& s, const MarkdownEvent& e) {
  if (!is_end(e, Tag::Paragraph)) return s.collector.apply_inline(e);
  finish(Paragraph{trimmed(s.collector.text)});
}

// Everything inside a quote runs into its text. The first end of a quote closes it, so the rest
// of an outer quote around a nested one is read as if it stood outside.
void BlockMachine::handle(QuoteState& s, const MarkdownEvent& e) {
  if (is_start(e, Tag::CodeBlock)) {
    // Only the info string is added here; the code itself follows as a Text event and is taken by
    // the last branch.
    if (e.fenced) s.collector.append_spaced(trim_unicode_white_space(e.info));
  } else if (is_end(e, Tag::Paragraph) || is_end(e, Tag::Item)) {
    s.collector.append_spaced("\n");
  } else if (is_end(e, Tag::BlockQuote)) {
    finish(Quote{trimmed(s.collector.text)});
  } else {
    s.collector.apply_inline(e);
  }
}

void BlockMachine::handle(CodeState& s, const MarkdownEvent& e) {
  switch (e.kind) {
    case EventKind::Text: return s.collector.append_spaced(e.text);
    case EventKind::SoftBreak:
    case EventKind::HardBreak: return s.collector.append_spaced("\n");
    case EventKind::End:
      // A code block without any Text event still yields an entry, with empty code.
      if (e.tag == Tag::CodeBlock) finish(Code{trimmed(s.language), trimmed(s.collector.text)});
      return;
    default: return;
  }
}

void BlockMachine::handle(HtmlState&, const MarkdownEvent& e) {
  if (is_end(e, Tag::HtmlBlock)) finish(Html{});
}

// Only top-level items become entries; nested items add their text on new lines of their parent.
void BlockMachine::handle(ListState& s, const MarkdownEvent& e) {
  if (is_start(e, Tag::List)) {
    ++s.depth;
    // An inner list disqualifies the enclosing item from being labelled, even if the list turns
    // out to be empty.
    if (s.current) s.current->nested = true;
    return;
  }
  if (is_start(e, Tag::Item)) {
    if (s.depth == 1) {
      s.current.emplace();
    } else if (s.current) {
      s.current->nested = true;
      s.current->collector.append_spaced("\n");
    }
    return;
  }
  if (is_end(e, Tag::List)) {
    // The depth starts at 1 because Idle has already consumed the outer Start. With one inner list
    // it goes 1, 2, 1, 0, and only the last End stores the list.
    if (--s.depth == 0) finish(List{std::move(s.items)});
    return;
  }
  // Inner items end while the depth is still 2 or more, so they pass this test by and leave the
  // current item open.
  if (is_end(e, Tag::Item) && s.depth == 1) {
    if (s.current) {
      s.items.push_back(s.current->finish());
      s.current.reset();
    }
    return;
  }
  if (!s.current) return;
  ItemState& item = *s.current;
  switch (e.kind) {
    case EventKind::Text:
    case EventKind::Code:
    case EventKind::InlineHtml:
      item.start_content();
      // Each piece goes two ways: capture sorts it for the label test, and the collector adds it
      // to the item's text.
      item.capture(e.text);
      return item.collector.append_spaced(e.text);
    case EventKind::SoftBreak:
    case EventKind::HardBreak:
      item.start_content();
      item.capture("\n");
      return item.collector.append_spaced("\n");
    case EventKind::Start:
      if (e.tag == Tag::Paragraph) {
        // Must be read before the count goes up: only the paragraph that finds it at zero is the
        // first block.
        item.in_first_block = item.blocks == 0;
        ++item.blocks;
        return;
      }
      if (e.tag == Tag::CodeBlock) {
        ++item.blocks;
        item.nested = true;
        const std::string language = code_language(e);
        item.capture(language);
        return item.collector.append_spaced(language);
      }
      if (e.tag == Tag::Strong) {
        item.start_content();
        // Later bold spans are not labels; their text counts as what follows the first one.
        if (item.in_first_block && !item.text_before_strong && !item.strong_seen) {
          item.strong_seen = true;
          item.in_strong = true;
        }
        return;
      }
      break;
    case EventKind::End:
      if (e.tag == Tag::Paragraph) {
        // Text after the first paragraph no longer reaches the label test, though it still joins
        // the item's text.
        item.in_first_block = false;
        return item.collector.append_spaced("\n");
      }
      if (e.tag == Tag::CodeBlock) return item.collector.append_spaced("\n");
      if (e.tag == Tag::Strong) {
        item.in_strong = false;
        return;
      }
      break;
    default: break;
  }
  // Link and image events end up here. Their destinations, titles and labels therefore enter the
  // item's text but never the strings searched for the label's colon.
  item.collector.apply_inline(e);
}

// The head holds its cells directly; body rows hold theirs.
void BlockMachine::handle(TableState& s, const MarkdownEvent& e) {
  if (is_start(e, Tag::TableHead)) {
    s.in_head = true;
  } else if (is_end(e, Tag::TableHead)) {
    s.in_head = false;
  } else if (is_start(e, Tag::TableRow)) {
    s.row.emplace();
  } else if (is_start(e, Tag::TableCell)) {
    s.cell.emplace();
  } else if (is_end(e, Tag::TableCell)) {
    // A cell's End without an open cell is ignored.
    if (!s.cell) return;
    std::string text = trimmed(s.cell->text);
    s.cell.reset();
    // An open row takes the cell first; the header gets it directly only when the head has no row
    // of its own.
    if (s.row) {
      s.row->push_back(std::move(text));
    } else if (s.in_head) {
      s.header.push_back(std::move(text));
    }
  } else if (is_end(e, Tag::TableRow)) {
    if (!s.row) return;
    std::vector<std::string> row = std::move(*s.row);
    s.row.reset();
    // Covers a head that wraps its cells in a row: that row replaces the header instead of joining
    // the body.
    if (s.in_head) {
      s.header = std::move(row);
    } else {
      s.rows.push_back(std::move(row));
    }
  } else if (is_end(e, Tag::Table)) {
    finish(Table{std::move(s.header), std::move(s.rows)});
  } else if (s.cell) {
    // Events between cells have no collector to go to and are dropped.
    s.cell->apply_inline(e);
  }
}

}  // namespace

// The parser calls on_event for the whole document before it returns, so the blocks are complete
// when taken. They hold their own strings and do not depend on `text` afterwards.
std::vector<MarkdownBlock> read_markdown_blocks(std::string_view text) {
  BlockMachine machine;
  markdown_events::read_markdown_events(text, machine);
  return machine.take_blocks();
}

}  // namespace tarnwick_core_indexer::markdown_blocks
