// One file's chunk rows: read, produce, insert.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer_store/sqlite.h"

namespace tarnwick_core_indexer_store::scan {

// Remembers the stream of the last segment looked up, so the files of one segment read its
// marker once per scan rather than once each.
struct StreamLookup {
  std::string segment;
  std::optional<std::string> stream;
  std::optional<std::string> warning;
  bool valid = false;
};

// Inserts the chunk rows of one file into the open transaction; the warnings, or the
// failure text that skips the file.
std::expected<std::vector<std::string>, std::string> index_file_chunks(
    sqlite::Connection& connection, std::string_view journal, std::string_view rel, const std::string& absolute,
    tarnwick_core_indexer::content::IndexFamily family, StreamLookup* streams = nullptr);

}  // namespace tarnwick_core_indexer_store::scan
