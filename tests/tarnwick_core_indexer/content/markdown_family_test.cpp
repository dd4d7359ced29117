// Markdown files are cut by the chunker; content production passes its chunks and warnings on
// and gives no agent, so the path's own agent stays.
#include <gtest/gtest.h>

#include "tarnwick_core_indexer/chunker.h"
#include "tarnwick_core_indexer/content/produce.h"
#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using namespace tarnwick_core_indexer;

TEST(MarkdownFamily, ChunksAndWarningsComeFromTheChunker) {
  const std::string markdown = "# Flow\n\n## Morning\n\nDeep work.\n\n" + std::string(3000, 'x') + "\n";
  const chunker::MarkdownChunks cut = chunker::format_markdown(markdown);
  ASSERT_FALSE(cut.chunks.empty());
  ASSERT_EQ(cut.warnings.size(), 1u);

  const content::ProducedChunks produced =
      content::produce_chunks(content::IndexFamily::Markdown, "20250301/talents/flow.md", markdown);
  EXPECT_EQ(tarnwick_test::chunk_texts(produced), cut.chunks);
  EXPECT_EQ(produced.warnings, cut.warnings);
  EXPECT_EQ(produced.agent, std::nullopt);
}

}  // namespace
