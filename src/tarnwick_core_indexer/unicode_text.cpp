/*
 * Converts between UTF-8 and code points, counts code points and applies NFKD. next_code_point is
 * the strict decoder for one position, and decode_utf8 repeats it over a whole text; append_utf8
 * is the reverse step that encode_utf8 repeats. Normalisation goes through ICU's own string type
 * and back.
 */
#include "tarnwick_core_indexer/unicode_text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_indexer::unicode_text {
namespace {

icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

// `pos` must be less than the size of `text`, as the lead byte is read unchecked. Every path
// advances `pos` by at least one, so a loop over a text ends.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[pos + k]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) {
    pos += 1;
    return lead;
  }
  std::size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  }
  // A `length` of 0 means the byte cannot start a sequence: a continuation byte, 0xC0 or 0xC1,
  // which could only begin overlong forms, or one above 0xF4. The size test must come before the
  // loop reads further bytes.
  if (length == 0 || pos + length > text.size()) {
    pos += 1;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) {
      pos += 1;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    c = (c << 6) | (byte(k) & 0x3F);
  }
  // Two-byte forms need no test, since leads start at 0xC2. E0 80 AF would otherwise pass as
  // U+002F.
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    pos += 1;
    return 0xFFFD;
  }
  pos += length;
  return c;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is enough room for well-formed text.
  out.reserve(text.size());
  if (tarnwick_core_support::utf8::is_valid(text)) {
    for (std::size_t i = 0; i < text.size();) out.push_back(next_code_point(text, i));
    return out;
  }
  // Replacing first lets to_lossy, not next_code_point, decide how many U+FFFD an ill-formed
  // stretch becomes.
  const std::string lossy = tarnwick_core_support::utf8::to_lossy(text);
  for (std::size_t i = 0; i < lossy.size();) out.push_back(next_code_point(lossy, i));
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: the upper bits 0x3 go into the lead, the lower six, 0x29, into the
    // continuation byte.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::size_t count_code_points(std::string_view text) {
  std::size_t n = 0;
  for (char b : text) {
    // Counts the bytes that are not continuation bytes, which is one per code point in well-formed
    // text. A stray continuation byte adds nothing.
    if ((static_cast<std::uint8_t>(b) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string nfkd(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance, so it must not be deleted.
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status)) tarnwick_core_support::fatal("ICU NFKD data must be available");
  const icu::UnicodeString result = normalizer->normalize(to_icu(text), status);
  if (U_FAILURE(status)) tarnwick_core_support::fatal("ICU NFKD normalisation must succeed on well-formed text");
  return from_icu(result);
}

}  // namespace tarnwick_core_indexer::unicode_text
