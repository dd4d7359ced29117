// Broken internal invariants: the fixed text on stderr, then abort. Ordinary input never gets
// here; a failure means the program itself is wrong, so it stops rather than carry on with bad state.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tarnwick_core_support {

[[noreturn]] inline void fatal(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

inline void check_invariant(bool holds, std::string_view text) {
  if (!holds) fatal(text);
}

}  // namespace tarnwick_core_support
