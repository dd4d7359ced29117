#include "tarnwick_core_indexer/edges/json_files.h"

#include <fmt/format.h>

#include "tarnwick_core_indexer/content/json_lines.h"
#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/file_read.h"

namespace tarnwick_core_indexer::edges {
namespace {

using K = EdgeError::Kind;

}  // namespace

std::expected<std::string, EdgeError> read_edge_source_text(const std::filesystem::path& path) {
  auto text = file_read::read_text(path, file_read::kIndexedFileBytes);
  if (!text) {
    return std::unexpected(EdgeError::io(fmt::format("edge source read failed for {}: {}", path.string(), text.error().text)));
  }
  return std::move(*text);
}

std::expected<std::vector<Json>, EdgeError> read_jsonl_objects(const std::filesystem::path& path,
                                                               std::vector<std::string>& warnings) {
  const auto failed = [&path](const file_read::TextReadError& error) {
    return std::unexpected(EdgeError::io(fmt::format("edge source read failed for {}: {}", path.string(), error.text)));
  };
  auto lines = file_read::TextLines::open(path, content::kMaxJsonLineBytes);
  if (!lines) return failed(lines.error());
  std::vector<Json> records;
  for (;;) {
    auto line = lines->next();
    if (!line) return failed(line.error());
    if (!*line) break;
    if ((*line)->too_long) {
      warnings.push_back(content::long_line_warning(path.string(), (*line)->number));
    } else if (auto record = content::parse_json_line((*line)->text)) {
      records.push_back(std::move(*record));
    }
  }
  return records;
}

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
  auto text = file_read::read_text(path, file_read::kSettingsFileBytes);
  if (!text) return std::nullopt;
  auto value = content::parse_json_value(*text);
  if (!value || !value->is_object()) return std::nullopt;
  return std::move(*value);
}

}  // namespace tarnwick_core_indexer::edges
