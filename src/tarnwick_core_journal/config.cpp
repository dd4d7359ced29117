#include "tarnwick_core_journal/config.h"

#include <fstream>
#include <sstream>

#include <toml++/toml.h>

#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_journal {
namespace {

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

std::string config_path(const std::string& home) {
  std::string path = home;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(".config/tarnwick/config.toml");
  return path;
}

}  // namespace

std::string_view describe(ConfigError error) {
  switch (error) {
    case ConfigError::NotUtf8: return "config is not valid UTF-8";
  }
  return "config is not valid UTF-8";
}

std::expected<std::optional<std::string>, ConfigError> read_config_journal(const std::string& home) {
  // A directory opens but fails to read; either way there is no setting.
  const std::optional<std::string> content = read_whole_file(config_path(home));
  if (!content) return std::nullopt;
  if (!tarnwick_core_support::utf8::is_valid(*content)) return std::unexpected(ConfigError::NotUtf8);
  try {
    const toml::table document = toml::parse(*content);
    if (const auto* journal = document.get_as<std::string>("journal")) return journal->get();
  } catch (const toml::parse_error&) {
  }
  return std::nullopt;
}

}  // namespace tarnwick_core_journal
