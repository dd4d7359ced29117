// How far the rows of one journal file may outgrow the file. Rows that repeat what a file says
// (a pair list repeats each name once per partner, a chunk repeats its heading trail, an entity
// document repeats its name once per facet) would let a file of a few megabytes fill the disk;
// these bounds are on the bytes of the rows' texts (names, ids, labels, anchors) as written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_indexer::row_bound {

// The bytes one list of pair rows may store: their texts, and the ids the edges table's indexes
// copy. On disk a row of long ids takes up to about three times that (the indexes' entries
// spill into pages of their own): about 10,000 rows of two 1 KiB names, some 140 MB. Lists of
// short names reach the row bound of 250,000 first.
inline constexpr std::uint64_t kMaxListBytes = 40ULL * 1024 * 1024;

// The bytes one file's rows of one table may store: this much, or four times the file's own
// size when that is more, so that a large file whose rows follow its records is never cut.
inline constexpr std::uint64_t kMinFileBytes = 48ULL * 1024 * 1024;
inline constexpr std::uint64_t kFileBytesFactor = 4;

constexpr std::uint64_t file_row_bytes(std::uint64_t file_bytes, std::uint64_t min_bytes = kMinFileBytes) {
  return std::max(min_bytes, file_bytes > UINT64_MAX / kFileBytesFactor ? UINT64_MAX : file_bytes * kFileBytesFactor);
}

// The bytes one file's edge rows may store, over all its lists: room for two whole lists (a
// screen capture's senders and guests, a transcript's speakers and mentions, each at its own
// bound), so that the file's bound only stops a file of many lists.
inline constexpr std::uint64_t kMinFileEdgeBytes = 2 * kMaxListBytes;
constexpr std::uint64_t file_edge_bytes(std::uint64_t file_bytes) {
  return file_row_bytes(file_bytes, kMinFileEdgeBytes);
}

inline std::uint64_t text_size(std::string_view text) { return text.size(); }
template <typename Text>
std::uint64_t text_size(const std::optional<Text>& text) {
  return text ? text_size(*text) : 0;
}

// The bytes a row of the full-text table stores as written: its content, path, day, facet,
// agent, stream and time bucket.
template <typename Row>
std::uint64_t chunk_row_bytes(const Row& row) {
  return text_size(row.content) + text_size(row.path) + text_size(row.day) + text_size(row.facet) +
         text_size(row.agent) + text_size(row.stream) + text_size(row.time_bucket);
}

// The warning of a file (or a segment, or an entity) whose full-text rows stopped after
// `rows` rows at `max_bytes` bytes.
std::string chunks_left_out(std::string_view what, std::uint64_t rows, std::uint64_t max_bytes);

}  // namespace tarnwick_core_indexer::row_bound
