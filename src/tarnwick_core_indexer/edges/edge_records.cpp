/*
 * Checks raw edges and brings them into the one form that is indexed. The two kind lists are the
 * vocabulary and also decide direction; normalize_edge applies them, validates the ids and the
 * day, and puts undirected pairs in a fixed order. The byte counts let callers limit how much row
 * text they produce.
 */
#include "tarnwick_core_indexer/edges/edge_records.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "tarnwick_core_indexer/unicode_text.h"
#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_text/case_mapping.h"

namespace tarnwick_core_indexer::edges {
namespace {

// Kinds match exactly, including case. One that is in neither list makes normalize_edge fail with
// UnknownKind.
constexpr std::array<std::string_view, 6> kDirectedKinds = {
    "uses", "created", "works-at", "mentioned", "reports-to", "committed-to",
};
constexpr std::array<std::string_view, 11> kUndirectedKinds = {
    "attended-with", "messaged-with", "scheduled-with", "co-present", "spoke-with", "decided-with",
    "party-of",      "works-with",    "family-of",      "knows",      "other",
};

bool contains(const auto& set, std::string_view kind) {
  return std::find(set.begin(), set.end(), kind) != set.end();
}

// Only a string counts; null and numbers cost nothing beyond the row's fixed size.
std::size_t text_bytes(const EdgeValue& value) {
  const auto* text = std::get_if<std::string>(&value.value);
  return text == nullptr ? 0 : text->size();
}

std::size_t text_bytes(const std::optional<std::string>& text) { return text ? text->size() : 0; }

}  // namespace

std::size_t text_bytes(const EdgeRow& row) {
  return row.src.size() + row.dst.size() + row.kind.size() + text_bytes(row.src_name) + text_bytes(row.dst_name) +
         text_bytes(row.day) + text_bytes(row.facet) + row.source.size() + row.path.size() + text_bytes(row.anchor) +
         text_bytes(row.label) + text_bytes(row.ts);
}

// For example, 100 bytes of text that include a 10-byte src and a 12-byte dst count as 122.
std::uint64_t stored_bytes(const EdgeRow& row) { return text_bytes(row) + row.src.size() + row.dst.size(); }

bool is_directed_kind(std::string_view kind) { return contains(kDirectedKinds, kind); }

bool is_edge_kind(std::string_view kind) { return is_directed_kind(kind) || contains(kUndirectedKinds, kind); }

// Checking for eight digits first lets the arithmetic below run on plain characters. "20240229"
// gives a date, while "20230229" has the right shape but fails the calendar check. Year 0 is
// accepted here and refused by valid_edge_day.
std::optional<CalendarDay> parse_day_key_date(std::string_view day) {
  if (day.size() != 8 || !tarnwick_core_support::ascii::all_digits(day)) {
    return std::nullopt;
  }
  const auto number = [&](std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (day[i] - '0');
    return n;
  };
  const CalendarDay d{number(0, 4), static_cast<unsigned>(number(4, 2)), static_cast<unsigned>(number(6, 2))};
  const std::chrono::year_month_day ymd{std::chrono::year{d.year}, std::chrono::month{d.month},
                                        std::chrono::day{d.day}};
  if (!ymd.ok()) return std::nullopt;
  return d;
}

bool valid_edge_day(std::string_view day) {
  const auto d = parse_day_key_date(day);
  return d && d->year >= 1;
}

std::expected<NormalizedEdge, EdgeError> normalize_edge(EdgeRow row) {
  if (!is_edge_kind(row.kind)) return std::unexpected(EdgeError::of(EdgeError::Kind::UnknownKind, row.kind));
  if (row.src.empty()) return std::unexpected(EdgeError::of(EdgeError::Kind::EmptySrc));
  if (row.dst.empty()) return std::unexpected(EdgeError::of(EdgeError::Kind::EmptyDst));
  // A missing day passes, but an empty string does not, since it lacks the eight digits.
  if (row.day && !valid_edge_day(*row.day)) {
    return std::unexpected(EdgeError::of(EdgeError::Kind::InvalidDay, *row.day));
  }
  const bool directed = is_directed_kind(row.kind);
  // An undirected pair is stored with the smaller id first, so "bob", "alice" and "alice", "bob"
  // give the same src and dst. The names must swap along with the ids to stay with their entities.
  if (!directed && row.src > row.dst) {
    std::swap(row.src, row.dst);
    std::swap(row.src_name, row.dst_name);
  }
  if (row.facet && !row.facet->empty()) row.facet = tarnwick_core_text::lower_case_text(*row.facet);
  return NormalizedEdge{std::move(row), directed ? 1 : 0};
}

}  // namespace tarnwick_core_indexer::edges
