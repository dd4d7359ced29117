/*
 * Turns pieces of clock text into numbers for the window arithmetic and the scan view; a bad piece
 * is nothing in the first function and 0 in the second.
 */
#include "tarnwick_core_tarn_client/handlers/transcripts/clock_text.h"

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"

namespace tarnwick_core_tarn_client::handlers::transcripts {
using tarnwick_core_support::ascii::is_digit;

std::optional<int> two_char_number(std::string_view piece) {
  if (piece.size() != 2 || !is_digit(piece[1])) return std::nullopt;
  const int last = piece[1] - '0';
  if (is_digit(piece[0])) return (piece[0] - '0') * 10 + last;
  if (piece[0] == '+') return last;
  // A sign stands in for the tens digit, so "-5" is -5 and callers must cope with negatives.
  if (piece[0] == '-') return -last;
  return std::nullopt;
}

__int128 clock_minutes(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return 0;
  // Each piece falls back on its own: "x:30" is 30.
  const __int128 hour = kit::parse_i64(text.substr(0, colon)).value_or(0);
  const __int128 minute = kit::parse_i64(text.substr(colon + 1)).value_or(0);
  return hour * 60 + minute;
}

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
