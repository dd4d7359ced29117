// The three JSON files the relay service reads from the journal (written by other programs):
// config/journal.json (posture, relay URL), link/state.json (instance), link/tokens/account.json
// (service token). Each is read afresh on every call; nothing is cached.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnwick_core_vorn::link_state_files {

// No texts: no caller prints these.
enum class LinkFileError { Missing, Read, Invalid };
enum class ConfigReadError { Read, Invalid };

struct LinkState {
  std::string instance_id;
  std::string home_label;
  std::optional<std::int64_t> locked_at;
  bool operator==(const LinkState&) const = default;
};

// config/journal.json as JSON; an absent file is null, not a failure.
[[nodiscard]] std::expected<nlohmann::ordered_json, ConfigReadError> read_journal_config(std::string_view journal);

// "vorn" when link.posture is exactly "vorn", otherwise "direct"; fails when the file cannot be
// read or is not JSON.
[[nodiscard]] std::expected<std::string, ConfigReadError> read_posture(std::string_view journal);

[[nodiscard]] std::expected<LinkState, LinkFileError> load_link_state(std::string_view journal, std::string_view default_home_label);

// The token, none (file absent, or no usable member), or why the file could not be used.
[[nodiscard]] std::expected<std::optional<std::string>, LinkFileError> load_link_service_token(std::string_view journal);

// JSON truthiness: null false, booleans as they are, numbers unless zero, strings, arrays and
// objects unless empty.
bool is_truthy(const nlohmann::ordered_json& value);

}  // namespace tarnwick_core_vorn::link_state_files
