/*
 * Checks how edge rows are normalised and how edge errors read as text. The tests that normalise
 * start from a valid row, change the field in question and pass it through a helper that works
 * down a list and stops at the first error. Undirected kinds come out with the smaller end first,
 * while directed kinds keep the order given. The last test needs no rows: it builds errors
 * directly and compares their messages.
 */
#include "tarnwick_core_indexer/edges/edge_records.h"

#include <gtest/gtest.h>

#include "tarnwick_core_indexer/edges/edge_error.h"

namespace tarnwick_core_indexer::edges {
namespace {

// The defaults make changes visible: src "b" sorts after dst "a", so an undirected kind has to
// swap them, and each end has its own name, so a name left behind would show. The capital in
// "Work" does the same for the lowering of the facet.
EdgeRow row(std::string kind, std::string src = "b", std::string dst = "a") {
  EdgeRow r;
  r.src = std::move(src);
  r.dst = std::move(dst);
  r.kind = std::move(kind);
  r.src_name = EdgeValue::text("Bea");
  r.dst_name = EdgeValue::text("Al");
  r.day = "20240105";
  r.facet = "Work";
  r.source = "test";
  r.path = "20240105/x.json";
  r.weight = 3;
  return r;
}

// A file's rows in order, as its extraction normalises them: the first bad row fails them all.
std::expected<std::vector<NormalizedEdge>, EdgeError> normalize_edges(std::vector<EdgeRow> rows) {
  std::vector<NormalizedEdge> out;
  for (EdgeRow& r : rows) {
    auto edge = normalize_edge(std::move(r));
    // Rows already normalised are dropped here, so a caller gets either the full list or the
    // error, not a part of the list.
    if (!edge) return std::unexpected(edge.error());
    out.push_back(std::move(*edge));
  }
  return out;
}

TEST(NormalizeEdges, UndirectedPairsAreOrderedWithTheirNames) {
  const auto out = normalize_edges({row("knows")});
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 1u);
  const NormalizedEdge& e = out->front();
  EXPECT_EQ(e.src, "a");
  EXPECT_EQ(e.dst, "b");
  EXPECT_EQ(e.src_name, EdgeValue::text("Al"));
  EXPECT_EQ(e.dst_name, EdgeValue::text("Bea"));
  EXPECT_EQ(e.directed, 0);
  EXPECT_EQ(e.facet, "work");
  EXPECT_EQ(e.weight, 3);
}

TEST(NormalizeEdges, DirectedKindsKeepTheirOrder) {
  // The ends are the same "b" and "a" that an undirected kind would swap, so src staying "b" shows
  // that direction carries meaning here.
  for (const char* kind : {"uses", "created", "works-at", "mentioned", "reports-to", "committed-to"}) {
    SCOPED_TRACE(kind);
    const auto out = normalize_edges({row(kind)});
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->front().src, "b");
    EXPECT_EQ(out->front().src_name, EdgeValue::text("Bea"));
    EXPECT_EQ(out->front().directed, 1);
  }
}

TEST(NormalizeEdges, KindVocabulary) {
  const char* undirected[] = {"attended-with", "messaged-with", "scheduled-with", "co-present", "spoke-with",
                              "decided-with",  "party-of",      "works-with",     "family-of",  "knows", "other"};
  for (const char* kind : undirected) {
    SCOPED_TRACE(kind);
    EXPECT_TRUE(is_edge_kind(kind));
    EXPECT_FALSE(is_directed_kind(kind));
  }
  // Kinds must match exactly: case is not folded and spaces are not trimmed.
  EXPECT_FALSE(is_edge_kind("Knows"));
  EXPECT_FALSE(is_edge_kind(" knows"));
  EXPECT_FALSE(is_edge_kind(""));
}

TEST(NormalizeEdges, EqualEndsAndPrefixes) {
  auto same = normalize_edges({row("knows", "x", "x")});
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->front().src, "x");
  // "a" is a prefix of "ab" and the shorter string sorts first, so the ends swap and src becomes
  // "a".
  auto prefix = normalize_edges({row("knows", "ab", "a")});
  ASSERT_TRUE(prefix.has_value());
  EXPECT_EQ(prefix->front().src, "a");
}

TEST(NormalizeEdges, FacetsAndDays) {
  EdgeRow empty_facet = row("knows");
  empty_facet.facet = "";
  // A missing day is valid and stays missing, unlike an empty string, which ErrorsEndTheWholeCall
  // expects to be refused.
  EdgeRow no_day = row("knows");
  no_day.day.reset();
  EdgeRow first_day = row("knows");
  first_day.day = "00010101";
  const auto out = normalize_edges({empty_facet, no_day, first_day});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ((*out)[0].facet, "");
  EXPECT_EQ((*out)[1].day, std::nullopt);
  EXPECT_EQ((*out)[2].day, "00010101");
}

// The label only names the case in a failure trace; the row and the exact message are what is
// tested.
struct ErrorCase {
  std::string label;
  EdgeRow row;
  std::string message;
};

TEST(NormalizeEdges, ErrorsEndTheWholeCall) {
  EdgeRow bad_kind = row("Knows");
  // The message shows the kind quoted and escaped, so the inner quotes and the newline appear as
  // backslash sequences.
  EdgeRow quote_kind = row("say \"hi\"\n");
  EdgeRow empty_src = row("knows", "", "a");
  EdgeRow empty_dst = row("knows", "a", "");
  EdgeRow blank_src = row("knows", " ", "a");
  EdgeRow empty_day = row("knows");
  empty_day.day = "";
  EdgeRow feb_30 = row("knows");
  // Eight digits are not enough, the date must exist: 2024 is a leap year, yet February still ends
  // on the 29th.
  feb_30.day = "20240230";
  EdgeRow year_zero = row("knows");
  // Year 0000 is refused while 00010101 is accepted in FacetsAndDays, which puts the lower bound
  // at year 1.
  year_zero.day = "00000101";
  const std::vector<ErrorCase> cases = {
      {"kind", bad_kind, "Unknown edge kind: \"Knows\""},
      {"quoted kind", quote_kind, "Unknown edge kind: \"say \\\"hi\\\"\\n\""},
      {"src", empty_src, "edge row requires non-empty string src"},
      {"dst", empty_dst, "edge row requires non-empty string dst"},
      {"empty day", empty_day, "Invalid edge day: \"\""},
      {"no such date", feb_30, "Invalid edge day: \"20240230\""},
      {"year zero", year_zero, "Invalid edge day: \"00000101\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The bad row stands between two good ones, so the error must come through although the first
    // row was fine.
    const auto out = normalize_edges({row("knows"), c.row, row("knows")});
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(describe(out.error()), c.message);
  }
  // A single space passes as src, because the check is for an empty string and not for a blank
  // one.
  EXPECT_TRUE(normalize_edges({blank_src}).has_value());
}

TEST(EdgeError, Messages) {
  using K = EdgeError::Kind;
  const std::pair<EdgeError, std::string> cases[] = {
      {EdgeError::of(K::InvalidPattern, "[x"), "invalid edge pattern: [x"},
      {EdgeError::io("whole text"), "whole text"},
      {EdgeError::of(K::InvalidObservationsPath, "a/b"), "invalid observations path: a/b"},
      {EdgeError::of(K::MissingObservationKind), "observation relation is missing kind"},
      {EdgeError::of(K::MissingObservationTarget), "observation relation target_entity_id must be a non-empty string"},
      {EdgeError::of(K::PayloadNotObject, "events", "array"), "events payload must be a JSON object, got array"},
      {EdgeError::of(K::JsonParse, "/j/x.json", "bad"), "edge source JSON parse failed for /j/x.json: bad"},
      {EdgeError::of(K::KindNotString, "kind", "int"), "edge kind for kind must be a string, got int"},
      {EdgeError::of(K::UnsupportedFieldType, "label", "array"), "edge field label does not support array"},
      {EdgeError::of(K::PythonStrUnsupported, "title", "float"),
       "cannot reproduce Python str() for title value of type float"},
      {EdgeError::of(K::IntegerOutOfRange, "weight"), "edge integer field weight is outside i64 range"},
      {EdgeError::of(K::EventTimestampOutOfRange), "event timestamp is outside i64 range"},
      {EdgeError::of(K::InvalidSegmentDay, "2024011"), "Invalid segment day: \"2024011\""},
      {EdgeError::of(K::InvalidSegmentKey, "a\\b\x01"), "Invalid segment key: \"a\\\\b\\u{1}\""},
      {EdgeError::of(K::SegmentTimestampOutOfRange), "segment timestamp is outside i64 range"},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(describe(error), message);
}

}  // namespace
}  // namespace tarnwick_core_indexer::edges
