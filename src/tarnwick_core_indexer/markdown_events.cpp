#include "tarnwick_core_indexer/markdown_events.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarnwick_core_indexer/cmark_memory.h"
#include "tarnwick_core_indexer/markdown_link_source.h"
#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_indexer::markdown_events {
namespace {

using markdown_link_source::LinkSourceLocator;
using markdown_link_source::LinkSyntax;
using markdown_link_source::SourcePosition;

// Registration of cmark-gfm's extensions mutates a global list, so it happens exactly once.
cmark_syntax_extension* table_extension() {
  static cmark_syntax_extension* const extension = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return cmark_find_syntax_extension("table");
  }();
  if (extension == nullptr) tarnwick_core_support::fatal("cmark-gfm table extension must be registered");
  return extension;
}


std::string_view view(const char* s) { return s == nullptr ? std::string_view{} : std::string_view{s}; }

SourcePosition start_of(cmark_node* node) {
  return {cmark_node_get_start_line(node), cmark_node_get_start_column(node)};
}
SourcePosition end_of(cmark_node* node) {
  return {cmark_node_get_end_line(node), cmark_node_get_end_column(node)};
}

// The pipe-table extension's node kinds, told apart by their type names.
enum class TablePart { None, Table, Head, Row, Cell };

TablePart table_part(cmark_node* node) {
  if (cmark_node_get_syntax_extension(node) != table_extension()) return TablePart::None;
  const std::string_view name = view(cmark_node_get_type_string(node));
  if (name == "table") return TablePart::Table;
  if (name == "table_header") return TablePart::Head;
  if (name == "table_row") return TablePart::Row;
  if (name == "table_cell") return TablePart::Cell;
  return TablePart::None;
}

// Items of a tight list hold their paragraphs without paragraph events, as the chunker expects.
bool is_paragraph_of_tight_item(cmark_node* paragraph) {
  cmark_node* item = cmark_node_parent(paragraph);
  if (item == nullptr || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
  cmark_node* list = cmark_node_parent(item);
  return list != nullptr && cmark_node_get_list_tight(list) != 0;
}

class EventWriter {
 public:
  EventWriter(std::string_view text, MarkdownEventSink& sink) : links_(text), sink_(sink) {}

  void enter(cmark_node* node);
  void exit(cmark_node* node);

 private:
  void emit(EventKind kind, std::string_view text = {}) {
    MarkdownEvent event;
    event.kind = kind;
    event.text = text;
    sink_.on_event(event);
  }
  void start(Tag tag) {
    MarkdownEvent event;
    event.kind = EventKind::Start;
    event.tag = tag;
    sink_.on_event(event);
  }
  void end(Tag tag) {
    MarkdownEvent event;
    event.kind = EventKind::End;
    event.tag = tag;
    sink_.on_event(event);
  }
  void start_link(cmark_node* node, Tag tag);

  LinkSourceLocator links_;
  MarkdownEventSink& sink_;
};

void EventWriter::enter(cmark_node* node) {
  switch (table_part(node)) {
    case TablePart::Table: return start(Tag::Table);
    case TablePart::Head: return start(Tag::TableHead);
    case TablePart::Row: return start(Tag::TableRow);
    case TablePart::Cell:
      links_.begin_block(start_of(node), end_of(node));
      return start(Tag::TableCell);
    case TablePart::None: break;
  }
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
      links_.begin_block(start_of(node), end_of(node));
      if (!is_paragraph_of_tight_item(node)) start(Tag::Paragraph);
      return;
    case CMARK_NODE_HEADING: {
      links_.begin_block(start_of(node), end_of(node));
      MarkdownEvent event;
      event.kind = EventKind::Start;
      event.tag = Tag::Heading;
      event.heading_level = static_cast<std::uint8_t>(cmark_node_get_heading_level(node));
      sink_.on_event(event);
      return;
    }
    case CMARK_NODE_BLOCK_QUOTE: return start(Tag::BlockQuote);
    case CMARK_NODE_LIST: return start(Tag::List);
    case CMARK_NODE_ITEM: return start(Tag::Item);
    case CMARK_NODE_CODE_BLOCK: {
      MarkdownEvent event;
      event.kind = EventKind::Start;
      event.tag = Tag::CodeBlock;
      // The library writes through every out-parameter, so none may be null.
      int fence_length = 0;
      int fence_offset = 0;
      char fence_char = 0;
      event.fenced = cmark_node_get_fenced(node, &fence_length, &fence_offset, &fence_char) != 0;
      if (event.fenced) event.info = view(cmark_node_get_fence_info(node));
      sink_.on_event(event);
      const std::string_view code = view(cmark_node_get_literal(node));
      if (!code.empty()) emit(EventKind::Text, code);
      return end(Tag::CodeBlock);
    }
    case CMARK_NODE_HTML_BLOCK:
      start(Tag::HtmlBlock);
      emit(EventKind::Html, view(cmark_node_get_literal(node)));
      return end(Tag::HtmlBlock);
    case CMARK_NODE_THEMATIC_BREAK: return emit(EventKind::Rule);
    case CMARK_NODE_TEXT: {
      // The parser leaves empty text nodes behind trailing spaces; they are no text.
      const std::string_view text = view(cmark_node_get_literal(node));
      if (!text.empty()) emit(EventKind::Text, text);
      return;
    }
    case CMARK_NODE_SOFTBREAK: return emit(EventKind::SoftBreak);
    case CMARK_NODE_LINEBREAK: return emit(EventKind::HardBreak);
    case CMARK_NODE_CODE: return emit(EventKind::Code, view(cmark_node_get_literal(node)));
    case CMARK_NODE_HTML_INLINE: return emit(EventKind::InlineHtml, view(cmark_node_get_literal(node)));
    case CMARK_NODE_EMPH: return start(Tag::Emphasis);
    case CMARK_NODE_STRONG: return start(Tag::Strong);
    case CMARK_NODE_LINK: return start_link(node, Tag::Link);
    case CMARK_NODE_IMAGE: return start_link(node, Tag::Image);
    default: return;  // the document itself; footnotes and custom nodes are never produced
  }
}

void EventWriter::exit(cmark_node* node) {
  switch (table_part(node)) {
    case TablePart::Table: return end(Tag::Table);
    case TablePart::Head: return end(Tag::TableHead);
    case TablePart::Row: return end(Tag::TableRow);
    case TablePart::Cell: return end(Tag::TableCell);
    case TablePart::None: break;
  }
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
      if (!is_paragraph_of_tight_item(node)) end(Tag::Paragraph);
      return;
    case CMARK_NODE_HEADING: return end(Tag::Heading);
    case CMARK_NODE_BLOCK_QUOTE: return end(Tag::BlockQuote);
    case CMARK_NODE_LIST: return end(Tag::List);
    case CMARK_NODE_ITEM: return end(Tag::Item);
    case CMARK_NODE_EMPH: return end(Tag::Emphasis);
    case CMARK_NODE_STRONG: return end(Tag::Strong);
    case CMARK_NODE_LINK: return end(Tag::Link);
    case CMARK_NODE_IMAGE: return end(Tag::Image);
    default: return;
  }
}

void EventWriter::start_link(cmark_node* node, Tag tag) {
  MarkdownEvent event;
  event.kind = EventKind::Start;
  event.tag = tag;
  event.destination = view(cmark_node_get_url(node));
  event.title = view(cmark_node_get_title(node));

  cmark_node* child = cmark_node_first_child(node);
  const bool text_first = child != nullptr && cmark_node_get_type(child) == CMARK_NODE_TEXT;
  const std::string_view child_text = text_first ? view(cmark_node_get_literal(child)) : std::string_view{};

  // Autolinks are told by their shape in the tree, since their source positions are as unsure as
  // any: the only child is the address itself, or the address without "mailto:" for e-mail. An
  // inline link can have that shape too ([x](x)); where the source shows its bracket, it is read
  // as the link it is.
  constexpr std::string_view kMailto = "mailto:";
  const bool single_text = tag == Tag::Link && text_first && cmark_node_next(child) == nullptr;
  const bool is_address = child_text == event.destination;
  const bool is_mail_address =
      event.destination.starts_with(kMailto) && child_text == event.destination.substr(kMailto.size());
  if (single_text && (is_address || is_mail_address) && !links_.opens_with_bracket(start_of(node))) {
    event.link_kind = is_address ? LinkKind::Autolink : LinkKind::Email;
    return sink_.on_event(event);
  }

  const LinkSyntax syntax = links_.classify(start_of(node), end_of(node), tag == Tag::Image, child_text);
  event.link_kind = syntax.kind;
  event.label = syntax.label;
  sink_.on_event(event);
}

}  // namespace

void read_markdown_events(std::string_view text, MarkdownEventSink& sink) {
  // Source positions are needed to tell the kinds of reference links apart; UTF-8 validation
  // keeps every text handed on well-formed even when the input is not.
  // The parser, the document and the iterator are freed with `memory`, all at once, also when a
  // failed allocation (std::bad_alloc) unwinds the parse.
  cmark_memory::ParseMemory memory;
  cmark_parser* const parser = cmark_parser_new_with_mem(CMARK_OPT_SOURCEPOS | CMARK_OPT_VALIDATE_UTF8,
                                                         memory.allocator());
  if (parser == nullptr) tarnwick_core_support::fatal("cmark-gfm parser allocation must succeed");
  if (cmark_parser_attach_syntax_extension(parser, table_extension()) == 0) {
    tarnwick_core_support::fatal("cmark-gfm table extension must attach");
  }
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* const document = cmark_parser_finish(parser);
  if (document == nullptr) tarnwick_core_support::fatal("cmark-gfm must produce a document");

  // Runs of text are cut by the parser at brackets, escapes and entities; joined, they reach the
  // chunker as the text a reader sees, without spaces inserted at those cuts.
  cmark_consolidate_text_nodes(document);

  EventWriter writer(text, sink);
  cmark_iter* const iter = cmark_iter_new(document);
  for (cmark_event_type ev = cmark_iter_next(iter); ev != CMARK_EVENT_DONE; ev = cmark_iter_next(iter)) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (ev == CMARK_EVENT_ENTER) {
      writer.enter(node);
    } else {
      writer.exit(node);
    }
  }
}

}  // namespace tarnwick_core_indexer::markdown_events
