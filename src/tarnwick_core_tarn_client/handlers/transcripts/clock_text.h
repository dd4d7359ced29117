// Times of day as the transcripts replies and options write them: "HHMMSS" starts and
// "HH:MM" range bounds.
#pragma once

#include <optional>
#include <string_view>

namespace tarnwick_core_tarn_client::handlers::transcripts {

// A two-byte number: two ASCII digits, or a sign ("+" or "-") and a digit ("-1"); else nothing.
std::optional<int> two_char_number(std::string_view piece);

// A bound's minutes since midnight, hour × 60 + minute: the text splits at its first ":" into
// an hour piece and a minute piece (the whole rest), each a signed decimal or else 0; a text
// without ":" is 0. So "09:30" is 570 and "09:30:00" is 540. Computed in 128 bits, since the
// pieces come from the reply and may be any 64-bit numbers.
__int128 clock_minutes(std::string_view text);

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
