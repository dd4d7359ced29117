// The journal-service words that moved from `tarn` to `journal`.
#pragma once

#include <string_view>

namespace tarnwick_core_tarn {

// True when `word` is one of the moved words (exact bytes).
bool is_moved_word(std::string_view word);

}  // namespace tarnwick_core_tarn
