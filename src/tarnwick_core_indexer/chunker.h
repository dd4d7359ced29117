// The markdown chunker: cuts one markdown document (a talent output, a news or reflection file,
// an import summary, a segment's joined talent outputs) into the chunks of the full-text index.
// Each chunk is rendered under the trail of headings it stands under; the paragraph that
// introduces a list or table is repeated in each of its chunks. A pure function of its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
  std::size_t left_out = 0;           // chunks past the bound on their bytes, not made
};

// Characters are Unicode scalar values. `text` should be UTF-8; ill-formed bytes are read as
// U+FFFD. Never fails. Every chunk repeats its heading trail and a list's introduction, so a
// short text can give chunks of many times its size: the chunks stop before their bytes pass
// `max_bytes` (by default row_bound::file_row_bytes of the text's size), and the later ones
// are counted in `left_out`; the caller, which knows the file, warns.
MarkdownChunks format_markdown(std::string_view text, std::optional<std::uint64_t> max_bytes = std::nullopt);

}  // namespace tarnwick_core_indexer::chunker
