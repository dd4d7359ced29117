// Full Unicode case mapping (one character may map to several), independent of any locale.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick_core_indexer::text_case {

// The whole text lower-cased, with context (a final sigma becomes ς). `text` is UTF-8.
std::string to_lower(std::string_view text);

// First character upper-cased, every following character lower-cased on its own.
std::string capitalize_word(std::string_view word);

}  // namespace tarnwick_core_indexer::text_case
