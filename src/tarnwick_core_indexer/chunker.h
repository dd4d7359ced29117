// The markdown chunker: cuts one markdown document (a talent output, a news or reflection file,
// an import summary, a segment's joined talent outputs) into the chunks of the full-text index.
// Each chunk is rendered under the trail of headings it stands under; the paragraph that
// introduces a list or table is repeated in each of its chunks. A pure function of its input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_core_indexer::chunker {

// Lines longer than this many characters are dropped before parsing: such lines are data dumps,
// not prose, and would only produce oversize chunks.
inline constexpr std::size_t kMaxLineChars = 2048;

// A rendered chunk longer than this many characters is replaced by a notice of its size.
inline constexpr std::size_t kMaxChunkChars = 4096;

struct MarkdownChunks {
  std::vector<std::string> chunks;    // in document order; the store numbers them in this order
  std::vector<std::string> warnings;  // at most one: the count of dropped lines
};

// Characters are Unicode scalar values. `text` should be UTF-8; ill-formed bytes are read as
// U+FFFD. Never fails.
MarkdownChunks format_markdown(std::string_view text);

}  // namespace tarnwick_core_indexer::chunker
