/*
 * Changes the case of UTF-8 text through ICU under the root locale, so the process's language
 * settings have no effect. to_lower maps the text as a whole, with a shortcut for pure ASCII,
 * while capitalize_word walks it character by character.
 */
#include "tarnwick_core_indexer/text_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "tarnwick_core_support/ascii.h"

namespace tarnwick_core_indexer::text_case {
namespace {

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) {  // the common case needs no conversion
    return tarnwick_core_support::ascii::to_lower(text);
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  return to_utf8(u.toLower(icu::Locale::getRoot()));
}

std::string capitalize_word(std::string_view word) {
  std::string out;
  std::size_t offset = 0;
  bool first = true;
  while (offset < word.size()) {
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(offset);
    // U8_NEXT moves `i` past the character and sets `c` negative on ill-formed bytes.
    U8_NEXT(reinterpret_cast<const uint8_t*>(word.data()), i, static_cast<int32_t>(word.size()), c);
    const std::string_view piece = word.substr(offset, static_cast<std::size_t>(i) - offset);
    offset = static_cast<std::size_t>(i);
    if (c < 0) {  // not UTF-8: keep the bytes as they are
      out.append(piece);
      // Ill-formed bytes use up the first position, so a letter after them is lower-cased.
      first = false;
      continue;
    }
    icu::UnicodeString u(c);
    // Mapping may lengthen a character: "ßA" becomes "SSa". Each one is mapped without its
    // neighbours, so a final sigma gets no special form.
    out += to_utf8(first ? u.toUpper(icu::Locale::getRoot()) : u.toLower(icu::Locale::getRoot()));
    first = false;
  }
  return out;
}

}  // namespace tarnwick_core_indexer::text_case
