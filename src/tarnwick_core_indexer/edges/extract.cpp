/*
 * Turns one edge-source file into normalised rows at a writer. extract_file_edges picks the source
 * from the journal-relative path, and extract_rows runs the matching extractor, which pushes raw
 * rows into BatchedRows; that class charges them against the byte bound, normalises them and
 * writes them in batches. Warnings gather in the EdgeFileContext on the way and end up in the
 * result. A failure travels back through the returned expected, and so does reaching the bound,
 * until extract_file_edges turns that one into a warning. A last flush has to follow the
 * extraction, or the rows still waiting would be lost.
 */
#include "tarnwick_core_indexer/edges/extract.h"

#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick_core_indexer/edges/activity.h"
#include "tarnwick_core_indexer/edges/copresence.h"
#include "tarnwick_core_indexer/edges/document.h"
#include "tarnwick_core_indexer/edges/event.h"
#include "tarnwick_core_indexer/edges/json_files.h"
#include "tarnwick_core_indexer/edges/observation.h"
#include "tarnwick_core_indexer/edges/registry.h"
#include "tarnwick_core_indexer/edges/screen.h"
#include "tarnwick_core_indexer/edges/speaker_labels.h"
#include "tarnwick_core_indexer/metadata.h"
#include "tarnwick_core_indexer/row_bound.h"
#include "tarnwick_core_indexer/segment.h"

namespace tarnwick_core_indexer::edges {
namespace {

// Normalises each row as it comes and passes them on in batches. The row that would take the
// bytes the file's rows store past `max_bytes` ends the extraction with RowBoundReached.
class BatchedRows final : public RowSink {
 public:
  BatchedRows(EdgeWriter& writer, std::string_view rel, std::uint64_t max_bytes)
      : writer_(writer), rel_(rel), max_bytes_(max_bytes) {
    batch_.reserve(kEdgeBatchRows);
  }

  // An error from here, whether from the bound, the normalising or the writer, is meant to stop
  // the extractor, which passes it up unchanged.
  std::expected<void, EdgeError> add(EdgeRow row) override {
    const std::uint64_t row_bytes = stored_bytes(row);
    // Subtracting from the bound avoids the overflow that stored_ + row_bytes could have. With a
    // bound of 100 and 90 stored, a row of 10 still fits (10 > 10 is false); after it even a row
    // of 1 is refused (1 > 0).
    if (row_bytes > max_bytes_ - stored_) {
      return std::unexpected(EdgeError::of(
          EdgeError::Kind::RowBoundReached,
          fmt::format("edges of {} stop at {} rows, their text at the bound of {} bytes for one file: the rest of "
                      "its rows were left out",
                      rel_, count_ + batch_.size(), max_bytes_)));
    }
    // The charge is taken on the raw row, before normalize_edge consumes it.
    stored_ += row_bytes;
    auto edge = normalize_edge(std::move(row));
    if (!edge) return std::unexpected(edge.error());
    batch_bytes_ += text_bytes(*edge);
    batch_.push_back(std::move(*edge));
    // The byte limit is tested after the row has joined, so a batch can exceed it by part of its
    // last row. Without this second limit, 512 rows with long texts would be held together.
    if (batch_.size() == kEdgeBatchRows || batch_bytes_ >= kEdgeBatchBytes) return flush();
    return {};
  }

  // Has to be called once more after the last add, since add flushes only when a limit is reached.
  // An empty batch never reaches the writer.
  [[nodiscard]] std::expected<void, EdgeError> flush() {
    if (batch_.empty()) return {};
    auto written = writer_.write(batch_);
    // Counting and emptying come before the result is checked; after a failed write the error
    // leaves extract_file_edges, so no count that includes this batch is returned.
    count_ += batch_.size();
    batch_.clear();
    batch_bytes_ = 0;
    if (!written) return std::unexpected(EdgeError::io(std::move(written.error())));
    return {};
  }

  // Rows still waiting in the batch are not included, so read this after the final flush.
  std::uint64_t count() const { return count_; }

 private:
  EdgeWriter& writer_;
  std::string_view rel_;
  std::uint64_t max_bytes_;
  // Never above max_bytes_, because add raises it only after the row has passed the check; that
  // keeps the subtraction there from wrapping below zero.
  std::uint64_t stored_ = 0;
  std::vector<NormalizedEdge> batch_;
  std::size_t batch_bytes_ = 0;
  std::uint64_t count_ = 0;
};

// Bridges an extractor that returns its rows as a vector to the sink. The first refused row ends
// the loop, so the bound's error goes up like that of an extractor writing to the sink directly.
[[nodiscard]] std::expected<void, EdgeError> add_all(RowSink& sink, std::expected<std::vector<EdgeRow>, EdgeError>&& rows) {
  if (!rows) return std::unexpected(rows.error());
  for (EdgeRow& row : *rows) {
    if (auto added = sink.add(std::move(row)); !added) return added;
  }
  return {};
}

using RecordStep = std::function<std::expected<void, EdgeError>(const Json&)>;

// Every record of a JSON-lines file, one at a time, in line order.
[[nodiscard]] std::expected<void, EdgeError> for_each_record(const std::filesystem::path& path, EdgeFileContext& context,
                                                             const RecordStep& step) {
  // A failing step ends the reading at once, so the lines after the row that met the bound are not
  // read.
  auto records = JsonlObjects::open(path, context.rel);
  if (!records) return std::unexpected(records.error());
  for (;;) {
    auto record = records->next(context.warnings);
    if (!record) return std::unexpected(record.error());
    // An empty optional inside a successful result is the end of the file, not an error.
    if (!*record) return {};
    if (auto done = step(**record); !done) return done;
  }
}

[[nodiscard]] std::expected<void, EdgeError> extract_rows(EdgeSource source, const std::filesystem::path& journal,
                                                          const std::filesystem::path& path, EdgeFileContext& context,
                                                          candidates::EdgeResolver& resolver, RowSink& rows) {
  // Each record on its own: the extractors of these sources keep nothing from one line to the next.
  const auto one = [](const Json& record) { return std::span<const Json>(&record, 1); };
  switch (source) {
    case EdgeSource::Document:
    case EdgeSource::SpeakerLabels: {
      const bool document = source == EdgeSource::Document;
      auto payload = read_json_object_file(path, document ? "documents" : "speaker labels");
      if (!payload) return std::unexpected(payload.error());
      if (document) return document::document_rows(*payload, context, resolver, rows);
      return speaker::speaker_label_rows(*payload, context, journal, resolver, rows);
    }
    case EdgeSource::Activity:
      return for_each_record(path, context, [&](const Json& record) {
        return activity::activity_rows(one(record), context, rows);
      });
    case EdgeSource::Observation:
      return for_each_record(path, context, [&](const Json& record) {
        return add_all(rows, observation_rows(one(record), context, resolver.unresolved_names));
      });
    case EdgeSource::Event:
      return for_each_record(path, context, [&](const Json& record) {
        return event::event_rows(one(record), context, resolver, rows);
      });
    // The records are gathered first: add is given no sink, and rows come from finish alone. A
    // read error halfway therefore returns before this source has produced a row.
    case EdgeSource::Copresence: {
      copresence::CopresenceEdges copresence(context, resolver);
      auto read = for_each_record(path, context, [&](const Json& record) { return copresence.add(record); });
      if (!read) return read;
      return copresence.finish(rows);
    }
    // Gathers before it writes, like copresence, but start can already fail, which is checked
    // before the file is opened.
    case EdgeSource::Screen: {
      auto screen = screen::ScreenEdges::start(context, resolver);
      if (!screen) return std::unexpected(screen.error());
      auto read = for_each_record(path, context, [&](const Json& record) { return screen->add(record); });
      if (!read) return read;
      return screen->finish(rows);
    }
  }
  std::unreachable();  // the switch names every source
}

}  // namespace

std::expected<FileEdges, EdgeError> extract_file_edges(const std::filesystem::path& journal, std::string_view rel,
                                                       const std::filesystem::path& path,
                                                       candidates::EdgeResolver& resolver, EdgeWriter& writer,
                                                       std::optional<std::uint64_t> max_bytes) {
  const auto source = edge_source_for_rel(rel);
  if (!source) return FileEdges{};
  // Tested before the file is opened. A path without a segment key passes; a key that does not
  // parse is reported in the result rather than as an error, so the caller can tell it from a
  // failed read.
  if (const auto key = segment::segment_key(rel); key && !segment::segment_parse(*key)) {
    return FileEdges{.invalid_segment = std::string(*key)};
  }
  const metadata::PathMetadata found = metadata::extract_path_metadata(rel);
  EdgeFileContext context{std::string(rel), found.day, found.facet, {}};
  if (!max_bytes) {
    std::error_code ec;
    // The error_code overload does not throw. A size that cannot be read counts as 0 here, and a
    // file that cannot be opened is left for the reader to report.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    max_bytes = row_bound::file_edge_bytes(ec ? 0 : size);
  }
  // Keeps a view of rel and a reference to the writer, so both must outlive it; they belong to the
  // caller.
  BatchedRows rows(writer, rel, *max_bytes);
  if (auto done = extract_rows(*source, journal, path, context, resolver, rows); !done) {
    // The file's bound ends it like a list's ends the list: the rows so far stand, with a warning.
    if (done.error().kind != EdgeError::Kind::RowBoundReached) return std::unexpected(done.error());
    context.warnings.push_back(describe(done.error()));
  }
  // Writes the remainder, also after the bound was met. For example, 1,200 rows with short texts
  // go out as 512, 512 and, here, 176. It must come before rows.count() below.
  if (auto done = rows.flush(); !done) return std::unexpected(done.error());
  return FileEdges{rows.count(), std::move(context.warnings), std::nullopt};
}

}  // namespace tarnwick_core_indexer::edges
