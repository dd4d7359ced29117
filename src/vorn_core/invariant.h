// Fatal checks of internal invariants. Ordinary input never reaches them: a failure means the
// program itself is wrong, so it stops with the fixed text instead of carrying on with bad state.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace vorn_core {

[[noreturn]] inline void invariant_failed(const char* text) {
  std::fprintf(stderr, "fatal: %s\n", text);
  std::abort();
}

inline void check_invariant(bool holds, const char* text) {
  if (!holds) invariant_failed(text);
}

}  // namespace vorn_core
