// A fixed table of journal path patterns, searched in order: the first row whose pattern
// matches wins. The patterns are part of the program, so they are checked once, at the first
// search, and a bad one is a broken invariant rather than an error to report.
#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/glob_match.h"
#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_indexer {

// `Row` has a `std::string_view pattern` member. Constant-initialised, so a table at namespace
// scope is ready before any code runs.
template <class Row>
class PatternTable {
 public:
  constexpr explicit PatternTable(std::span<const Row> rows) : rows_(rows) {}

  std::span<const Row> rows() const { return rows_; }

  // The first row whose pattern matches the whole of `rel`.
  std::optional<Row> first_match(std::string_view rel) const {
    const std::vector<std::string>& patterns = compiled();
    const std::string path(rel);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (glob_match::matches_path(patterns[i], path)) return rows_[i];
    }
    return std::nullopt;
  }

 private:
  // The patterns as NUL-terminated strings, as fnmatch wants them, checked on first use.
  const std::vector<std::string>& compiled() const {
    std::call_once(compiled_once_, [this] {
      patterns_.reserve(rows_.size());
      for (const Row& row : rows_) {
        tarnwick_core_support::check_invariant(!glob_match::check_pattern(row.pattern),
                                               "a fixed journal path pattern should be valid");
        patterns_.emplace_back(row.pattern);
      }
    });
    return patterns_;
  }

  std::span<const Row> rows_;
  mutable std::once_flag compiled_once_;
  mutable std::vector<std::string> patterns_;
};

}  // namespace tarnwick_core_indexer
