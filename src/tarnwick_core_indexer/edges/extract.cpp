#include "tarnwick_core_indexer/edges/extract.h"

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
#include "tarnwick_core_indexer/segment.h"

namespace tarnwick_core_indexer::edges {
namespace {

[[nodiscard]] std::expected<std::vector<EdgeRow>, EdgeError> extract_rows(EdgeSource source, const std::filesystem::path& journal,
                                                            const std::filesystem::path& path,
                                                            EdgeFileContext& context,
                                                            candidates::EdgeResolver& resolver) {
  if (source == EdgeSource::Document || source == EdgeSource::SpeakerLabels) {
    const bool document = source == EdgeSource::Document;
    auto payload = read_json_object_file(path, document ? "documents" : "speaker labels");
    if (!payload) return std::unexpected(payload.error());
    if (document) return document::document_rows(*payload, context, resolver);
    return speaker::speaker_label_rows(*payload, context, journal, resolver);
  }
  auto records = read_jsonl_objects(path, context.warnings);
  if (!records) return std::unexpected(records.error());
  switch (source) {
    case EdgeSource::Activity: return activity::activity_rows(*records, context);
    case EdgeSource::Observation: return observation_rows(*records, context, resolver.unresolved_names);
    case EdgeSource::Copresence: return copresence::copresence_rows(*records, context, resolver);
    case EdgeSource::Event: return event::event_rows(*records, context, resolver);
    case EdgeSource::Screen: return screen::screen_rows(*records, context, resolver);
    case EdgeSource::Document:
    case EdgeSource::SpeakerLabels: break;
  }
  return std::vector<EdgeRow>{};
}

}  // namespace

std::expected<FileEdges, EdgeError> extract_file_edges(const std::filesystem::path& journal, std::string_view rel,
                                                       const std::filesystem::path& path,
                                                       candidates::EdgeResolver& resolver) {
  const auto source = edge_source_for_rel(rel);
  if (!source) return FileEdges{};
  if (const auto key = segment::segment_key(rel); key && !segment::segment_parse(*key)) {
    return FileEdges{.invalid_segment = std::string(*key)};
  }
  const metadata::PathMetadata found = metadata::extract_path_metadata(rel);
  EdgeFileContext context{std::string(rel), found.day, found.facet, {}};
  auto rows = extract_rows(*source, journal, path, context, resolver);
  if (!rows) return std::unexpected(rows.error());
  auto edges = normalize_edges(std::move(*rows));
  if (!edges) return std::unexpected(edges.error());
  return FileEdges{std::move(*edges), std::move(context.warnings), std::nullopt};
}

}  // namespace tarnwick_core_indexer::edges
