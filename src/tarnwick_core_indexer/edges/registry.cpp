/*
 * Holds a fixed table from path patterns to edge sources and answers lookups by returning the
 * source of the first matching row.
 */
#include "tarnwick_core_indexer/edges/registry.h"

#include "tarnwick_core_indexer/pattern_table.h"

namespace tarnwick_core_indexer::edges {
namespace {

// Order decides when a path fits several patterns. The true flag marks the rows whose paths begin
// with day, stream and segment.
constexpr EdgeSourcePattern kEdgeSourceRows[] = {
    {"facets/*/activities/*.jsonl", EdgeSource::Activity, false},
    {"facets/*/entities/*/observations.jsonl", EdgeSource::Observation, false},
    {"facets/*/entities/*.jsonl", EdgeSource::Copresence, false},
    {"facets/*/events/*.jsonl", EdgeSource::Event, false},
    {"*/*/*/screen.jsonl", EdgeSource::Screen, true},
    {"*/*/*/*_screen.jsonl", EdgeSource::Screen, true},
    {"*/*/*/talents/documents.json", EdgeSource::Document, true},
    {"*/*/*/talents/speaker_labels.json", EdgeSource::SpeakerLabels, true},
};

// constinit forces the table to be built at compile time, so it is ready before any dynamic
// initialisation runs.
constinit const PatternTable<EdgeSourcePattern> kEdgeSources{kEdgeSourceRows};

}  // namespace

std::span<const EdgeSourcePattern> edge_source_table() { return kEdgeSources.rows(); }

// transform leaves an empty result empty, so a path that fits no row gives nullopt.
std::optional<EdgeSource> edge_source_for_rel(std::string_view rel) {
  return kEdgeSources.first_match(rel).transform([](const EdgeSourcePattern& row) { return row.source; });
}

}  // namespace tarnwick_core_indexer::edges
