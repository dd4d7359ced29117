// Extraction of one edge-source file: classify, read, dispatch to its extractor, normalise.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"

namespace tarnwick_core_indexer::edges {

struct FileEdges {
  std::vector<NormalizedEdge> edges;  // in extractor order
  std::vector<std::string> warnings;
  // Set only for a file under a segment directory whose name does not parse; the file was
  // then not read and the lists are empty.
  std::optional<std::string> invalid_segment;
};

// All edges of the file at `path`, whose journal-relative path is `rel`; all or nothing. A
// path of no edge source gives no edges.
[[nodiscard]] std::expected<FileEdges, EdgeError> extract_file_edges(const std::filesystem::path& journal, std::string_view rel,
                                                       const std::filesystem::path& path,
                                                       candidates::EdgeResolver& resolver);

}  // namespace tarnwick_core_indexer::edges
