#include "tarnwick_core_indexer/chunker.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "tarnwick_core_indexer/markdown_blocks.h"
#include "tarnwick_core_indexer/row_bound.h"
#include "tarnwick_core_support/number_text.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::chunker {
namespace {

namespace blocks = markdown_blocks;
using tarnwick_core_support::trim_unicode_white_space;
using tarnwick_core_support::utf8::count_scalar_values;

// One entry of the heading trail.
struct Header {
  std::string text;  // trimmed, never empty
  std::uint8_t level = 1;
};

struct SanitizedText {
  std::string_view text;
  std::size_t dropped = 0;
};

bool is_too_long(std::string_view line) {
  // A line of few bytes cannot hold many characters; most lines never need counting.
  return line.size() > kMaxLineChars && count_scalar_values(line) > kMaxLineChars;
}

// Calls `visit` with every line of `text` split at "\n" (a "\r" stays in its line; text ending
// in "\n" has a last, empty line).
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  std::size_t begin = 0;
  while (true) {
    const std::size_t eol = text.find('\n', begin);
    if (eol == std::string_view::npos) {
      visit(text.substr(begin));
      return;
    }
    visit(text.substr(begin, eol - begin));
    begin = eol + 1;
  }
}

// The text without its over-long lines, the kept lines joined with "\n". `storage` holds that
// text when any line was dropped.
SanitizedText drop_long_lines(std::string_view text, std::string& storage) {
  std::size_t dropped = 0;
  for_each_line(text, [&](std::string_view line) { dropped += is_too_long(line) ? 1 : 0; });
  if (dropped == 0) return {text, 0};
  storage.reserve(text.size());
  bool first = true;
  for_each_line(text, [&](std::string_view line) {
    if (is_too_long(line)) return;
    if (!first) storage.push_back('\n');
    storage.append(line);
    first = false;
  });
  return {storage, dropped};
}

// Appends the trimmed parts that are not empty, separated by blank lines.
void append_part(std::string& joined, std::string_view part) {
  const std::string_view t = trim_unicode_white_space(part);
  if (t.empty()) return;
  if (!joined.empty()) joined.append("\n\n");
  joined.append(t);
}

class ChunkWriter {
 public:
  ChunkWriter(MarkdownChunks& out, std::uint64_t max_bytes) : out_(out), max_bytes_(max_bytes) {}

  void add(const blocks::MarkdownBlock& block, const blocks::MarkdownBlock* next);

 private:
  void make_chunk(std::string_view content);
  std::string with_intro() const { return introduction_ ? *introduction_ : std::string(); }

  MarkdownChunks& out_;
  std::uint64_t max_bytes_;
  std::uint64_t bytes_ = 0;
  std::vector<Header> trail_;
  std::optional<std::string> introduction_;
};

void ChunkWriter::add(const blocks::MarkdownBlock& block, const blocks::MarkdownBlock* next) {
  if (const auto* heading = std::get_if<blocks::Heading>(&block)) {
    // An empty heading still closes the deeper and equal ones.
    while (!trail_.empty() && trail_.back().level >= heading->level) trail_.pop_back();
    const std::string_view text = trim_unicode_white_space(heading->text);
    if (!text.empty()) trail_.push_back({std::string(text), heading->level});
  } else if (const auto* paragraph = std::get_if<blocks::Paragraph>(&block)) {
    const bool introduces = next != nullptr && (std::holds_alternative<blocks::List>(*next) ||
                                                std::holds_alternative<blocks::Table>(*next));
    if (introduces) {
      introduction_ = paragraph->text;
      return;  // the introduction lives on into the list or table
    }
    make_chunk(paragraph->text);
  } else if (const auto* list = std::get_if<blocks::List>(&block)) {
    std::size_t labelled = 0;
    for (const auto& item : list->items) labelled += item.labelled ? 1 : 0;
    // A list of labelled entries reads as one record; any other list is a set of separate points.
    if (labelled >= 2 && 2 * labelled >= list->items.size()) {
      std::string joined = with_intro();
      for (const auto& item : list->items) append_part(joined, item.text);
      make_chunk(joined);
    } else {
      for (const auto& item : list->items) {
        std::string joined = with_intro();
        append_part(joined, item.text);
        make_chunk(joined);
      }
    }
  } else if (const auto* table = std::get_if<blocks::Table>(&block)) {
    std::string header;
    for (std::size_t i = 0; i < table->header.size(); ++i) {
      if (i > 0) header.push_back(' ');
      header.append(table->header[i]);
    }
    for (const auto& row : table->rows) {
      std::string cells;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) cells.push_back(' ');
        cells.append(row[i]);
      }
      std::string joined = with_intro();
      append_part(joined, header);
      append_part(joined, cells);
      make_chunk(joined);
    }
  } else if (const auto* code = std::get_if<blocks::Code>(&block)) {
    std::string joined;
    append_part(joined, code->language);
    append_part(joined, code->code);
    make_chunk(joined);
  } else if (const auto* quote = std::get_if<blocks::Quote>(&block)) {
    make_chunk(quote->text);
  }
  // Rules and HTML make nothing, and like every block but an introduction they end its reach.
  introduction_.reset();
}

void ChunkWriter::make_chunk(std::string_view content) {
  const std::string_view body = trim_unicode_white_space(content);
  if (body.empty()) return;
  if (out_.left_out != 0) {  // the chunks kept are the document's first ones
    ++out_.left_out;
    return;
  }
  // The heading trail leads the chunk, or the notice that stands in for a chunk too large.
  std::string trail;
  for (const Header& h : trail_) {
    trail.append(h.level, '#');
    trail.push_back(' ');
    trail.append(h.text);
    trail.append("\n\n");
  }
  std::string rendered = trail;
  rendered.append(body);
  const std::size_t chars = count_scalar_values(rendered);
  if (chars > kMaxChunkChars) {
    trail.append(fmt::format("\n[Content too large to index: {} chars]", tarnwick_core_support::group_thousands(chars)));
    rendered = std::move(trail);
  }
  if (rendered.size() > max_bytes_ - bytes_) {
    ++out_.left_out;
    return;
  }
  bytes_ += rendered.size();
  out_.chunks.push_back(std::move(rendered));
}

}  // namespace

MarkdownChunks format_markdown(std::string_view text, std::optional<std::uint64_t> max_bytes) {
  if (!max_bytes) max_bytes = row_bound::file_row_bytes(text.size());
  std::string lossy;
  if (!tarnwick_core_support::utf8::is_valid(text)) {
    lossy = tarnwick_core_support::utf8::to_lossy(text);
    text = lossy;
  }

  MarkdownChunks result;
  std::string kept;
  const SanitizedText sanitized = drop_long_lines(text, kept);
  if (sanitized.dropped > 0) {
    result.warnings.push_back(
        fmt::format("Dropped {} line(s) exceeding {} chars during markdown sanitization", sanitized.dropped,
                    kMaxLineChars));
  }

  const std::vector<blocks::MarkdownBlock> found = blocks::read_markdown_blocks(sanitized.text);
  ChunkWriter writer(result, *max_bytes);
  for (std::size_t i = 0; i < found.size(); ++i) {
    writer.add(found[i], i + 1 < found.size() ? &found[i + 1] : nullptr);
  }
  return result;
}

}  // namespace tarnwick_core_indexer::chunker
