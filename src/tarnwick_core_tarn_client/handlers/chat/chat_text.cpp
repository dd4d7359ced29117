/*
 * Prepares event values and user text for display and comparison. The helpers that take text first
 * make a valid UTF-8 copy and then measure or split that copy, so they return new strings and
 * leave their input alone.
 */
#include "tarnwick_core_tarn_client/handlers/chat/chat_text.h"

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::chat {
namespace {

namespace utf8 = tarnwick_core_support::utf8;

// The white-space helpers want valid UTF-8; texts from the journal are decoded lossily already,
// so this only guards values built some other way.
std::string valid_text(std::string_view text) { return utf8::to_lossy(text); }

}  // namespace

std::string event_text(const JsonValue* value) {
  if (value == nullptr || value->is_null()) return "";
  // Strings are taken before the JSON fallback, which would put quotes around them.
  if (value->is_string()) return value->get_ref<const std::string&>();
  if (value->is_boolean()) return value->get<bool>() ? "True" : "False";
  return kit::compact_json(*value);
}

std::string collapse_whitespace(std::string_view text) {
  const std::string valid = valid_text(text);
  std::string out;
  // The words are views into `valid`, so that copy must live until the loop ends.
  for (std::string_view word : tarnwick_core_support::split_unicode_white_space(valid)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::string truncate_chars(std::string_view text, std::size_t limit) {
  const std::string valid = valid_text(text);
  if (utf8::count_scalar_values(valid) <= limit) return valid;
  // One place is kept for the "…": "abcdef" with limit 4 gives "abc…". The test for 0 keeps the
  // unsigned subtraction from wrapping round to a huge count.
  std::string out(utf8::first_scalar_values(valid, limit == 0 ? 0 : limit - 1));
  out += "…";
  return out;
}

std::string trimmed(std::string_view text) {
  const std::string valid = valid_text(text);
  return std::string(tarnwick_core_support::trim_unicode_white_space(valid));
}

}  // namespace tarnwick_core_tarn_client::handlers::chat
