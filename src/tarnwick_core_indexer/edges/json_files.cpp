#include "tarnwick_core_indexer/edges/json_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::edges {
namespace {

using K = EdgeError::Kind;

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

std::optional<Json> parse_json(std::string_view text, std::string* error_message) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    if (error_message != nullptr) *error_message = e.what();
    return std::nullopt;
  }
}

}  // namespace

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  const auto os_failure = [](int error) {
    return std::unexpected(tarnwick_core_support::os_error_message(error));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_failure(errno);
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return os_failure(error);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!tarnwick_core_support::utf8::is_valid(out)) return std::unexpected(std::string(kNotUtf8));
  return out;
}

std::expected<std::string, EdgeError> read_edge_source_text(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text) {
    return std::unexpected(EdgeError::io(fmt::format("edge source read failed for {}: {}", path.string(), text.error())));
  }
  return std::move(*text);
}

std::expected<std::vector<Json>, EdgeError> read_jsonl_objects(const std::filesystem::path& path) {
  auto text = read_edge_source_text(path);
  if (!text) return std::unexpected(text.error());
  std::vector<Json> objects;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    line = tarnwick_core_support::trim_unicode_white_space(line);
    if (line.empty()) continue;
    auto value = parse_json(line, nullptr);
    if (value && value->is_object()) objects.push_back(std::move(*value));
  }
  return objects;
}

std::expected<Json, EdgeError> read_json_object_file(const std::filesystem::path& path, std::string_view label) {
  auto text = read_edge_source_text(path);
  if (!text) return std::unexpected(text.error());
  std::string parse_error;
  auto value = parse_json(*text, &parse_error);
  if (!value) return std::unexpected(EdgeError::of(K::JsonParse, path.string(), parse_error));
  if (!value->is_object()) {
    return std::unexpected(EdgeError::of(K::PayloadNotObject, std::string(label), json_type_name(*value, TypeNames::Json)));
  }
  return std::move(*value);
}

std::optional<Json> read_json_object_lenient(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  auto value = parse_json(*text, nullptr);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

}  // namespace tarnwick_core_indexer::edges
