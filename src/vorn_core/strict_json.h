// A JSON reader stricter than nlohmann's ordinary parse: one value and nothing but white space
// after it, and no object that names a member twice (at any depth). The ordinary parse keeps the
// last of repeated members silently, which would let two readers of one document disagree.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn_core::strict_json {

// Why a document was refused, in the reader's own words.
struct JsonReadError {
  std::string message;
  bool operator==(const JsonReadError&) const = default;
};

std::string_view describe(const JsonReadError& e);

[[nodiscard]] std::expected<nlohmann::ordered_json, JsonReadError> read(std::string_view text);

// "null", "boolean", "integer", "floating point", "string", "sequence" or "map".
std::string_view type_name(const nlohmann::ordered_json& value);

}  // namespace vorn_core::strict_json
