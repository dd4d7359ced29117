// `check`, `doctor` and `tarn call journal …` belong to the product's Python package: the
// process becomes the interpreter installed beside the executable, running the package's
// compatibility command line with the same words.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarnwick_core_tarn {

// The variable the hand-over sets for the interpreter; present at all (even empty), it means
// the hand-over already happened once and must not loop.
inline constexpr std::string_view kCompatGuardVariable = "TARNWICK_NATIVE_COMPAT_ACTIVE";

// Replaces the process with `python3` (else `python`) beside the executable, given
// "-P -m tarnwick.think.tarn_compat_cli __tarnwick_native_argv0={name}" and `words` as raw
// bytes. Returns only when that cannot happen, after printing why: 70 for a recursion, 78 for
// an interpreter that is missing, not executable or fails to start.
int compat_hand_over(std::string_view name, std::span<const std::string> words);

}  // namespace tarnwick_core_tarn
