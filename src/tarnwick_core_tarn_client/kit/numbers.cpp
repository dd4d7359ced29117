#include "tarnwick_core_tarn_client/kit/numbers.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tarnwick_core_tarn_client::kit {
namespace {

template <class T>
std::optional<T> parse(std::string_view text) {
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // One sign at most: "+" for any type, "-" (followed by digits) for signed types only.
  if (text.empty() || text.front() == '+') return std::nullopt;
  if (text.front() == '-' && (plus || !std::numeric_limits<T>::is_signed || text.size() == 1)) return std::nullopt;
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The decimal exponent of the leading digit of a decimal number text (sign already removed):
// positive or zero when its magnitude is at least 1. It tells an overflow from an underflow.
long long leading_exponent(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
    text = text.substr(0, e);
  }
  const std::size_t point = std::min(text.find('.'), text.size());
  const std::size_t first = text.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  // Digits before the point count up from 0, digits after it down from -1.
  const long long position = first < point ? static_cast<long long>(point - first) - 1
                                           : -static_cast<long long>(first - point);
  return exponent + position;
}

}  // namespace

std::optional<double> parse_f64(std::string_view text) {
  // One "+" of its own; from_chars takes the "-".
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    const bool negative = text.front() == '-';
    const double magnitude =
        leading_exponent(negative ? text.substr(1) : text) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parse_i64(std::string_view text) { return parse<std::int64_t>(text); }
std::optional<std::uint64_t> parse_u64(std::string_view text) { return parse<std::uint64_t>(text); }
std::optional<std::int32_t> parse_i32(std::string_view text) { return parse<std::int32_t>(text); }
std::optional<std::uint32_t> parse_u32(std::string_view text) { return parse<std::uint32_t>(text); }

}  // namespace tarnwick_core_tarn_client::kit
