// The fake journal server's own promises that later `tarn` tests rely on.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/fake_journal_server.h"
#include "support/temp_dir.h"

namespace {

TEST(FakeJournalServer, WritesItsPortWhereTheFrontEndReadsIt) {
  tarnwick_test::FakeJournalServer server;
  tarnwick_test::TempDir journal;
  server.write_port_file(journal.path());
  EXPECT_EQ(tarnwick_test::read_file(journal / "health/zudevo.port"), fmt::format("{}\n", server.port()));
  EXPECT_NE(server.port(), 0);
}

}  // namespace
