#include "tarnwick_core_indexer_store/file_chunks.h"

#include <fmt/core.h>

#include "tarnwick_core_indexer/content/produce.h"
#include "tarnwick_core_indexer/file_read.h"
#include "tarnwick_core_indexer/metadata.h"
#include "tarnwick_core_indexer/segment.h"
#include "tarnwick_core_indexer/stream.h"
#include "tarnwick_core_indexer_store/scan.h"
#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_text/case_mapping.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

namespace indexer = tarnwick_core_indexer;

struct StreamAnswer {
  std::optional<std::string> stream;
  std::optional<std::string> warning;
};

StreamAnswer look_up_stream(std::string_view journal, std::string_view rel) {
  auto found = indexer::stream::extract_stream(journal, rel);
  if (!found) return {std::nullopt, std::move(found.error())};
  return {std::move(*found), std::nullopt};
}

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
  return {cache->stream, cache->warning};
}

}  // namespace

std::expected<FileChunks, std::string> produce_file_chunks(std::string_view journal, std::string_view rel,
                                                           const std::string& absolute,
                                                           indexer::content::IndexFamily family,
                                                           StreamLookup* streams) {
  auto content = indexer::file_read::read_text(absolute, indexer::file_read::kIndexedFileBytes);
  if (!content) return std::unexpected(fmt::format("content read failed for {}: {}", rel, content.error().text));
  indexer::content::ProducedChunks produced = indexer::content::produce_chunks(family, rel, *content);
  content->clear();
  content->shrink_to_fit();

  const indexer::metadata::PathMetadata meta = indexer::metadata::extract_path_metadata(rel);
  FileChunks file;
  file.chunks = std::move(produced.chunks);
  file.day = meta.day;
  file.facet = tarnwick_core_text::lower_case_text(meta.facet);
  file.agent = tarnwick_core_text::lower_case_text(produced.agent ? *produced.agent : meta.agent);
  StreamAnswer stream = cached_stream(journal, rel, streams);
  file.stream = std::move(stream.stream);
  file.time_bucket = indexer::segment::time_bucket(rel);
  file.warnings = std::move(produced.warnings);
  if (stream.warning) file.warnings.push_back(std::move(*stream.warning));
  return file;
}

std::expected<FileOutcome, StoreError> store_file_chunks(chunk_rows::ChunkWriter& writer, std::string_view rel,
                                                        FileChunks&& file) {
  std::vector<chunk_rows::ChunkRow> rows;
  rows.reserve(file.chunks.size());
  std::int64_t index = 0;
  for (const auto& chunk : file.chunks) {
    const std::int64_t position = index++;
    const std::string_view text = tarnwick_core_support::trim_unicode_white_space(chunk.text);
    if (text.empty()) continue;
    rows.push_back({.content = text,
                    .path = rel,
                    .day = file.day,
                    .facet = file.facet,
                    .agent = file.agent,
                    .stream = file.stream,
                    .idx = position,
                    .time_bucket = file.time_bucket});
  }
  auto kept = writer.keep_stored_prefix(rel, rows);
  if (!kept) return std::unexpected(kept.error());
  for (std::size_t i = *kept; i < rows.size(); ++i) {
    if (auto done = writer.insert(rows[i]); !done) {
      return FileOutcome(std::unexpect, fmt::format("chunk insert failed for {}: {}", rel, done.error().message));
    }
  }
  return FileOutcome(std::move(file.warnings));
}

std::expected<FileOutcome, StoreError> index_file_chunks(chunk_rows::ChunkWriter& writer, std::string_view journal,
                                                        std::string_view rel, const std::string& absolute,
                                                        indexer::content::IndexFamily family, StreamLookup* streams) {
  auto file = produce_file_chunks(journal, rel, absolute, family, streams);
  if (!file) return FileOutcome(std::unexpect, std::move(file.error()));
  return store_file_chunks(writer, rel, std::move(*file));
}

}  // namespace tarnwick_core_indexer_store::scan
