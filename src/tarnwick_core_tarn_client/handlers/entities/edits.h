// Edits of one attached entity: the word of its name that an alias must not repeat.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick_core_tarn_client::handlers::entities {

// The first word of `name` (valid UTF-8) once every parenthesised part is dropped (an unclosed
// "(" drops the rest) and White_Space is trimmed: "Robert (Bob) Smith" gives "Robert".
std::string alias_first_word(std::string_view name);

}  // namespace tarnwick_core_tarn_client::handlers::entities
