/*
 * Runs a name through a fixed chain of text passes, each taking the whole string the one before it
 * returned and keeping no state between calls. Character references are decoded only after
 * transliteration, so what they stand for is decomposed and lower-cased but never transliterated.
 * The last pass turns whatever is still not an ASCII letter or digit into separators. A result
 * over the size limit is cut and given a digest of the original name.
 */
#include "tarnwick_core_indexer/entity_slug.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "tarnwick_core_indexer/entity_slug_tables.h"
#include "tarnwick_core_indexer/unicode_text.h"
#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_support/hex.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_text/case_mapping.h"

namespace tarnwick_core_indexer::entity_slug {
namespace {

constexpr std::size_t kMaxSlug = 200;
// The three parts of a shortened slug fill the limit exactly: 191 kept characters, one '_' and 200
// - 191 - 1 = 8 digest digits.
constexpr std::size_t kKeptBeforeDigest = 191;

using unicode_text::append_utf8;

using tarnwick_core_support::ascii::is_alnum;
using tarnwick_core_support::ascii::is_digit;

// A run of ASCII apostrophes gives one hyphen, which later becomes a separator: "it's" ends as
// "it_s". An apostrophe that only appears through transliteration misses this pass and is dropped
// instead.
std::string apostrophes_to_hyphens(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\'') {
      out.push_back(name[i]);
      continue;
    }
    out.push_back('-');
    while (i + 1 < name.size() && name[i + 1] == '\'') ++i;
  }
  return out;
}

std::string transliterate(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : unicode_text::decode_utf8(text)) out += entity_slug_tables::transliterate(c);
  return out;
}

// The text is ASCII here (it comes out of transliteration), so byte scans are character scans.
std::string replace_named_references(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    // The candidate name runs to the nearest ';', however far away. In "a & b &amp; c" the first
    // '&' gets the unknown name " b &amp", is copied as plain text, and the scan moves on by one
    // byte, so the real reference is still found.
    const std::size_t semicolon = text.find(';', i + 1);
    if (semicolon != std::string_view::npos) {
      if (auto c = entity_slug_tables::named_reference(text.substr(i + 1, semicolon - i - 1))) {
        append_utf8(out, *c);
        // The scan resumes behind the reference, so a decoded character is not read again in this
        // pass: "&amp;lt;" gives "&lt;".
        i = semicolon + 1;
        continue;
      }
    }
    out.push_back('&');
    ++i;
  }
  return out;
}

int digit_value(char c, bool hex) {
  if (is_digit(c)) return c - '0';
  if (!hex) return -1;
  return tarnwick_core_support::ascii::hex_digit_value(c).value_or(-1);
}

// Replaces "&#NNN;" (or "&#xHHH;") references. One reference that overflows 32 bits or
// names no Unicode scalar value abandons the whole pass: the input comes back unchanged.
std::string replace_numeric_references(const std::string& text, bool hex) {
  const std::string_view opener = hex ? "&#x" : "&#";
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, opener.size(), opener) != 0) {
      out.push_back(text[i++]);
      continue;
    }
    const std::size_t digits_start = i + opener.size();
    std::size_t j = digits_start;
    while (j < text.size() && digit_value(text[j], hex) >= 0) ++j;
    // Without digits or a closing ';' only the opener is copied, and the digits follow as ordinary
    // text. This is also how the decimal pass leaves "&#x41;" intact for the hexadecimal one.
    if (j == digits_start || j >= text.size() || text[j] != ';') {
      out.append(opener);
      i = digits_start;
      continue;
    }
    std::uint64_t value = 0;
    for (std::size_t k = digits_start; k < j; ++k) {
      value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit_value(text[k], hex));
      // Checking after each digit keeps the value within 32 bits before the next multiplication,
      // so the 64-bit sum cannot wrap however many digits there are.
      if (value > 0xFFFFFFFFu) return text;
    }
    // References already replaced in this pass are given up too: "&#65;&#55296;" comes back whole,
    // because 55296 is the surrogate 0xD800.
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return text;
    append_utf8(out, static_cast<char32_t>(value));
    i = j + 1;
  }
  return out;
}

std::string remove_digit_grouping_commas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Neighbours are read from the input, not from the output, so "1,234,567" loses both commas
    // while "a,1" keeps its own.
    const bool grouping = text[i] == ',' && i > 0 && i + 1 < text.size() && is_digit(text[i - 1]) &&
                          is_digit(text[i + 1]);
    if (!grouping) out.push_back(text[i]);
  }
  return out;
}

// Runs of anything but [A-Za-z0-9-] become "-", runs of "-" collapse, the ends lose their
// "-", and "-" becomes "_": done in one pass as "separator runs between alphanumerics".
std::string clean_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_separator = false;
  for (char c : text) {
    if (is_alnum(c)) {
      // The separator is written only once another alphanumeric follows, which is why "-a--b-"
      // gives "a_b" with nothing at either end.
      if (pending_separator && !out.empty()) out.push_back('_');
      pending_separator = false;
      out.push_back(c);
    } else {
      // Multi-byte UTF-8 characters arrive here byte by byte, all of them disallowed.
      pending_separator = true;
    }
  }
  return out;
}

std::string md5_hex_prefix(std::string_view bytes, std::size_t digits) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
    tarnwick_core_support::fatal("MD5 digest of an entity name must succeed");
  }
  std::string out = tarnwick_core_support::hex::encode_lower(std::span(digest.data(), length));
  // `digits` must not exceed the 32 hex digits of an MD5 digest, or the resize would pad with NUL
  // characters.
  out.resize(digits);
  return out;
}

bool is_blank(std::string_view name) {
  return tarnwick_core_support::trim_unicode_white_space(name).empty();
}

}  // namespace

std::string entity_slug(std::string_view name) {
  if (is_blank(name)) return {};
  std::string text = apostrophes_to_hyphens(name);
  text = unicode_text::nfkd(text);
  text = transliterate(text);
  // Named references go first, so "&amp;#39;" becomes "&#39;" here and an apostrophe in the next
  // pass.
  text = replace_named_references(text);
  text = replace_numeric_references(text, /*hex=*/false);
  text = replace_numeric_references(text, /*hex=*/true);
  text = unicode_text::nfkd(text);
  // Lower-casing has to wait for the references: their names are matched case-sensitively, and
  // decoding can bring in new capitals, as "&#65;" does.
  text = tarnwick_core_text::lower_case_text(text);
  // Apostrophes left by transliteration (U+2019 → "'") vanish before the comma rule
  // looks at a comma's neighbours.
  std::string without_apostrophes;
  without_apostrophes.reserve(text.size());
  for (char c : text) {
    if (c != '\'') without_apostrophes.push_back(c);
  }
  text = remove_digit_grouping_commas(without_apostrophes);
  text = clean_separators(text);
  if (text.size() <= kMaxSlug) return text;
  // The slug is pure ASCII by now, so cutting at a byte count cannot split a character.
  text.resize(kKeptBeforeDigest);
  text.push_back('_');
  // The digest covers the untouched name, so long names that agree in their first 191 slug
  // characters still get different endings, barring a digest collision.
  text += md5_hex_prefix(name, kMaxSlug - kKeptBeforeDigest - 1);
  return text;
}

}  // namespace tarnwick_core_indexer::entity_slug
