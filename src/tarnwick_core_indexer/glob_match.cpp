/*
 * Checks shell-style patterns and matches them through the C library's fnmatch. The matching
 * functions do not call check_pattern, so a caller that wants malformed patterns refused must run
 * it first. A mismatch and an fnmatch error both come back as false.
 */
#include "tarnwick_core_indexer/glob_match.h"

#include <fnmatch.h>
#include <fmt/core.h>

namespace tarnwick_core_indexer::glob_match {

std::string describe(const PatternError& error) {
  return fmt::format("Pattern syntax error near position {}: {}", error.position, error.reason);
}

std::optional<PatternError> check_pattern(std::string_view pattern) {
  // fnmatch takes an unclosed '[' literally; refusing it keeps a typo from matching nothing silently.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '[') continue;
    std::size_t j = i + 1;
    if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) ++j;
    if (j < pattern.size() && pattern[j] == ']') ++j;  // a leading ']' is a member
    while (j < pattern.size() && pattern[j] != ']' && pattern[j] != '/') ++j;
    // A '/' also ends the search, so "[a/b]" is refused, with the position of its '['.
    if (j >= pattern.size() || pattern[j] != ']') return PatternError{i, "unterminated character class"};
    // Resuming behind the ']' keeps a '[' inside a class, as in "[[]", from being taken for a new
    // opening.
    i = j;
  }
  return std::nullopt;
}

bool matches_path(const std::string& pattern, const std::string& path) {
  return ::fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0;
}

bool matches_name(const std::string& pattern_component, const char* name) {
  return ::fnmatch(pattern_component.c_str(), name, FNM_PATHNAME) == 0;
}

bool has_wildcard(std::string_view pattern_component) {
  return pattern_component.find_first_of("*?[") != std::string_view::npos;
}

}  // namespace tarnwick_core_indexer::glob_match
