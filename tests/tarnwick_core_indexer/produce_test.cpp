/*
 * Checks that content and path together give the chunks and the agent name of an indexed file.
 */
#include <gtest/gtest.h>

#include "tarnwick_core_indexer/content/produce.h"

namespace {

using namespace tarnwick_core_indexer::content;

// The lines that are no objects vanish without a warning. Numbers are written anew: 1.0 keeps its
// decimal point and 1e16 becomes 1e+16.
TEST(ProduceChunks, TalentRecordsKeepKeyOrderAndNesting) {
  const auto produced = produce_chunks(IndexFamily::TalentRecords, "20250101/talents/Flow.jsonl",
                                       "{\"b\":1,\"a\":[1.0,{\"x\":\"y\"}]}\nnot json\n[1]\n\n{\"c\":1e16}\n");
  ASSERT_EQ(produced.chunks.size(), 2u);
  EXPECT_EQ(produced.chunks[0].text, "{\"b\":1,\"a\":[1.0,{\"x\":\"y\"}]}");
  EXPECT_EQ(produced.chunks[1].text, "{\"c\":1e+16}");
  EXPECT_EQ(produced.agent, "flow");
  EXPECT_TRUE(produced.warnings.empty());
}

// Only the last extension is removed before lowercasing, and a bare name without folder or
// extension works too.
TEST(ProduceChunks, TalentAgentFromTheFileName) {
  EXPECT_EQ(produce_chunks(IndexFamily::TalentRecords, "20250101/talents/Some.Name.jsonl", "").agent, "some.name");
  EXPECT_EQ(produce_chunks(IndexFamily::TalentRecords, "Flow", "").agent, "flow");
}

TEST(ProduceChunks, DocumentThatIsNotAnObjectGivesNoChunkButTheAgent) {
  const auto screen = produce_chunks(IndexFamily::Screen, "20250101/default/143022_300/talents/screen.json", "[1,2]");
  EXPECT_TRUE(screen.chunks.empty());
  EXPECT_EQ(screen.agent, "screen");
}

}  // namespace
