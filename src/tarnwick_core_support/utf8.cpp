/*
 * Checks, repairs, counts and cuts UTF-8 text, each in one forward pass. Validation and repair
 * step by the signed result of one classifier: positive spans a good sequence, negative a bad one.
 * Counting and cutting look only at continuation bits, so they rely on input that is already
 * valid.
 */
#include "tarnwick_core_support/utf8.h"

#include <cstdint>

namespace tarnwick_core_support::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `pos`, or, when the bytes there are
// ill-formed, minus the length of the maximal subpart that must be replaced (at least 1).
int sequence_length(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return 1;
  int need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    // Only the second byte has narrower bounds: the raised minimums for E0 and F0 shut out
    // overlong forms, the lowered maximums for ED and F4 shut out surrogates and values past
    // U+10FFFF.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  int taken = 1;
  for (int i = 0; i < need; ++i) {
    const std::size_t at = pos + 1 + static_cast<std::size_t>(i);
    if (at >= s.size()) return -taken;
    const std::uint8_t b = byte(at);
    const std::uint8_t min = i == 0 ? lo : 0x80;
    const std::uint8_t max = i == 0 ? hi : 0xBF;
    // The offending byte is not counted, so the caller examines it again as a possible lead: E2 82
    // 41 gives -2, then 41 stands as itself.
    if (b < min || b > max) return -taken;
    ++taken;
  }
  return taken;
}

}  // namespace

bool is_valid(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const int len = sequence_length(bytes, pos);
    if (len < 0) return false;
    pos += static_cast<std::size_t>(len);
  }
  return true;
}

std::string to_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const int len = sequence_length(bytes, pos);
    if (len > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(len)));
      pos += static_cast<std::size_t>(len);
    } else {
      out.append(kReplacement);
      pos += static_cast<std::size_t>(-len);
    }
  }
  return out;
}

std::size_t count_scalar_values(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view first_scalar_values(std::string_view text, std::size_t count) {
  std::size_t started = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80) continue;
    // Tested only where a new sequence starts, so the last one kept stays whole: "é!" with count 1
    // is cut at i = 2.
    if (started == count) return text.substr(0, i);
    ++started;
  }
  return text;
}

}  // namespace tarnwick_core_support::utf8
