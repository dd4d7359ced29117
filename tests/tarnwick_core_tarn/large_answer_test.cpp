// Journal answers past the bound end a command with its own message and code 1 under a 1 GiB
// address-space limit, whatever the answer declares or however long it streams: never a signal,
// and never read as a journal that is not running.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/fake_journal_server.h"
#include "support/process.h"
#include "tarn_home.h"

namespace tarnwick_tarn_test {
namespace {

using namespace std::chrono_literals;
using tarnwick_test::Reply;

constexpr std::string_view kTooLarge = "The journal's answer was too large (more than 64 MiB).\n";

TEST(LargeAnswer, PastTheBoundIsRefusedWithItsOwnMessage) {
  std::string zeros = "[";  // sent over and over: "[0,0,…"
  for (int i = 0; i < 32768; ++i) zeros += "0,";
  const struct {
    std::string name;
    Reply reply;
  } cases[] = {
      {"declared 1,200,000,000 bytes", Reply::raw(200, "0123456789").declaring(1'200'000'000)},
      {"declared 18e18 bytes", Reply::raw(200, "0123456789").declaring(18'000'000'000'000'000'000u)},
      {"chunked, endless", Reply::raw(200, zeros).with_fault(Reply::Fault::Endless)},
      {"close-delimited, endless", Reply::raw(200, zeros).close_delimited().with_fault(Reply::Fault::Endless)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TarnHome home;
    tarnwick_test::FakeJournalServer server;
    server.write_port_file(home.journal);
    server.on("GET", "/app/body/api/status", c.reply);
    tarnwick_test::ProcessSpec launch{.args = {"__tarnwick_identity=tarn", "call", "body", "status"}, .env = home.env()};
    launch.time_limit = 120s;
    launch.memory_limit_mb = 1024;
    const auto r = tarnwick_test::run_tarnwick(launch);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kTooLarge);
    EXPECT_EQ(r.exit_code, 1);
  }
}

// Import reads its answers through its own failure texts: the bound's message is among them.
TEST(LargeAnswer, AnImportSaysSo) {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  // A path that is no file here is staged by its path.
  server.on("POST", "/app/import/api/save-path", Reply::raw(200, "0123456789").declaring(1'200'000'000));
  tarnwick_test::ProcessSpec launch{.args = {"__tarnwick_identity=tarn", "import", "/nowhere/clip.mov"},
                                    .env = home.env()};
  launch.time_limit = 120s;
  launch.memory_limit_mb = 1024;
  const auto r = tarnwick_test::run_tarnwick(launch);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, fmt::format("tarn import: failed to stage import: {}", kTooLarge));
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace tarnwick_tarn_test
