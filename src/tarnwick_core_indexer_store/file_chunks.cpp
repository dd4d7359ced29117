/*
 * Turns one journal file into chunk rows: `produce_file_chunks` reads and renders it without
 * touching the database, and `store_file_chunks` writes the result through a `ChunkWriter` under a
 * byte limit. A JSON-lines file too large to hold is only opened in the first step and is rendered
 * record by record while its rows are written in the second. `index_file_chunks` runs both steps
 * under one memory guard. Trouble with the file itself comes back inside `FileOutcome` as text,
 * apart from the `StoreError` around it.
 */
#include "tarnwick_core_indexer_store/file_chunks.h"

#include <fmt/core.h>

#include <filesystem>
#include <system_error>

#include "tarnwick_core_indexer/content/json_lines.h"
#include "tarnwick_core_indexer/content/produce.h"
#include "tarnwick_core_indexer/content/record_chunks.h"
#include "tarnwick_core_indexer/file_read.h"
#include "tarnwick_core_indexer/metadata.h"
#include "tarnwick_core_indexer/row_bound.h"
#include "tarnwick_core_indexer/segment.h"
#include "tarnwick_core_indexer/stream.h"
#include "tarnwick_core_indexer_store/held_in_memory.h"
#include "tarnwick_core_indexer_store/scan.h"
#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_text/case_mapping.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

namespace indexer = tarnwick_core_indexer;

// At most one of the two is set: a failed lookup gives only a warning, and both are empty when
// there is no stream and nothing to report.
struct StreamAnswer {
  std::optional<std::string> stream;
  std::optional<std::string> warning;
};

StreamAnswer look_up_stream(std::string_view journal, std::string_view rel) {
  auto found = indexer::stream::extract_stream(journal, rel);
  if (!found) return {std::nullopt, std::move(found.error())};
  return {std::move(*found), std::nullopt};
}

// Remembers the last segment only, so it pays off when files of one segment come in a row:
// segments A, A, B, A cost three lookups. With a cache, a path outside any segment gets an empty
// answer without a lookup.
StreamAnswer cached_stream(std::string_view journal, std::string_view rel, StreamLookup* cache) {
  if (cache == nullptr) return look_up_stream(journal, rel);
  const auto segment = indexer::stream::segment_prefix(rel);
  if (!segment) return {};
  if (!cache->valid || cache->segment != *segment) {
    StreamAnswer answer = look_up_stream(journal, rel);
    cache->segment = *segment;
    cache->stream = std::move(answer.stream);
    cache->warning = std::move(answer.warning);
    cache->valid = true;
  }
  // Copied, not moved, because the next file of the segment needs the same answer; a failed
  // lookup's warning is therefore repeated for each of them.
  return {cache->stream, cache->warning};
}

}  // namespace

// Counts text only, not the containers or the other fields. A streamed file has no chunks yet, so
// it counts for little more than its warnings.
std::size_t FileChunks::held_bytes() const {
  std::size_t bytes = 0;
  for (const auto& chunk : chunks) bytes += chunk.text.size();
  for (const std::string& warning : warnings) bytes += warning.size();
  return bytes;
}

std::expected<FileChunks, std::string> produce_file_chunks(std::string_view journal, std::string_view rel,
                                                           const std::string& absolute,
                                                           indexer::content::IndexFamily family,
                                                           StreamLookup* streams) {
  const indexer::metadata::PathMetadata meta = indexer::metadata::extract_path_metadata(rel);
  FileChunks file;
  // A JSON-lines file is held whole only when small; a larger one is opened to be streamed.
  const bool json_lines = indexer::content::is_json_lines(family);
  auto content = indexer::file_read::read_text(
      absolute, json_lines ? kStreamedFileBytes : indexer::file_read::kIndexedFileBytes);
  // Only a JSON-lines file refused for its size is streamed. Any other read error, or another kind
  // of file over its limit, is reported as a failure below.
  if (!content && json_lines && content.error().too_large) {
    auto lines = indexer::file_read::TextLines::open(absolute, indexer::content::kMaxJsonLineBytes);
    if (!lines) return std::unexpected(fmt::format("content read failed for {}: {}", rel, lines.error().text));
    // The size serves to work out the row limit later, so failing to read it gives 0 and does not
    // fail the file.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(absolute, ec);
    file.file_bytes = ec ? 0 : size;
    file.streamed.emplace(StreamedFile{std::move(*lines), family});
    // Provisional: the path's agent, used for the rows only if the records name none by the time
    // the first row is written.
    file.agent = tarnwick_core_text::lower_case_text(meta.agent);
  } else {
    if (!content) return std::unexpected(fmt::format("content read failed for {}: {}", rel, content.error().text));
    indexer::content::ProducedChunks produced = indexer::content::produce_chunks(family, rel, *content);
    // Taken before the text is released just below, when the size would read as zero.
    file.file_bytes = content->size();
    file.left_out = produced.left_out;
    // Clearing alone would keep the buffer allocated; asking to shrink it lets the file's text go
    // while its chunks wait to be stored.
    content->clear();
    content->shrink_to_fit();
    file.chunks = std::move(produced.chunks);
    // An agent named by the content wins over the one derived from the path.
    file.agent = tarnwick_core_text::lower_case_text(produced.agent ? *produced.agent : meta.agent);
    file.warnings = std::move(produced.warnings);
  }
  file.day = meta.day;
  file.facet = tarnwick_core_text::lower_case_text(meta.facet);
  StreamAnswer stream = cached_stream(journal, rel, streams);
  file.stream = std::move(stream.stream);
  file.time_bucket = indexer::segment::time_bucket(rel);
  if (stream.warning) file.warnings.push_back(std::move(*stream.warning));
  return file;
}

namespace {

// Builds the inner kind of failure: to a caller returning a `StoreError` or an outcome, this is an
// outcome that happens to hold an error text.
[[nodiscard]] FileOutcome insert_failed(std::string_view rel, const sqlite::SqliteError& error) {
  return FileOutcome(std::unexpect, fmt::format("chunk insert failed for {}: {}", rel, error.message));
}

// A streamed file's rows, each written as its record is rendered: the rows, rowids and
// positions rendering the whole file first would give.
[[nodiscard]] std::expected<FileOutcome, StoreError> store_streamed_chunks(chunk_rows::ChunkWriter& writer, std::string_view rel,
                                                            FileChunks&& file, std::uint64_t max_bytes) {
  // Requires `file.streamed` to be set, which `store_file_chunks` checks before coming here.
  StreamedFile& source = *file.streamed;
  indexer::content::RecordChunks renderer(source.family, rel);
  auto replacement = writer.replace_path(rel);
  std::vector<std::string> warnings;
  std::vector<indexer::content::IndexChunk> rendered;
  std::optional<std::string> agent;  // fixed by the record of the first row
  std::int64_t index = 0;
  std::uint64_t rows = 0;
  std::uint64_t bytes = 0;
  bool full = false;
  while (!full) {
    auto line = source.lines.next();
    if (!line) return FileOutcome(std::unexpect, fmt::format("content read failed for {}: {}", rel, line.error().text));
    if (!*line) break;
    if ((*line)->too_long) {
      warnings.push_back(renderer.skip_long_line((*line)->number));
      continue;
    }
    auto record = indexer::content::parse_json_line((*line)->text);
    // A line that does not parse adds no row and no warning here, and uses up no position.
    if (!record) continue;
    // The buffer is reused for every record and emptied first, so that only the current record's
    // chunks are stored.
    rendered.clear();
    renderer.add(*record, rendered);
    for (const auto& chunk : rendered) {
      // Counts across the whole file, not per record, and advances for blank chunks too.
      const std::int64_t position = index++;
      const std::string_view text = tarnwick_core_support::trim_unicode_white_space(chunk.text);
      if (text.empty()) continue;
      // Settled at the first row that has text, so a leading record that yields no row can still
      // supply the agent. Later records do not change it, and all rows of the file share one
      // value.
      if (!agent) agent = renderer.agent() ? tarnwick_core_text::lower_case_text(*renderer.agent()) : file.agent;
      const chunk_rows::ChunkRow row{.content = text,
                                     .path = rel,
                                     .day = file.day,
                                     .facet = file.facet,
                                     .agent = *agent,
                                     .stream = file.stream,
                                     .idx = position,
                                     .time_bucket = file.time_bucket};
      const std::uint64_t row_bytes = indexer::row_bound::chunk_row_bytes(row);
      // Written as a subtraction because `bytes` never exceeds the limit, while adding the two
      // sizes could overflow. The first row that does not fit ends the file, even if a smaller one
      // after it would have fitted.
      if (row_bytes > max_bytes - bytes) {
        warnings.push_back(indexer::row_bound::chunks_left_out(rel, rows, max_bytes));
        full = true;
        break;
      }
      bytes += row_bytes;
      ++rows;
      auto added = replacement.add(row);
      if (!added) return std::unexpected(added.error());
      if (!*added) return insert_failed(rel, added->error());
    }
  }
  // Also reached when the limit cut the file short or no row was added, so the replacement is
  // completed in those cases as well.
  if (auto finished = replacement.finish(); !finished) return std::unexpected(finished.error());
  // The stream lookup's warning comes after the content's, as for a file rendered ahead.
  warnings.insert(warnings.end(), std::make_move_iterator(file.warnings.begin()),
                  std::make_move_iterator(file.warnings.end()));
  return FileOutcome(std::move(warnings));
}

}  // namespace

std::expected<FileOutcome, StoreError> store_file_chunks(chunk_rows::ChunkWriter& writer, std::string_view rel,
                                                        FileChunks&& file, std::optional<std::uint64_t> max_bytes) {
  // Without a limit from the caller, one is derived from the size of the file as read.
  if (!max_bytes) max_bytes = indexer::row_bound::file_row_bytes(file.file_bytes);
  if (file.streamed) return store_streamed_chunks(writer, rel, std::move(file), *max_bytes);
  std::vector<chunk_rows::ChunkRow> rows;
  rows.reserve(file.chunks.size());
  std::int64_t index = 0;
  std::uint64_t bytes = 0;
  // Starts out true when rendering already left chunks out, so the warning below is given even if
  // every remaining chunk fits. It does not stop the loop.
  bool full = file.left_out != 0;
  for (const auto& chunk : file.chunks) {
    // Taken before the blank check, so positions follow the rendered chunks and may have gaps:
    // chunks "a", " " and "b" give two rows with `idx` 0 and 2.
    const std::int64_t position = index++;
    // A view into the chunk's own text, so `file.chunks` has to stay unchanged until the last row
    // is inserted.
    const std::string_view text = tarnwick_core_support::trim_unicode_white_space(chunk.text);
    if (text.empty()) continue;
    const chunk_rows::ChunkRow row{.content = text,
                                   .path = rel,
                                   .day = file.day,
                                   .facet = file.facet,
                                   .agent = file.agent,
                                   .stream = file.stream,
                                   .idx = position,
                                   .time_bucket = file.time_bucket};
    const std::uint64_t row_bytes = indexer::row_bound::chunk_row_bytes(row);
    // With a limit of 100 and 70 bytes used, a row of 30 still fits and one of 31 ends the loop.
    if (row_bytes > *max_bytes - bytes) {
      full = true;
      break;
    }
    bytes += row_bytes;
    rows.push_back(row);
  }
  if (full) file.warnings.push_back(indexer::row_bound::chunks_left_out(rel, rows.size(), *max_bytes));
  // Leading rows already stored as they should be are left in place and only the rest are
  // inserted: with ten rows and seven kept, the loop writes rows 7, 8 and 9. Text added at the end
  // of a file thus need not rewrite what comes before it.
  auto kept = writer.keep_stored_prefix(rel, rows);
  if (!kept) return std::unexpected(kept.error());
  for (std::size_t i = *kept; i < rows.size(); ++i) {
    if (auto done = writer.insert(rows[i]); !done) return insert_failed(rel, done.error());
  }
  return FileOutcome(std::move(file.warnings));
}

// Worded like any other failed read, so running out of memory reads as a problem of this one file.
std::string chunks_not_held(std::string_view rel) {
  return fmt::format("content read failed for {}: {}", rel, kNotHeldInMemory);
}

// The guard covers reading and rendering as well as storing, since each of them can allocate in
// proportion to the file.
std::expected<FileOutcome, StoreError> index_file_chunks(chunk_rows::ChunkWriter& writer, std::string_view journal,
                                                        std::string_view rel, const std::string& absolute,
                                                        indexer::content::IndexFamily family, StreamLookup* streams) {
  auto stored = within_memory([&]() -> std::expected<FileOutcome, StoreError> {
    auto file = produce_file_chunks(journal, rel, absolute, family, streams);
    if (!file) return FileOutcome(std::unexpect, std::move(file.error()));
    return store_file_chunks(writer, rel, std::move(*file));
  });
  // A value here may still be a `StoreError` or a failed outcome; an empty result means only that
  // memory ran out.
  if (stored) return std::move(*stored);
  return FileOutcome(std::unexpect, chunks_not_held(rel));
}

}  // namespace tarnwick_core_indexer_store::scan
