#include "tarnwick_core_indexer/edges/json_files.h"

#include <fmt/format.h>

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

std::expected<std::vector<Json>, EdgeError> read_jsonl_objects(const std::filesystem::path& path) {
  auto text = read_edge_source_text(path);
  if (!text) return std::unexpected(text.error());
  return content::parse_jsonl_records(*text);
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
