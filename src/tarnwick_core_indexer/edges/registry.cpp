#include "tarnwick_core_indexer/edges/registry.h"

#include "tarnwick_core_indexer/pattern_table.h"

namespace tarnwick_core_indexer::edges {
namespace {

constexpr EdgeSourcePattern kEdgeSources[] = {
    {"facets/*/activities/*.jsonl", EdgeSource::Activity, false},
    {"facets/*/entities/*/observations.jsonl", EdgeSource::Observation, false},
    {"facets/*/entities/*.jsonl", EdgeSource::Copresence, false},
    {"facets/*/events/*.jsonl", EdgeSource::Event, false},
    {"*/*/*/screen.jsonl", EdgeSource::Screen, true},
    {"*/*/*/*_screen.jsonl", EdgeSource::Screen, true},
    {"*/*/*/talents/documents.json", EdgeSource::Document, true},
    {"*/*/*/talents/speaker_labels.json", EdgeSource::SpeakerLabels, true},
};

const PatternTable<EdgeSourcePattern>& edge_sources() {
  static const PatternTable<EdgeSourcePattern> table{kEdgeSources};
  return table;
}

}  // namespace

std::span<const EdgeSourcePattern> edge_source_table() { return kEdgeSources; }

std::optional<EdgeSource> edge_source_for_rel(std::string_view rel) {
  const EdgeSourcePattern* row = edge_sources().first_match(rel);
  if (row == nullptr) return std::nullopt;
  return row->source;
}

}  // namespace tarnwick_core_indexer::edges
