// The edge-source registry: which journal files carry relationship edges, and which
// extractor reads each.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tarnwick_core_indexer::edges {

enum class EdgeSource { Activity, Observation, Copresence, Event, Screen, Document, SpeakerLabels };

struct EdgeSourcePattern {
  std::string_view pattern;
  EdgeSource source;
  bool day_scoped;  // matches day/stream/segment/file paths under the day root
};

// The registry rows, searched in order; the first match wins.
std::span<const EdgeSourcePattern> edge_source_table();

// The source of the first row whose pattern matches `rel`. The patterns are fixed and
// checked once, so there is no failure to report.
std::optional<EdgeSource> edge_source_for_rel(std::string_view rel);

}  // namespace tarnwick_core_indexer::edges
