// Broken internal invariants: a fixed text on stderr, then abort. Ordinary input never gets here.
#pragma once

#include <string_view>

namespace tarnwick_core_tarn_client {

[[noreturn]] void fatal(std::string_view text);

}  // namespace tarnwick_core_tarn_client
