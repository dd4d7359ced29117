/*
 * Feeds markdown to format_markdown and checks the chunks, the warnings and the left_out count it
 * returns. Exact results are pinned by a table built in cases() and walked by a single test, with
 * helpers for the inputs whose length decides the outcome. The other tests cover ill-formed bytes,
 * the bound on total chunk bytes, and random documents, for which only properties that must hold
 * whatever the input are checked.
 */
#include "tarnwick_core_indexer/chunker.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tarnwick_core_indexer/row_bound.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::chunker {
namespace {

struct ChunkCase {
  const char* name;
  std::string markdown;
  std::vector<std::string> chunks;
  // Rows that expect no warning leave this out, and still check that none is given, since the
  // empty default is compared too.
  std::vector<std::string> warnings = {};
};

// Repeats bytes, not characters: repeat("\xC3\xA9", 2048) makes 2048 characters in 4096 bytes, so
// a line limit counted in bytes would drop a line that one counted in characters keeps.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

// n lines of `width` letters x joined with "\n": one paragraph of n * width + n - 1 characters.
std::string long_paragraph(std::size_t lines, std::size_t width) {
  // In the row with the notice under two headers, the pieces join into 1244 + 1 + 2491 + 1 + 1243
  // = 4980 characters, and "# Plans\n\n## Budget\n\n" adds 20. The 5,000 in the notice is thus the
  // size of the whole chunk, headings included.
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) {
    // The separator goes before each line but the first, so no line break ends the text and the
    // lengths come out exact. long_paragraph(4, 1022) has 4 * 1022 + 3 = 4091 characters; with the
    // 5 of "# H\n\n" the chunk has exactly 4096 and is kept, and one more x turns it into a
    // notice.
    if (i > 0) out.push_back('\n');
    out.append(width, 'x');
  }
  return out;
}

// A document gets one warning for all its dropped lines, with n as their total: one long line in
// the first paragraph and two in the last give a single text with 3.
std::string dropped_warning(int n) {
  return fmt::format("Dropped {} line(s) exceeding 2048 chars during markdown sanitization", n);
}

// The expected chunks follow one layout: the open headings from the outermost in, then the
// paragraph leading into a list or table, then a table's header row, then the item or row itself,
// with a blank line between the parts. The line limit includes a carriage return: 2047 letters
// plus "\r" make 2048 and stay, while 2048 plus "\r" make 2049 and are dropped.
const std::vector<ChunkCase>& cases() {
  // List items merge into one chunk when at least two of them start with a bold label and these
  // are at least half of the list: two of four merge, two of five stay apart, and so does one of
  // two. An item with a second paragraph, a nested list or a code block doesn't count as labelled,
  // but is merged with the rest when the others suffice. The table is built on the first call and
  // lives to the end of the run, so the returned reference stays valid.
  static const std::vector<ChunkCase> kCases = {
      // Empty input and headings.
      {"empty", "", {}},
      {"blank lines only", "\n\n   \n\t\n", {}},
      {"headings only", "# A\n\n## B\n\nC\n=\n", {}},
      {"paragraph without headings", "Plain words.", {"Plain words."}},
      {"trail outermost first", "# Plans\n\n## Budget\n\nRent is due.", {"# Plans\n\n## Budget\n\nRent is due."}},
      {"equal level replaces", "# A\n\n## B\n\none\n\n## C\n\ntwo", {"# A\n\n## B\n\none", "# A\n\n## C\n\ntwo"}},
      {"shallower heading removes deeper", "# A\n\n### C\n\n## B\n\npara", {"# A\n\n## B\n\npara"}},
      {"empty heading closes deeper and equal", "# A\n\n## B\n\n## \n\ntext", {"# A\n\ntext"}},
      {"setext headings", "Title\n=====\n\nSub\n---\n\nbody", {"# Title\n\n## Sub\n\nbody"}},
      {"heading text is trimmed and keeps inline text", "## *Weekly*   `notes`  \n\nx", {"## Weekly   notes\n\nx"}},

      // Lists and their introductions.
      {"intro repeated in tight list items",
       "Intro:\n\n- one\n- two\n- three",
       {"Intro:\n\none", "Intro:\n\ntwo", "Intro:\n\nthree"}},
      {"intro directly before list without blank line", "Intro\n- a\n- b", {"Intro\n\na", "Intro\n\nb"}},
      {"rule between paragraph and list", "Intro\n\n---\n\n- one\n- two", {"Intro", "one", "two"}},
      {"html between paragraph and list", "Intro\n\n<div>x</div>\n\n- one", {"Intro", "one"}},
      {"loose list items", "- one\n\n- two\n", {"one", "two"}},
      {"ordered list", "1. first\n2. second", {"first", "second"}},
      {"labelled entries are one chunk",
       "- **Name:** Ann\n- **Role**: lead\n- plain",
       {"Name: Ann\n\nRole : lead\n\nplain"}},
      {"labelled entries in a loose list", "- **A:** x\n\n- **B:** y\n", {"A: x\n\nB: y"}},
      {"labelled entries keep the intro",
       "People:\n\n- **Ann:** lead\n- **Bo:** dev",
       {"People:\n\nAnn: lead\n\nBo: dev"}},
      {"label ending with full stop is not labelled", "- **A:** x.\n- **B:** y.", {"A: x.", "B: y."}},
      {"text before bold is not labelled", "- see **A:** x\n- **B:** y", {"see A: x", "B: y"}},
      {"one labelled item is never enough", "- **A:** x", {"A: x"}},
      {"half labelled is enough", "- **A:** x\n- **B:** y\n- c\n- d", {"A: x\n\nB: y\n\nc\n\nd"}},
      {"fewer than half labelled", "- **A:** x\n- **B:** y\n- c\n- d\n- e", {"A: x", "B: y", "c", "d", "e"}},
      {"nested list makes item unlabelled and joins its text",
       "- **A:** x\n  - sub one\n  - sub two\n- **B:** y\n- **C:** z",
       {"A: x\nsub one\nsub two\n\nB: y\n\nC: z"}},
      {"nested items stay with their parent", "- a\n  - b\n    - c\n- d", {"a\nb\nc", "d"}},
      {"two paragraphs make item unlabelled",
       "- **A:** x\n\n  more\n- **B:** y\n- **C:** z",
       {"A: x\nmore\n\nB: y\n\nC: z"}},
      {"code block makes item unlabelled",
       "- **A:** x\n\n  ```sh\n  ls\n  ```\n- **B:** y",
       {"A: x\nsh ls", "B: y"}},
      {"empty item with intro", "Intro\n\n-\n- x", {"Intro", "Intro\n\nx"}},
      {"task list syntax stays text", "- [ ] task\n- [x] done", {"[ ] task", "[x] done"}},

      // Tables.
      {"table rows", "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |", {"a b\n\n1 2", "a b\n\n3 4"}},
      {"table header only loses intro", "Intro\n\n| a | b |\n|---|---|\n", {}},
      {"table with intro", "Costs:\n\n| a | b |\n|---|---|\n| 1 | 2 |", {"Costs:\n\na b\n\n1 2"}},
      {"empty middle cell keeps its place", "| a | b | c |\n|---|---|---|\n| 1 |  | 3 |", {"a b c\n\n1  3"}},
      {"short row", "| a | b |\n|---|---|\n| 1 |", {"a b\n\n1"}},
      {"cells keep inline text", "| **a** | `b` |\n|---|---|\n| *1* | 2 |", {"a b\n\n1 2"}},

      // Code blocks.
      {"fenced code with language", "```json\n{\"a\": 1}\n```", {"json\n\n{\"a\": 1}"}},
      {"fenced code with long info string", "~~~ python title=x \ncode()\n~~~", {"python title=x\n\ncode()"}},
      {"indented code", "    code line\n      second\n", {"code line\n  second"}},
      {"empty code block", "```\n```", {}},
      {"code under heading", "# H\n\n```\nx = 1\n```", {"# H\n\nx = 1"}},

      // HTML.
      {"html block gives nothing", "<div>\nhi\n</div>\n\npara", {"para"}},
      {"inline html stays", "a <b>bold</b> c", {"a <b> bold </b> c"}},
      {"html comment block", "<!-- note -->\n\nafter", {"after"}},

      // Quotes.
      {"quote of two paragraphs", "> one\n>\n> two", {"one\ntwo"}},
      {"quote lines", "> one\n> two", {"one\ntwo"}},
      {"quote with list", "> - a\n> - b", {"a\nb"}},
      {"quote with fenced code", "> ```js\n> f()\n> ```", {"js f()"}},
      {"nested quote ends the quote", "> outer\n>\n> > inner\n>\n> after", {"outer\ninner", "after"}},

      // Inline text and links.
      {"bold right after text", "foo**bar**", {"foo bar"}},
      {"bold after a space", "foo **bar**", {"foo bar"}},
      {"emphasis and code spans lose their markers", "an *odd* `x + 1` case", {"an odd x + 1 case"}},
      {"escapes and entities read as text", "a\\*b AT&amp;T", {"a*b AT&T"}},
      {"strikethrough stays text", "~~gone~~", {"~~gone~~"}},
      {"hard break", "one  \ntwo\\\nthree", {"one\ntwo\nthree"}},
      {"inline link with title", "see [docs](notes/a.md \"Guide\") now", {"see docs notes/a.md Guide now"}},
      {"inline link without title", "[docs](notes/a.md)", {"docs notes/a.md"}},
      {"inline link with empty destination", "[docs]() x", {"docs x"}},
      {"image", "![a chart](img/c.png)", {"a chart img/c.png"}},
      {"autolink", "<https://example.com/x>", {"https://example.com/x"}},
      {"email autolink", "mail <ann@example.com> now", {"mail ann@example.com now"}},
      {"full reference", "[text][Lbl]\n\n[lbl]: /r", {"text Lbl"}},
      {"collapsed reference", "[zed][]\n\n[zed]: /z", {"zed"}},
      {"shortcut reference", "[w]\n\n[w]: /w", {"w"}},
      {"unresolved reference stays text", "[nope] and [a][b]", {"[nope] and [a][b]"}},
      {"every kind on one line",
       "a [i](u \"t\") b [f][L] c [z][] d [w] e <http://h.io>\n\n[l]: /r\n[w]: /w\n[z]: /z",
       {"a i u t b f L c z d w e http://h.io"}},
      {"link text with brackets and code", "[a [b] `]`](u) then [w]\n\n[w]: /w", {"a [b] ] u then w"}},
      {"image inside link", "[![alt](i.png)](u)", {"alt i.png u"}},
      {"links in list items",
       "- a [x](u) b\n  c [y][L] d [w]\n- [z][] and [v](u2 \"T\")\n\n[l]: /r\n[w]: /w\n[z]: /z",
       {"a x u b\nc y L d w", "z and v u2 T"}},
      {"inline link whose text is its destination", "[v](v) and [x](x \"T\")", {"v v and x x T"}},
      {"links on lazy and deeper lines",
       "10.  item [a](u)\n     more [b][L]\nlazy [c](u) [w] x\n\n[l]: /r\n[w]: /w",
       {"item a u\nmore b L\nlazy c u w x"}},
      {"links in quotes",
       "> q [x](u)\n>   [w] [y][L]\nlazy [v][L] [w]\n\n[w]: /w\n[l]: /r",
       {"q x u\nw y L\nlazy v L w"}},
      {"links in a quote inside a list",
       "* > q [w]\n  > more [y][L] [x](u)\n\n[w]: /w\n[l]: /r",
       {"q w\nmore y L x u"}},
      {"links in table cells",
       "| [x](u) | [y][L] |\n|---|---|\n| [w] | <https://a.b> |\n\n[w]: /w\n[l]: /r",
       {"x u y L\n\nw https://a.b"}},
      {"links after backslash breaks",
       "a\\\n  b [y][L] [x](u)\\\n c [w] [z][]\n\n[l]: /r\n[w]: /w\n[z]: /z",
       {"a\nb y L x u\nc w z"}},
      {"same text as shortcut and inline", "[w] [w](u)\n\n[w]: /w", {"w w u"}},
      {"label over two lines", "[t][my\nlabel] x\n\n[my label]: /m", {"t my\nlabel x"}},
      {"links in headings", "## See [x](u) and [w]\n\nbody\n\n[w]: /w", {"## See x u and w\n\nbody"}},

      // Long lines.
      {"line of 2048 characters is kept", repeat("x", 2048), {repeat("x", 2048)}},
      {"line of 2049 characters is dropped", repeat("x", 2049), {}, {dropped_warning(1)}},
      {"characters not bytes", repeat("\xC3\xA9", 2048), {repeat("\xC3\xA9", 2048)}},
      {"three long lines, one warning",
       repeat("y", 3000) + "\n\nkeep\n\n" + repeat("y", 2049) + "\n" + repeat("z", 5000),
       {"keep"},
       {dropped_warning(3)}},
      {"dropped line joins its neighbours", "before\n" + repeat("x", 2049) + "\nafter", {"before\nafter"},
       {dropped_warning(1)}},
      {"carriage return counts", repeat("x", 2047) + "\r\n" + repeat("y", 2048) + "\r\nz",
       {repeat("x", 2047) + "\nz"}, {dropped_warning(1)}},

      // Chunk limit.
      {"chunk of exactly 4096 characters", "# H\n\n" + long_paragraph(4, 1022),
       {"# H\n\n" + long_paragraph(4, 1022)}},
      {"chunk of 4097 characters", "# H\n\n" + long_paragraph(4, 1022) + "x",
       {"# H\n\n\n[Content too large to index: 4,097 chars]"}},
      {"oversize notice under two headers", "# Plans\n\n## Budget\n\n" + long_paragraph(1, 1244) + "\n" + long_paragraph(2, 1245) + "\n" + long_paragraph(1, 1243),
       {"# Plans\n\n## Budget\n\n\n[Content too large to index: 5,000 chars]"}},
      {"oversize notice without headers", long_paragraph(3, 2000), {"\n[Content too large to index: 6,002 chars]"}},
  };
  return kCases;
}

TEST(FormatMarkdown, Cases) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const MarkdownChunks got = format_markdown(c.markdown);
    EXPECT_EQ(got.chunks, c.chunks);
    EXPECT_EQ(got.warnings, c.warnings);
  }
}

TEST(FormatMarkdown, IllFormedBytesAreReadAsReplacementCharacters) {
  // \xC3 opens a two-byte sequence, but a space follows instead of a continuation byte. Only the
  // stray byte is replaced, by the three bytes of U+FFFD, and the space is kept.
  const MarkdownChunks got = format_markdown("caf\xC3 bar");
  EXPECT_EQ(got.chunks, std::vector<std::string>{"caf\xEF\xBF\xBD bar"});
}

// Every chunk repeats its heading trail, so a short text can give many times its bytes: the
// chunks stop before their bytes pass the bound, those made are the first ones unchanged, and
// the rest are counted for the caller's warning.
TEST(FormatMarkdown, ChunksStopAtTheBytesTheyTake) {
  // With "# " the heading takes 2002 bytes, so a chunk has 2002 + 2 for the blank line + 6 for
  // "item 0" = 2010 bytes. That is within the 4096 characters a chunk may have, so no notice
  // replaces it and only the byte bound can shorten the result.
  const std::string heading = "# " + std::string(2000, 'h');
  std::string markdown = heading + "\n\n";
  for (int i = 0; i < 4; ++i) markdown += fmt::format("- item {}\n", i);
  const MarkdownChunks all = format_markdown(markdown);
  ASSERT_EQ(all.chunks.size(), 4u);
  EXPECT_EQ(all.left_out, 0u);
  const std::uint64_t two = all.chunks[0].size() + all.chunks[1].size();
  // The first bound is 4020 bytes, which two chunks fill exactly, so reaching the bound is
  // allowed. The second is 6029, one byte short of what three chunks need. Both must keep two
  // chunks and count two as left out.
  for (const std::uint64_t bound : {two, two + all.chunks[2].size() - 1}) {
    const MarkdownChunks cut = format_markdown(markdown, bound);
    EXPECT_EQ(cut.chunks, std::vector<std::string>(all.chunks.begin(), all.chunks.begin() + 2));
    EXPECT_EQ(cut.left_out, 2u);
  }

  // By default the bound is one file's: a few hundred kilobytes of list items under a long
  // heading would make hundreds of megabytes of chunks.
  std::string bomb = heading + "\n\n";
  // Each item is 4 bytes of input but 2002 + 2 + 1 = 2005 bytes as a chunk, about 200 MB for all
  // of them.
  for (int i = 0; i < 100'000; ++i) bomb += "- a\n";
  const MarkdownChunks bounded = format_markdown(bomb);
  std::uint64_t bytes = 0;
  for (const std::string& chunk : bounded.chunks) bytes += chunk.size();
  EXPECT_LE(bytes, tarnwick_core_indexer::row_bound::kMinFileBytes);
  // The chunks must also come close to the bound, or returning none would pass. Chunking stops
  // when the next 2005-byte chunk doesn't fit, so less room than that remains; all.chunks[0] is 5
  // bytes longer and serves as the margin.
  EXPECT_GT(bytes, tarnwick_core_indexer::row_bound::kMinFileBytes - all.chunks[0].size() - 1);
  EXPECT_EQ(bounded.chunks.size() + bounded.left_out, 100'000u);
}

// Documents stitched from markdown's syntax characters and fragments, so that brackets, quotes,
// list markers and breaks meet in every arrangement the parser may report oddly.
TEST(FormatMarkdown, AnyArrangementOfSyntaxGivesWellFormedChunks) {
  // The two bytes of "\xC3\xA9" form one piece and are never split, so each document is
  // well-formed UTF-8 and an ill-formed chunk can only come from the chunker.
  const std::vector<std::string> pieces = {
      "[", "]", "(", ")", "`", "\\", "\n", "\n\n", "> ", "- ", "1. ", "|", "---", "**", "*", "_", "<", ">",
      "!", "[a]", "[a][]", "[b][a]", "[x](u \"t\")", "![i](p)", "<http://h.io>", "\n[a]: /x\n", "  ", "\t",
      "\xC3\xA9", "```", "# ", "\r", "word", " ", "\\\n", "  \n", "| a | b |\n|---|---|\n", "<div>", "&amp;"};
  // The fixed seed repeats the same documents on each run with one standard library; another
  // library may give others, as the standard leaves the distributions' algorithm open.
  std::mt19937 random(20261216);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 60);
  for (int round = 0; round < 3000; ++round) {
    std::string markdown;
    const int n = length(random);
    for (int i = 0; i < n; ++i) markdown.append(pieces[pick(random)]);
    SCOPED_TRACE(markdown);
    const MarkdownChunks got = format_markdown(markdown);
    // The longest piece has 20 characters, so 60 pieces make at most 1200 and no line can pass the
    // limit of 2048.
    EXPECT_TRUE(got.warnings.empty());
    for (const auto& chunk : got.chunks) {
      ASSERT_TRUE(tarnwick_core_support::utf8::is_valid(chunk));
      EXPECT_FALSE(tarnwick_core_support::trim_unicode_white_space(chunk).empty());
      EXPECT_LE(tarnwick_core_support::utf8::count_scalar_values(chunk), kMaxChunkChars);
    }
  }
}

}  // namespace
}  // namespace tarnwick_core_indexer::chunker
