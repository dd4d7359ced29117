// Edge rows as extractors produce them, and their normalisation into index rows.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnwick_core_indexer/edges/edge_error.h"

namespace tarnwick_core_indexer::edges {

// A loosely typed column value, bound as SQL NULL, TEXT, INTEGER or REAL.
struct EdgeValue {
  std::variant<std::monostate, std::string, std::int64_t, double> value;

  static EdgeValue null() { return {}; }
  static EdgeValue text(std::string t) { return {std::move(t)}; }
  static EdgeValue integer(std::int64_t i) { return {i}; }
  static EdgeValue real(double d) { return {d}; }

  bool is_null() const { return std::holds_alternative<std::monostate>(value); }
  bool operator==(const EdgeValue&) const = default;
};

// One raw edge; every extractor fills every field.
struct EdgeRow {
  std::string src;
  std::string dst;
  std::string kind;
  EdgeValue src_name;
  EdgeValue dst_name;
  std::optional<std::string> day;
  std::optional<std::string> facet;
  std::string source;
  std::string path;
  std::optional<std::string> anchor;
  EdgeValue label;
  EdgeValue ts;
  std::int64_t weight = 0;

  bool operator==(const EdgeRow&) const = default;
};

// One row of the edges table: a checked raw edge, and whether its kind is directed.
struct NormalizedEdge : EdgeRow {
  std::int64_t directed = 0;

  bool operator==(const NormalizedEdge&) const = default;
};

// What extraction knows about the file at hand.
struct EdgeFileContext {
  std::string rel;    // journal-relative path; every row's `path`
  std::string day;    // empty when the path names no day
  std::string facet;  // empty when the path names no facet
  std::vector<std::string> warnings;
};

// The bytes of a row's texts as written: what holding it costs beyond its fixed size.
std::size_t text_bytes(const EdgeRow& row);
// What a row stores in the index: its texts, and src and dst again, which the table's two
// indexes by src and by dst copy.
std::uint64_t stored_bytes(const EdgeRow& row);

// Whether `kind` is one of the 17 edge kinds, and whether it is directed.
bool is_edge_kind(std::string_view kind);
bool is_directed_kind(std::string_view kind);

// Checks a row against the vocabulary, orders an undirected pair, and lower-cases the facet.
// A bad row fails its whole file.
[[nodiscard]] std::expected<NormalizedEdge, EdgeError> normalize_edge(EdgeRow row);

// Where an extractor puts the rows of one file as it makes them, so that no file's rows are
// ever held all at once. An error ends the file's extraction.
class RowSink {
 public:
  virtual ~RowSink() = default;
  [[nodiscard]] virtual std::expected<void, EdgeError> add(EdgeRow row) = 0;
};

// Eight ASCII digits naming an existing "%Y%m%d" date in year 1 or later.
bool valid_edge_day(std::string_view day);

// Eight ASCII digits naming an existing proleptic Gregorian date; the year, month and day.
struct CalendarDay {
  int year;
  unsigned month;
  unsigned day;
};
std::optional<CalendarDay> parse_day_key_date(std::string_view day);

}  // namespace tarnwick_core_indexer::edges
