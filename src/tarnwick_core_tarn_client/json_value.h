// The JSON value every command works with: objects keep the order their members arrived in.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnwick_core_tarn_client {

using JsonValue = nlohmann::ordered_json;

// `text` as exactly one JSON document (white space around it allowed), or nothing. Unlike the
// library's own parse, a leading byte-order mark is not skipped: it is not JSON.
std::optional<JsonValue> parse_json_document(std::string_view text);

// The same, with the JSON reader's own message when `text` is not one document.
[[nodiscard]] std::expected<JsonValue, std::string> read_json_document(std::string_view text);

}  // namespace tarnwick_core_tarn_client
