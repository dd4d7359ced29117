/*
 * Builds short pieces of display text out of JSON values and counts. The functions here share no
 * state and send no requests; each returns a new string made from its arguments alone. Missing or
 * wrongly typed input shortens the text or puts a placeholder or zero in it, and does not end in
 * an error. The two member helpers hand back pointers into the caller's JSON, so the text is
 * copied when the result is put together.
 */
#include "tarnwick_core_tarn_client/handlers/entities/connection_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::entities {
namespace {

// The member when it is a non-empty string.
const std::string* nonempty_string(const JsonValue& object, std::string_view key) {
  // The result points into `object` and lives no longer than it. An empty string counts as
  // missing, so that edge_row_text never prints " - " or "()" around nothing.
  const JsonValue* value = kit::member(object, key);
  if (value == nullptr || !value->is_string()) return nullptr;
  const auto& text = value->get_ref<const std::string&>();
  return text.empty() ? nullptr : &text;
}

// Unlike nonempty_string this keeps an empty string, so seen_text treats an empty date as present.
const std::string* string_member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Decimal text of a 128-bit integer (fmt has no portable 128-bit formatting).
std::string wide_text(__int128 value) {
  // The digit loop makes no turn for zero and would leave the text empty.
  if (value == 0) return "0";
  const bool negative = value < 0;
  // Negating in the unsigned type is defined for the smallest __int128 too, whose negation
  // overflows in the signed one.
  unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
  std::string digits;
  // Digits come out lowest first: -120 pushes 0, 2, 1 and then the sign, and the reverse turns
  // "021-" into "-120".
  while (magnitude != 0) {
    digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  if (negative) digits.push_back('-');
  std::ranges::reverse(digits);
  return digits;
}

}  // namespace

std::string count_phrase(std::int64_t n, std::string_view singular, std::optional<std::string_view> plural) {
  // Just 1 takes the singular; 0 and negative counts take the plural, as in "0 edges".
  if (n == 1) return fmt::format("{} {}", n, singular);
  if (plural) return fmt::format("{} {}", n, *plural);
  return fmt::format("{} {}s", n, singular);
}

std::string edge_row_text(const JsonValue& row, bool detailed) {
  const JsonValue* day = kit::member(row, "day");
  const JsonValue* kind = kit::member(row, "kind");
  std::string text = fmt::format("{} {}", day ? kit::value_text(day) : "unknown-day", kind ? kit::value_text(kind) : "unknown");
  if (const std::string* label = nonempty_string(row, "label")) text += " - " + *label;
  if (const std::string* anchor = nonempty_string(row, "anchor")) text += " (" + *anchor + ")";
  if (detailed) {
    // Collecting the parts first keeps the spacing right when one is missing: source "a" and path
    // "b" add " [a] b", path "b" alone adds " b".
    std::vector<std::string> extra;
    if (const std::string* source = nonempty_string(row, "source")) extra.push_back("[" + *source + "]");
    if (const std::string* path = nonempty_string(row, "path")) extra.push_back(*path);
    if (!extra.empty()) text += fmt::format(" {}", fmt::join(extra, " "));
  }
  return text;
}

std::string seen_text(const JsonValue& record) {
  const std::string* first = string_member(record, "first_seen");
  const std::string* last = string_member(record, "last_seen");
  // Two equal ends fall through to the single form, so a range is printed only when it spans
  // something.
  if (first != nullptr && last != nullptr && *first != *last) return fmt::format("seen={}..{}", *first, *last);
  if (first != nullptr) return "seen=" + *first;
  if (last != nullptr) return "seen=" + *last;
  return "";
}

std::string kinds_summary(const JsonValue* kinds) {
  if (kinds == nullptr || !kinds->is_object()) return "";
  std::vector<std::string_view> keys = kit::object_key_refs(*kinds);
  std::ranges::sort(keys);
  std::vector<std::string> pieces;
  for (std::string_view key : keys) {
    // A kind without an integer count is dropped like a zero, while a negative count is still
    // printed. With a at 0 and b at 2 the result is "b:2".
    const auto count = kit::integer_value(kit::member(kit::member(*kinds, key), "count"));
    if (count && *count != 0) pieces.push_back(fmt::format("{}:{}", key, *count));
  }
  return fmt::format("{}", fmt::join(pieces, ", "));
}

std::string score_text(const JsonValue* score) {
  double value = 0.0;
  if (score != nullptr && score->is_number()) {
    value = score->get<double>();
  } else if (score != nullptr && score->is_string()) {
    const auto& text = score->get_ref<const std::string&>();
    double parsed = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars stops at the first character it can't use and reports no error for what it read,
    // so "1.5x" parses as 1.5. The test on `end` rejects it, and the score stays 0.00.
    if (error == std::errc() && end == text.data() + text.size()) value = parsed;
  }
  // The texts "nan" and "inf" read as numbers, but they are no score anyone can rank by.
  if (!std::isfinite(value)) value = 0.0;
  return fmt::format("{:.2f}", value);
}

std::string history_suffix(std::optional<std::int64_t> offset, std::size_t rows, std::int64_t total) {
  // Widened before the sums below, where start + 1 would overflow in 64 bits for the largest
  // offset. A missing offset counts as 0.
  const __int128 start = offset.value_or(0);
  const __int128 count = static_cast<__int128>(rows);
  // The suffix goes away only for a page that starts at 0 and covers the total. Offset 20 with 10
  // rows of 35 gives " (showing 21-30)", since rows are numbered from 1.
  if (start == 0 && count >= total) return "";
  if (count == 0) return " (showing 0)";
  return fmt::format(" (showing {}-{})", wide_text(start + 1), wide_text(start + count));
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
