/*
 * Checks the event stream that the markdown reader pushes into a sink. Recorder turns each event
 * into a short word, events_of joins the words, and the table compares the resulting line with the
 * expected one, so order, nesting and content are tested together. A second test uses a sink that
 * throws in the middle of a document, to show that the reader can be left by an exception and used
 * again afterwards.
 */
#include "tarnwick_core_indexer/markdown_events.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace tarnwick_core_indexer::markdown_events {
namespace {

// There is no default label, so a compiler that warns about unhandled enumerators will point at a
// newly added Tag. The "?" is reached only by a value without a case.
std::string tag_name(Tag tag) {
  switch (tag) {
    case Tag::Paragraph: return "p";
    case Tag::Heading: return "h";
    case Tag::BlockQuote: return "quote";
    case Tag::CodeBlock: return "code";
    case Tag::HtmlBlock: return "html";
    case Tag::List: return "list";
    case Tag::Item: return "item";
    case Tag::Table: return "table";
    case Tag::TableHead: return "head";
    case Tag::TableRow: return "row";
    case Tag::TableCell: return "cell";
    case Tag::Emphasis: return "em";
    case Tag::Strong: return "strong";
    case Tag::Link: return "link";
    case Tag::Image: return "img";
  }
  return "?";
}

// The trailing "?" marks the Unknown kinds. No expected stream below contains one: a reference
// without a definition, as in "[a][no]", stays plain text.
std::string kind_name(LinkKind kind) {
  switch (kind) {
    case LinkKind::Inline: return "inline";
    case LinkKind::Reference: return "reference";
    case LinkKind::Collapsed: return "collapsed";
    case LinkKind::Shortcut: return "shortcut";
    case LinkKind::Autolink: return "autolink";
    case LinkKind::Email: return "email";
    case LinkKind::ReferenceUnknown: return "reference?";
    case LinkKind::CollapsedUnknown: return "collapsed?";
    case LinkKind::ShortcutUnknown: return "shortcut?";
  }
  return "?";
}

// Every event as one short word, so a whole stream reads as one line.
class Recorder final : public MarkdownEventSink {
 public:
  // A word starting with + opens a tag and one starting with - closes it. Text is put in quotes
  // because it may itself contain spaces, which would otherwise blur into the separators between
  // words.
  void on_event(const MarkdownEvent& e) override {
    switch (e.kind) {
      // The braces are required: word is initialized in this case, and the jump to a later case
      // label may not cross that initialization.
      case EventKind::Start: {
        std::string word = fmt::format("+{}", tag_name(e.tag));
        if (e.tag == Tag::Heading) word += std::to_string(e.heading_level);
        // The info string is printed only for fenced blocks, and in full: "json x" gives
        // +code[json x].
        if (e.tag == Tag::CodeBlock) word += e.fenced ? fmt::format("[{}]", e.info) : std::string("[indented]");
        // Title and label are quoted even when empty, so a missing one is visible as '' and the
        // four parts keep their places.
        if (e.tag == Tag::Link || e.tag == Tag::Image) {
          word += fmt::format("({} {} '{}' '{}')", kind_name(e.link_kind), e.destination, e.title, e.label);
        }
        return words.push_back(word);
      }
      case EventKind::End: return words.push_back(fmt::format("-{}", tag_name(e.tag)));
      case EventKind::Text: return words.push_back(fmt::format("'{}'", e.text));
      case EventKind::Code: return words.push_back(fmt::format("`{}`", e.text));
      // The event text already includes its own angle brackets, so a <b> tag appears as <<b>> in
      // the expected streams.
      case EventKind::InlineHtml: return words.push_back(fmt::format("<{}>", e.text));
      case EventKind::Html: return words.push_back(fmt::format("html'{}'", e.text));
      case EventKind::SoftBreak: return words.push_back("soft");
      case EventKind::HardBreak: return words.push_back("hard");
      case EventKind::Rule: return words.push_back("rule");
    }
  }
  std::vector<std::string> words;
};

// The recorder is created anew for each call, so no words carry over between documents. A document
// without events gives an empty string.
std::string events_of(std::string_view markdown) {
  Recorder recorder;
  read_markdown_events(markdown, recorder);
  return fmt::format("{}", fmt::join(recorder.words, " "));
}

// The input and its whole expected stream; a surplus, missing or reordered event makes the strings
// differ.
struct EventCase {
  const char* markdown;
  const char* events;
};

// Labels keep the spelling of the place that uses them: "[a][Lb]" finds the definition of lb but
// reports Lb. Collapsed and shortcut links report no label, since their text already serves as
// one. An email link gains mailto: in its destination but not in its text. An HTML block ends in a
// newline even where the source has none. The later cases place references on continuation lines
// of items and quotes and inside table cells, where line prefixes and cell borders must not upset
// the labels. A table without body rows has a head and no row events.
const EventCase kCases[] = {
    {"", ""},
    {"## Title\n", "+h2 'Title' -h"},
    {"a *b* **c**\nd  \ne", "+p 'a ' +em 'b' -em ' ' +strong 'c' -strong soft 'd' hard 'e' -p"},
    // Tight items hold their text without paragraph events; loose ones keep them.
    {"- a\n- b", "+list +item 'a' -item +item 'b' -item -list"},
    {"- a\n\n- b", "+list +item +p 'a' -p -item +item +p 'b' -p -item -list"},
    {"- a\n  - b", "+list +item 'a' +list +item 'b' -item -list -item -list"},
    {"> q\n> > r", "+quote +p 'q' -p +quote +p 'r' -p -quote -quote"},
    {"```json x\n{}\n```", "+code[json x] '{}\n' -code"},
    {"    ind\n", "+code[indented] 'ind\n' -code"},
    {"<div>\nx\n</div>", "+html html'<div>\nx\n</div>\n' -html"},
    {"a <b>c</b>", "+p 'a ' <<b>> 'c' <</b>> -p"},
    {"x `y` z", "+p 'x ' `y` ' z' -p"},
    {"---", "rule"},
    // The head holds its cells directly; body rows are rows.
    {"| a | b |\n|---|---|\n| 1 | 2 |",
     "+table +head +cell 'a' -cell +cell 'b' -cell -head +row +cell '1' -cell +cell '2' -cell -row -table"},
    // Link kinds and reference labels.
    {"[a](u \"T\")", "+p +link(inline u 'T' '') 'a' -link -p"},
    {"![alt](i.png)", "+p +img(inline i.png '' '') 'alt' -img -p"},
    {"[a][Lb]\n\n[lb]: /r 'R'", "+p +link(reference /r 'R' 'Lb') 'a' -link -p"},
    {"[a][]\n\n[a]: /r", "+p +link(collapsed /r '' '') 'a' -link -p"},
    {"[a]\n\n[a]: /r", "+p +link(shortcut /r '' '') 'a' -link -p"},
    {"<http://x.io>", "+p +link(autolink http://x.io '' '') 'http://x.io' -link -p"},
    {"<me@x.io>", "+p +link(email mailto:me@x.io '' '') 'me@x.io' -link -p"},
    {"[a](a)", "+p +link(inline a '' '') 'a' -link -p"},
    {"[no] [a][no]", "+p '[no] [a][no]' -p"},
    {"- x [a][Lb]\n  y [b](u)\n\n[lb]: /r",
     "+list +item 'x ' +link(reference /r '' 'Lb') 'a' -link soft 'y ' +link(inline u '' '') 'b' -link -item -list"},
    {"> x\n>  [a][] [b][Lb]\n\n[a]: /a\n[lb]: /r",
     "+quote +p 'x' soft +link(collapsed /a '' '') 'a' -link ' ' +link(reference /r '' 'Lb') 'b' -link -p -quote"},
    {"| [a][Lb] | [b] |\n|---|---|\n\n[lb]: /r\n[b]: /b",
     "+table +head +cell +link(reference /r '' 'Lb') 'a' -link -cell +cell +link(shortcut /b '' '') 'b' -link -cell "
     "-head -table"},
};

TEST(ReadMarkdownEvents, Streams) {
  for (const auto& c : kCases) {
    // Names the failing markdown, as the comparison itself prints just the two event streams.
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(events_of(c.markdown), c.events);
  }
}

// Memory running out part way through a document unwinds the parse with std::bad_alloc, and
// everything the parse allocated is freed with it (the sanitized build checks for leaks); the
// next parse on the thread reads as before.
TEST(ReadMarkdownEvents, AFailedAllocationFreesTheParse) {
  // Stands in for a failed allocation by throwing from the callback, at an event chosen by number.
  // The count starts at 1 for the first event.
  class FailingAt final : public MarkdownEventSink {
   public:
    explicit FailingAt(int event) : left_(event) {}
    void on_event(const MarkdownEvent&) override {
      if (--left_ == 0) throw std::bad_alloc();
    }

   private:
    // Events left until the throw. It must start at 1 or more: from 0 the first decrement gives
    // −1, and the test for zero would not be met.
    int left_;
  };
  std::string document;
  // By the event rules above a section gives 28 events: 3 for the heading, 20 for the table and 5
  // for the list. Event 40 thus falls into the table head of the second section and event 700
  // closes the 25th, well within 200 sections.
  for (int i = 0; i < 200; ++i) {
    document += fmt::format("# H{}\n\n| a | b |\n|---|---|\n| [x][r] | {} |\n\n- i\n", i, i);
  }
  // The definition comes last although each table refers to it, so the reader must know it before
  // it reports the first link.
  document += "\n[r]: /r\n";
  for (const int event : {1, 40, 700}) {
    FailingAt sink(event);
    EXPECT_THROW(read_markdown_events(document, sink), std::bad_alloc);
  }
  // The same thread parses again, with heading and link, to show that the aborted runs left
  // nothing behind that changes the result.
  EXPECT_EQ(events_of("# a\n\n[b](c)"), "+h1 'a' -h +p +link(inline c '' '') 'b' -link -p");
}

}  // namespace
}  // namespace tarnwick_core_indexer::markdown_events
