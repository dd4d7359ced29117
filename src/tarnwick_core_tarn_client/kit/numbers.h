// Numeric option values: the standard decimal parse of the number's type, an optional sign
// ("+", or "-" for signed types) and ASCII digits only, within the type's range.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick_core_tarn_client::kit {

std::optional<std::int64_t> parse_i64(std::string_view text);
std::optional<std::uint64_t> parse_u64(std::string_view text);
std::optional<std::int32_t> parse_i32(std::string_view text);
std::optional<std::uint32_t> parse_u32(std::string_view text);

// A floating-point option value: an optional sign, decimal digits with an optional point and
// exponent, or inf, infinity or nan in any letter case; nothing else (no spaces, no hexadecimal,
// no "nan(…)"). A magnitude beyond the type's range reads as infinity, one below it as 0.
std::optional<double> parse_f64(std::string_view text);

}  // namespace tarnwick_core_tarn_client::kit
