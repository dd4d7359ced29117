// What a journal-relative path says about its file: day, facet and indexing agent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_core_indexer::metadata {

// Each text is empty when the path names none.
struct PathMetadata {
  std::string day;
  std::string facet;
  std::string agent;  // only markdown files carry one
  bool operator==(const PathMetadata&) const = default;
};

PathMetadata extract_path_metadata(std::string_view rel);

// `rel` with every "\\" read as "/", split at "/"; empty pieces count.
std::vector<std::string> path_pieces(std::string_view rel);

}  // namespace tarnwick_core_indexer::metadata
