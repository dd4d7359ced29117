// Readers of the JSON and JSON-lines files that edges are extracted from.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/edges/edge_error.h"
#include "tarnwick_core_indexer/edges/python_values.h"
#include "tarnwick_core_indexer/file_read.h"

namespace tarnwick_core_indexer::edges {

// The whole file as text (a whole-document file, bounded), or `Io` "edge source read failed for {path}: {why}".
[[nodiscard]] std::expected<std::string, EdgeError> read_edge_source_text(const std::filesystem::path& path);

// The objects of a JSON-lines file in line order, read one line at a time: the file has no
// bound, each line has the content's. Lines that are blank, malformed or not objects are
// skipped silently, a line too long to read with a warning naming the file by `rel`.
class JsonlObjects {
 public:
  [[nodiscard]] static std::expected<JsonlObjects, EdgeError> open(const std::filesystem::path& path, std::string_view rel);

  // The next object, or nothing at the end of the file; warnings are appended to `warnings`.
  [[nodiscard]] std::expected<std::optional<Json>, EdgeError> next(std::vector<std::string>& warnings);

 private:
  JsonlObjects(file_read::TextLines lines, std::filesystem::path path, std::string_view rel)
      : lines_(std::move(lines)), path_(std::move(path)), rel_(rel) {}
  file_read::TextLines lines_;
  std::filesystem::path path_;  // named in read errors
  std::string rel_;             // named in warnings
};

// A file holding one JSON object; `label` names the payload in the not-an-object error.
[[nodiscard]] std::expected<Json, EdgeError> read_json_object_file(const std::filesystem::path& path, std::string_view label);

// The object a settings-sized file holds, or nothing on any read or parse failure or another
// top-level type. For entity files, where a broken file must not stop the others, and the
// journal's configuration.
std::optional<Json> read_json_object_lenient(const std::filesystem::path& path);

}  // namespace tarnwick_core_indexer::edges
