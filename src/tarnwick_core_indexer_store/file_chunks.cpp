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

std::expected<std::vector<std::string>, std::string> index_file_chunks(
    sqlite::Connection& connection, std::string_view journal, std::string_view rel, const std::string& absolute,
    indexer::content::IndexFamily family, StreamLookup* streams) {
  auto content = indexer::file_read::read_whole_file(absolute);
  if (!content) {
    return std::unexpected(fmt::format("content read failed for {}: {}", rel,
                                       tarnwick_core_support::os_error_message(content.error().error_number)));
  }
  if (!tarnwick_core_support::utf8::is_valid(*content)) {
    return std::unexpected(fmt::format("content read failed for {}: stream did not contain valid UTF-8", rel));
  }
  indexer::content::ProducedChunks produced = indexer::content::produce_chunks(family, rel, *content);
  content->clear();
  content->shrink_to_fit();

  const indexer::metadata::PathMetadata meta = indexer::metadata::extract_path_metadata(rel);
  const std::string facet = tarnwick_core_text::lower_case_text(meta.facet);
  const std::string agent = tarnwick_core_text::lower_case_text(produced.agent ? *produced.agent : meta.agent);
  const StreamAnswer stream = cached_stream(journal, rel, streams);
  const std::string_view bucket = indexer::segment::time_bucket(rel);
  std::vector<std::string> warnings = std::move(produced.warnings);
  if (stream.warning) warnings.push_back(*stream.warning);

  std::int64_t index = 0;
  for (const auto& chunk : produced.chunks) {
    const std::int64_t position = index++;
    const std::string_view text = tarnwick_core_support::trim_unicode_white_space(chunk.text);
    if (text.empty()) continue;
    auto insert = connection.cached(
        "INSERT INTO chunks(content, path, day, facet, agent, stream, idx, time_bucket) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert) return std::unexpected(fmt::format("chunk insert failed for {}: {}", rel, insert.error().message));
    sqlite::Statement& row = **insert;
    row.bind_text(1, text).bind_text(2, rel).bind_text(3, meta.day).bind_text(4, facet).bind_text(5, agent);
    if (stream.stream) {
      row.bind_text(6, *stream.stream);
    } else {
      row.bind_null(6);
    }
    row.bind_int(7, position).bind_text(8, bucket);
    if (auto done = row.run(); !done) {
      return std::unexpected(fmt::format("chunk insert failed for {}: {}", rel, done.error().message));
    }
  }
  return warnings;
}

}  // namespace tarnwick_core_indexer_store::scan
