// The JSON value every command works with: objects keep the order their members arrived in.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tarnwick_core_support/json_reader.h"

namespace tarnwick_core_tarn_client {

using JsonValue = nlohmann::ordered_json;

// `text` as exactly one JSON document (white space around it allowed), or nothing. Unlike the
// library's own parse, a leading byte-order mark is not skipped: it is not JSON.
std::optional<JsonValue> parse_json_document(std::string_view text);

// The same, with the JSON reader's own message when `text` is not one document.
[[nodiscard]] std::expected<JsonValue, std::string> read_json_document(std::string_view text);

// How deep JSON the user gives (on standard input, in an option) may nest: enough levels below
// what a reply may hold that the server can wrap the value in its record and its reply and the
// answer still reads.
inline constexpr int kMaxUserJsonDepth = tarnwick_core_support::json_reader::kMaxJsonDepth - 16;

// read_json_document for JSON the user gives, nested at most kMaxUserJsonDepth levels.
[[nodiscard]] std::expected<JsonValue, std::string> read_user_json_document(std::string_view text);

}  // namespace tarnwick_core_tarn_client
