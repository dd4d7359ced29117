// The two lookup tables behind entity slugs. Their contents are generated at build time
// (see entity_slug_tables.py) from Debian's unidecode data and Python's HTML entity list.
#pragma once

#include <optional>
#include <string_view>

namespace tarnwick_core_indexer::entity_slug_tables {

// The ASCII transliteration of `c`: ASCII maps to itself; characters without an entry,
// and everything above U+FFFE, map to the empty text.
std::string_view transliterate(char32_t c);

// The code point an HTML 4.01 named character reference stands for ("amp" → '&'),
// compared case-sensitively; nothing for any other name.
std::optional<char32_t> named_reference(std::string_view name);

}  // namespace tarnwick_core_indexer::entity_slug_tables
