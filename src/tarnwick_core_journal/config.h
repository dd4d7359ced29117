// The one key this executable reads from ~/.config/tarnwick/config.toml.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_journal {

enum class ConfigError { NotUtf8 };

std::string_view describe(ConfigError error);

// The top-level string `journal` of the home's config.toml, untrimmed. A file that is
// missing, unreadable or not TOML counts as no setting; only non-UTF-8 content is an error.
[[nodiscard]] std::expected<std::optional<std::string>, ConfigError> read_config_journal(const std::string& home);

}  // namespace tarnwick_core_journal
