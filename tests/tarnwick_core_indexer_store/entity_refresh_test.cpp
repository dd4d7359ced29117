// The entity-search refresh decides from the entity files' times and count whether anything
// changed before it builds a single document.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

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
  // A full scan always rebuilds them.
  EXPECT_EQ(documents_built(journal, true), 2u);
}

}  // namespace
}  // namespace tarnwick_core_indexer_store::scan
