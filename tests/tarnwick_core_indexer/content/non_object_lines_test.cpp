// Lines that are not JSON objects never reach a renderer: a file of only such lines gives no
// chunk in any JSON-lines family, and nothing stops on them.
#include <gtest/gtest.h>

#include "tarnwick_core_indexer/content/produce.h"

namespace {

using namespace tarnwick_core_indexer::content;

// One bad line of each sort: an array, scalars, null, an object cut short, a whole object followed
// by " x", an empty line and one of blanks with a carriage return.
constexpr std::string_view kNoObjects =
    "[1,{\"title\":\"x\"}]\n\"text\"\n3\n1.5\ntrue\nnull\n{\"title\":\n{\"title\":\"x\",\"action\":\"y\"} x\n\n  \r\n";

TEST(NonObjectLines, GiveNoChunksInAnyJsonLinesFamily) {
  // Families 1 to 10, each with a path of the shape it expects, so an empty result comes from the
  // lines and not from a path that does not fit.
  const std::pair<std::uint8_t, std::string_view> families[] = {
      {1, "facets/w/events/a.jsonl"},
      {2, "facets/w/activities/a.jsonl"},
      {3, "facets/w/logs/a.jsonl"},
      {4, "20250301/import.x/imported.jsonl"},
      {5, "20250301/import.chatgpt/a/conversation_transcript.jsonl"},
      {6, "20250301/chat/a/chat.jsonl"},
      {7, "20250301/default/091500_300/browser_a.jsonl"},
      {8, "20250301/talents/flow.jsonl"},
      {9, "facets/w/entities/people.jsonl"},
      {10, "facets/w/entities/ana/observations.jsonl"},
  };
  for (const auto& [family, path] : families) {
    const auto produced = produce_chunks(static_cast<IndexFamily>(family), path, kNoObjects);
    EXPECT_TRUE(produced.chunks.empty()) << path;
    EXPECT_TRUE(produced.warnings.empty()) << path;
  }
}

// Of four lines two give chunks: the object followed by "trailing" is dropped whole, while blanks
// after the last object do no harm.
TEST(NonObjectLines, AreSkippedAmongRecords) {
  const auto produced = produce_chunks(IndexFamily::Observations, "facets/w/entities/ana/observations.jsonl",
                                       "[1]\n{\"content\":\"a\"}\n{\"content\":\"b\"} trailing\n{\"content\":\"c\"}   \n");
  // A fatal check, since the lines below index both chunks.
  ASSERT_EQ(produced.chunks.size(), 2u);
  EXPECT_EQ(produced.chunks[0].text, "- a");
  EXPECT_EQ(produced.chunks[1].text, "- c");
}

}  // namespace
