// The process exit codes every command shares, with the meanings of BSD's sysexits.h so
// that scripts and supervisors read them the usual way.
#pragma once

namespace tarnwick_core_support {

inline constexpr int kExitUsage = 64;     // the command line is wrong
inline constexpr int kExitDeclined = 69;  // the request names nothing the command serves
inline constexpr int kExitFailure = 75;   // a failure that a later run may not meet

}  // namespace tarnwick_core_support
