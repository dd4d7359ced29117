// A fixed table of journal path patterns, searched in order: the first row whose pattern
// matches wins. The patterns are part of the program, so they are checked once, when the
// table is built, and a bad one is a broken invariant rather than an error to report.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/glob_match.h"
#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_indexer {

// `Row` has a `std::string_view pattern` member; the rows must outlive the table.
template <class Row>
class PatternTable {
 public:
  explicit PatternTable(std::span<const Row> rows) : rows_(rows) {
    patterns_.reserve(rows.size());
    for (const Row& row : rows) {
      tarnwick_core_support::check_invariant(!glob_match::check_pattern(row.pattern),
                                             "a fixed journal path pattern should be valid");
      patterns_.emplace_back(row.pattern);  // NUL-terminated, as fnmatch wants it
    }
  }

  std::span<const Row> rows() const { return rows_; }

  // The first row whose pattern matches the whole of `rel`, or null.
  const Row* first_match(std::string_view rel) const {
    const std::string path(rel);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (glob_match::matches_path(patterns_[i], path)) return &rows_[i];
    }
    return nullptr;
  }

 private:
  std::span<const Row> rows_;
  std::vector<std::string> patterns_;
};

}  // namespace tarnwick_core_indexer
