// One file's chunk rows are bounded by the bytes they store: a file whose rows repeat what it
// says cannot fill the disk.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "index_rows.h"
#include "support/temp_dir.h"
#include "tarnwick_core_indexer_store/db.h"
#include "tarnwick_core_indexer_store/file_chunks.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

using tarnwick_test::query_rows;
using tarnwick_test::Rows;

// The rows stop before the one whose texts would pass the bound; those before it are stored
// unchanged and in order, with one warning naming the file. A file whose chunker already left
// chunks out for their bytes is warned of too.
TEST(FileChunkRows, StopAtTheBytesTheyStore) {
  const std::string rel = "reflections/x.md";
  // Each row's texts: its content, the path (16), the day (8) and the agent (1).
  const std::uint64_t one = 3 + 16 + 8 + 1;
  const struct {
    std::optional<std::uint64_t> bound;
    std::size_t left_out;
    Rows rows;
    std::vector<std::string> warnings;
  } cases[] = {
      {std::nullopt, 0, {{"0", "one"}, {"1", "two"}, {"2", "three"}}, {}},
      {3 * one + 2, 0, {{"0", "one"}, {"1", "two"}, {"2", "three"}}, {}},
      {3 * one + 1, 0, {{"0", "one"}, {"1", "two"}},
       {"chunks of reflections/x.md stop at 2 rows, their text at the bound of 85 bytes: the rest were left out"}},
      {one - 1, 0, {}, {"chunks of reflections/x.md stop at 0 rows, their text at the bound of 27 bytes: the rest were left out"}},
      {std::nullopt, 4, {{"0", "one"}, {"1", "two"}, {"2", "three"}},
       {"chunks of reflections/x.md stop at 3 rows, their text at the bound of 50331648 bytes: the rest were left out"}},
  };
  for (const auto& c : cases) {
    const tarnwick_test::TempDir dir;
    const std::string journal = dir / "journal";
    auto connection = db::open_index(journal);
    ASSERT_TRUE(connection.has_value());
    FileChunks file;
    file.chunks = {{"one"}, {"two"}, {"three"}};
    file.day = "20240101";
    file.agent = "a";
    file.file_bytes = 40;
    file.left_out = c.left_out;
    {
      auto transaction = sqlite::Transaction::begin(*connection);
      ASSERT_TRUE(transaction.has_value());
      auto writer = chunk_rows::ChunkWriter::open(*connection);
      ASSERT_TRUE(writer.has_value());
      auto stored = store_file_chunks(*writer, rel, std::move(file), c.bound);
      ASSERT_TRUE(stored.has_value());
      ASSERT_TRUE(stored->has_value()) << stored->error();
      EXPECT_EQ(**stored, c.warnings);
      ASSERT_TRUE(writer->finish().has_value());
      ASSERT_TRUE(transaction->commit().has_value());
    }
    EXPECT_EQ(query_rows(journal + "/indexer/journal.sqlite", "SELECT idx, content FROM chunks ORDER BY rowid"), c.rows);
  }
}

}  // namespace
}  // namespace tarnwick_core_indexer_store::scan
