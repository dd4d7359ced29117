#include "tarnwick_core_indexer/edges/registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarnwick_core_indexer/glob_match.h"
#include "tarnwick_core_support/fatal.h"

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

const std::vector<std::string>& compiled_patterns() {
  static const std::vector<std::string> patterns = [] {
    std::vector<std::string> out;
    for (const EdgeSourcePattern& row : kEdgeSources) {
      if (glob_match::check_pattern(row.pattern)) {
        tarnwick_core_support::fatal("edge source pattern should be valid");
      }
      out.emplace_back(row.pattern);
    }
    return out;
  }();
  return patterns;
}

}  // namespace

std::span<const EdgeSourcePattern> edge_source_table() { return kEdgeSources; }

std::optional<EdgeSource> edge_source_for_rel(std::string_view rel) {
  const std::vector<std::string>& patterns = compiled_patterns();
  const std::string path(rel);
  for (std::size_t i = 0; i < std::size(kEdgeSources); ++i) {
    if (glob_match::matches_path(patterns[i], path)) return kEdgeSources[i].source;
  }
  return std::nullopt;
}

}  // namespace tarnwick_core_indexer::edges
