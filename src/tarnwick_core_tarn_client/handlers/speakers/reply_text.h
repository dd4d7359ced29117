// How the speakers commands turn reply values into text: booleans printed as "true"/"false",
// missing members as "None", and replies printed as pretty ASCII JSON in the server's key order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::speakers {

// Text is built line by line; every line ends with "\n" when the text is printed.
using Lines = std::vector<std::string>;
std::string joined_lines(const Lines& lines);
// stdout = the lines, each ended by "\n"; exit 0.
CommandOutput text_output(const Lines& lines);

// The text of a string, boolean or number member; nothing for an absent, null, array or
// object member.
std::optional<std::string> scalar_field_text(const JsonValue& object, std::string_view key);
// The member's kit::value_text_json_bools.
std::string field_text(const JsonValue& object, std::string_view key);
// The number of elements of an array member (0 when absent or not an array), or of members of
// an object member for `member_count`.
std::size_t array_size(const JsonValue& object, std::string_view key);
std::size_t member_count(const JsonValue& object, std::string_view key);
// A JSON integer within the signed 64-bit range; nothing for any other value (strings too).
std::optional<std::int64_t> json_i64(const JsonValue* value);
// True only for the JSON value true.
bool is_true(const JsonValue* value);

// "(principal: {principal_id}, cluster_size: {cluster_size})" of an owner-centroid reply.
std::string owner_centroid_identity(const JsonValue& reply);

}  // namespace tarnwick_core_tarn_client::handlers::speakers
