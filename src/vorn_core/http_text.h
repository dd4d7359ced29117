// Text rules shared by the link's HTTP parsers: number syntax, trimming, line folding and
// transfer codings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn_core::http {

// An unsigned number in base 10 or 16: an optional leading "+" and at least one digit, nothing
// else; a value above `max` fails.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, int base, std::uint64_t max);

// Trims Unicode White_Space from both ends of valid UTF-8.
std::string_view trim(std::string_view text);

// True when a head line starts with a space or a tab: the obsolete folding of a header value onto
// a line of its own, which both sides of the bridge refuse as a malformed head.
bool starts_folded(std::string_view line);

// True when a transfer-encoding value selects chunked coding ("chunked" in any ASCII case).
bool is_chunked_coding(std::string_view value);

}  // namespace vorn_core::http
