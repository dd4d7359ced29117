/*
 * Passes the path's native bytes, not normalised, through the lossy UTF-8 decoder.
 */
#include "tarnwick_core_support/shown_path.h"

#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_support {

std::string shown_path(const std::filesystem::path& path) { return utf8::to_lossy(path.native()); }

}  // namespace tarnwick_core_support
