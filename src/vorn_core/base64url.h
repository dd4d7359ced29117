// Strict base64url (RFC 4648 section 5) without padding.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn_core::base64url {

// Refuses '=', any character outside A-Z a-z 0-9 '-' '_', a single character in the last group
// and unused low bits that are not zero, so every byte string has exactly one accepted text.
std::optional<std::vector<std::uint8_t>> decode_strict(std::string_view text);

}  // namespace vorn_core::base64url
