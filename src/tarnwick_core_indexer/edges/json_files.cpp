/*
 * Reads bounded text and parses it into JSON, either as a whole document or line by line. The
 * strict readers turn a failure into an EdgeError that names the file or its payload, while
 * read_json_object_lenient reduces all failures to an empty result. JsonlObjects is opened once
 * and then asked for records until it returns an empty optional.
 */
#include "tarnwick_core_indexer/edges/json_files.h"

#include <fmt/format.h>

#include "tarnwick_core_indexer/content/json_lines.h"
#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/file_read.h"

namespace tarnwick_core_indexer::edges {
namespace {

using K = EdgeError::Kind;

EdgeError read_failed(const std::filesystem::path& path, const file_read::TextReadError& error) {
  return EdgeError::io(fmt::format("edge source read failed for {}: {}", path.string(), error.text));
}

}  // namespace

std::expected<std::string, EdgeError> read_edge_source_text(const std::filesystem::path& path) {
  auto text = file_read::read_text(path, file_read::kIndexedFileBytes);
  if (!text) return std::unexpected(read_failed(path, text.error()));
  return std::move(*text);
}

std::expected<JsonlObjects, EdgeError> JsonlObjects::open(const std::filesystem::path& path, std::string_view rel) {
  auto lines = file_read::TextLines::open(path, content::kMaxJsonLineBytes);
  if (!lines) return std::unexpected(read_failed(path, lines.error()));
  return JsonlObjects(std::move(*lines), path, rel);
}

// There are three outcomes: an error when reading fails, an empty optional at the end of the file,
// and otherwise an object. Lines that give none are passed over inside the loop, so an empty
// result never means a bad line.
std::expected<std::optional<Json>, EdgeError> JsonlObjects::next(std::vector<std::string>& warnings) {
  for (;;) {
    auto line = lines_.next();
    if (!line) return std::unexpected(read_failed(path_, line.error()));
    if (!*line) return std::optional<Json>();
    if ((*line)->too_long) {
      warnings.push_back(content::long_line_warning(rel_, (*line)->number));
    } else if (auto record = content::parse_json_line((*line)->text)) {
      return std::optional<Json>(std::move(*record));
    }
  }
}

// Parsing and shape fail separately: a file holding [1] is valid JSON, so it gives
// PayloadNotObject with the label, not JsonParse with the path.
std::expected<Json, EdgeError> read_json_object_file(const std::filesystem::path& path, std::string_view label) {
  auto text = read_edge_source_text(path);
  if (!text) return std::unexpected(text.error());
  auto value = content::parse_json_value(*text);
  if (!value) return std::unexpected(EdgeError::of(K::JsonParse, path.string(), value.error()));
  if (!value->is_object()) {
    return std::unexpected(EdgeError::of(K::PayloadNotObject, std::string(label), json_type_name(*value, TypeNames::Json)));
  }
  return std::move(*value);
}

std::optional<Json> read_json_object_lenient(const std::filesystem::path& path) {
  // Uses the settings bound, not the one for indexed files; a file that read_text refuses counts
  // as absent.
  auto text = file_read::read_text(path, file_read::kSettingsFileBytes);
  if (!text) return std::nullopt;
  auto value = content::parse_json_value(*text);
  if (!value || !value->is_object()) return std::nullopt;
  return std::move(*value);
}

}  // namespace tarnwick_core_indexer::edges
