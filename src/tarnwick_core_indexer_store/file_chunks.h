// One file's chunk rows: read, produce, store.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer/content/produce.h"
#include "tarnwick_core_indexer/file_read.h"
#include "tarnwick_core_indexer_store/chunk_rows.h"
#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::scan {

// Remembers the stream of the last segment looked up, so the files of one segment read its
// marker once per scan rather than once each.
struct StreamLookup {
  std::string segment;
  std::optional<std::string> stream;
  std::optional<std::string> warning;
  bool valid = false;
};

// A JSON-lines file at least this large is not rendered ahead of its transaction: it is read
// and rendered record by record while its rows are written, so its rendered chunks are never
// held at once. Smaller files are rendered ahead, on the read-ahead's workers.
inline constexpr std::size_t kStreamedFileBytes = 4 * 1024 * 1024;

// A JSON-lines file opened for rendering while it is written.
struct StreamedFile {
  tarnwick_core_indexer::file_read::TextLines lines;
  tarnwick_core_indexer::content::IndexFamily family;
};

// One file's chunk rows, read and rendered, with the column values they share: all the work
// of indexing a file that needs no database, done before its transaction begins.
struct FileChunks {
  std::vector<tarnwick_core_indexer::content::IndexChunk> chunks;
  std::optional<StreamedFile> streamed;  // instead of `chunks`, for a large JSON-lines file
  std::string day;
  std::string facet;
  std::string agent;  // a streamed file's records may name another
  std::optional<std::string> stream;
  std::string time_bucket;
  std::vector<std::string> warnings;  // content production's, then the stream lookup's
  std::uint64_t file_bytes = 0;       // the file's own size, which bounds its rows' bytes
  std::size_t left_out = 0;           // chunks the chunker left out for their bytes

  // Bytes of rendered content held.
  std::size_t held_bytes() const;
};

// Reads and renders one file; the failure text that skips it ("content read failed for …").
[[nodiscard]] std::expected<FileChunks, std::string> produce_file_chunks(std::string_view journal, std::string_view rel,
                                                                         const std::string& absolute,
                                                                         tarnwick_core_indexer::content::IndexFamily family,
                                                                         StreamLookup* streams = nullptr);

// What storing one file's rows came to: its warnings, or the failure text that skips the file
// ("chunk insert failed for …", "content read failed for …").
using FileOutcome = std::expected<std::vector<std::string>, std::string>;

// Replaces the file's rows in the open transaction (rendering a streamed file as it goes): the stored rows that already match the
// first new ones stay, the rest are deleted and the new ones inserted. The rows stop, with a
// warning naming the file, before their texts pass `max_bytes`: by default
// row_bound::file_row_bytes of the file's size. A failure of the store
// itself, outside the file's own rows, is the outer error.
[[nodiscard]] std::expected<FileOutcome, StoreError> store_file_chunks(chunk_rows::ChunkWriter& writer, std::string_view rel,
                                                        FileChunks&& chunks,
                                                        std::optional<std::uint64_t> max_bytes = std::nullopt);

// The failure text of a file whose chunks cannot be held in memory.
std::string chunks_not_held(std::string_view rel);

// Both of the above, for a caller that reads inside its transaction; a file too large to hold
// in memory is a failure text.
[[nodiscard]] std::expected<FileOutcome, StoreError> index_file_chunks(chunk_rows::ChunkWriter& writer, std::string_view journal,
                                                        std::string_view rel, const std::string& absolute,
                                                        tarnwick_core_indexer::content::IndexFamily family,
                                                        StreamLookup* streams = nullptr);

}  // namespace tarnwick_core_indexer_store::scan
