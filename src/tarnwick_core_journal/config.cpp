#include "tarnwick_core_journal/config.h"

#include <toml++/toml.h>

#include "tarnwick_core_support/bounded_file.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_journal {
namespace {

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
  // A file that cannot be read, or is no regular file (a directory, a FIFO), or is larger than
  // any configuration, gives no setting.
  namespace bounded = tarnwick_core_support::bounded_file;
  const auto content = bounded::read_file(config_path(home), bounded::kSettingsFileBytes);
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
