// The entity-search refresh decides from the entity files' times and count whether anything
// changed before it builds a single document; a full scan compares the documents it builds
// with the stored ones and writes them only when they differ.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "index_rows.h"
#include "support/temp_dir.h"
#include "tarnwick_core_indexer_store/scan.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

void set_mtime(const std::string& path, long mtime) {
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::uint64_t documents_built(const std::string& journal, bool full) {
  auto report = scan_journal(journal, full, "20240115");
  EXPECT_TRUE(report.has_value());
  return report ? report->entity_documents_built : 0;
}

TEST(EntitySearchRefresh, NoOpScansBuildNoDocument) {
  const tarnwick_test::TempDir dir;
  const std::string journal = dir.mkdir("journal");
  const std::string ann = dir.write("journal/entities/ann_lee/entity.json", R"({"name": "Ann Lee"})");
  const std::string bob = dir.write("journal/entities/bob_stone/entity.json", R"({"name": "Bob Stone"})");
  const std::string attached = dir.write("journal/facets/work/entities/ann_lee/entity.json", "{}");
  for (const std::string& file : {ann, bob, attached}) set_mtime(file, 1700000000);

  EXPECT_EQ(documents_built(journal, false), 2u);
  EXPECT_EQ(documents_built(journal, false), 0u);
  EXPECT_EQ(documents_built(journal, false), 0u);
  // A newer entity file: every document again.
  set_mtime(bob, 1700000100);
  EXPECT_EQ(documents_built(journal, false), 2u);
  EXPECT_EQ(documents_built(journal, false), 0u);
  EXPECT_EQ(documents_built(journal, true), 0u);
}

TEST(EntitySearchRefresh, FullScansRewriteDocumentsOnlyWhenOneDiffers) {
  using tarnwick_test::Rows;
  const tarnwick_test::TempDir dir;
  const std::string journal = dir.mkdir("journal");
  const std::string database = journal + "/indexer/journal.sqlite";
  const std::string ann = dir.write("journal/entities/ann_lee/entity.json", R"({"name": "Ann Lee"})");
  const std::string bob = dir.write("journal/entities/bob_stone/entity.json", R"({"name": "Bob Stone"})");
  for (const std::string& file : {ann, bob}) set_mtime(file, 1700000000);
  EXPECT_EQ(documents_built(journal, true), 2u);
  const char* entity_rows = "SELECT rowid, path, content FROM chunks WHERE agent='entity' ORDER BY rowid";
  const Rows first = tarnwick_test::query_rows(database, entity_rows);
  ASSERT_EQ(first.size(), 2u);

  // Nothing changed: the rows stay as they are, rowids included.
  EXPECT_EQ(documents_built(journal, true), 0u);
  EXPECT_EQ(tarnwick_test::query_rows(database, entity_rows), first);

  // A document changed with the files' times and count as they were: only a full scan sees it.
  dir.write("journal/entities/bob_stone/entity.json", R"({"name": "Robert Stone"})");
  set_mtime(bob, 1700000000);
  EXPECT_EQ(documents_built(journal, false), 0u);
  EXPECT_EQ(documents_built(journal, true), 2u);
  EXPECT_EQ(tarnwick_test::query_rows(database, "SELECT content FROM chunks WHERE path='entity_search:bob_stone'"),
            (Rows{{"Robert Stone (Unknown)"}}));

  // An entity row another program wrote, under a path no file owns, goes at the next full scan.
  tarnwick_test::execute_sql(database,
                             "INSERT INTO chunks(content, path, agent) VALUES ('stray', 'old/layout/ann', 'entity')");
  EXPECT_EQ(documents_built(journal, true), 2u);
  EXPECT_EQ(tarnwick_test::query_rows(database, "SELECT count(*) FROM chunks WHERE path='old/layout/ann'"),
            (Rows{{"0"}}));
  EXPECT_EQ(documents_built(journal, true), 0u);
  tarnwick_test::expect_sound_index(database);
}

}  // namespace
}  // namespace tarnwick_core_indexer_store::scan
