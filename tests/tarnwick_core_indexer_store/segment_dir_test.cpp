// Which segment a journal-relative path lies in.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tarnwick_core_indexer_store/segment_refresh.h"

namespace {

using tarnwick_core_indexer_store::scan::segment_dir_of;

// A segment of nullopt means the path lies in no segment, which is different from an empty name.
struct SegmentDirCase {
  std::string rel;
  std::optional<std::string> segment;
};

// The third piece decides: "143022_300" makes a segment while "notes" and "events" do not. The
// first piece is not checked for being a day, as "notaday" shows. Backslashes split pieces like
// slashes, and the result is joined with slashes again.
const SegmentDirCase kSegmentDirs[] = {
    {"20250301/default/143022_300/talents/x.md", "20250301/default/143022_300"},
    {"20250301/default/143022_300/talents/sub/y.md", "20250301/default/143022_300"},
    {"20250301/default/143022_300/browser_chrome.jsonl", "20250301/default/143022_300"},
    // The segment directory itself belongs to no segment; an empty piece after it does.
    {"20250301/default/143022_300", std::nullopt},
    {"20250301/default/143022_300/", "20250301/default/143022_300"},
    {"20250301/default/notes/x.md", std::nullopt},
    {"20250301/talents/flow.md", std::nullopt},
    {"notaday/default/143022_300/x.md", "notaday/default/143022_300"},
    {"20250301\\default\\143022_300\\x.md", "20250301/default/143022_300"},
    {"facets/work/events/20250301.jsonl", std::nullopt},
};

TEST(SegmentDirOf, Table) {
  for (const SegmentDirCase& c : kSegmentDirs) {
    // The loop shares one expectation, so the trace tells which path failed.
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(segment_dir_of(c.rel), c.segment);
  }
}

}  // namespace
