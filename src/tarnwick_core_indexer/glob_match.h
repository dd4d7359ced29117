// Shell-style glob patterns as the indexer uses them: case-sensitive, '*' and '?' never cross
// '/', and a leading '.' in a name needs no literal match.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_indexer::glob_match {

struct PatternError {
  std::size_t position = 0;
  std::string reason;
};

// "Pattern syntax error near position {}: {}"
std::string describe(const PatternError& error);

// Why `pattern` cannot be used, or nothing when it can.
std::optional<PatternError> check_pattern(std::string_view pattern);

// Whether the whole of `path` matches `pattern` (both '/'-separated, matched as a unit).
bool matches_path(const std::string& pattern, const std::string& path);

// Whether one path component matches one pattern component.
bool matches_name(const std::string& pattern_component, const char* name);

// Whether a pattern component holds wildcards, rather than naming one entry literally.
bool has_wildcard(std::string_view pattern_component);

}  // namespace tarnwick_core_indexer::glob_match
