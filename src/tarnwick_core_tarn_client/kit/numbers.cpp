#include "tarnwick_core_tarn_client/kit/numbers.h"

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

}  // namespace

std::optional<std::int64_t> parse_i64(std::string_view text) { return parse<std::int64_t>(text); }
std::optional<std::uint64_t> parse_u64(std::string_view text) { return parse<std::uint64_t>(text); }
std::optional<std::int32_t> parse_i32(std::string_view text) { return parse<std::int32_t>(text); }
std::optional<std::uint32_t> parse_u32(std::string_view text) { return parse<std::uint32_t>(text); }

}  // namespace tarnwick_core_tarn_client::kit
