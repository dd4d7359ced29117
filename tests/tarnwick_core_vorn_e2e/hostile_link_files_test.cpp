// The service's three journal files replaced by a FIFO nobody writes to or a link to
// /dev/zero: each is a file that cannot be read, the service behaves as it does for any
// unreadable file, stays small, and SIGTERM still ends it within a second.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "vorn_service_fixture.h"

namespace tarnwick_test {
namespace {

constexpr std::size_t kMemoryLimitMb = 1024;  // the child is stopped here
// The sanitizer build alone takes about 220 MB of this; a runaway read would go to the limit.
constexpr long kMemoryBoundKb = 448 * 1024;   // and must stay well below it

enum class Hostile { Fifo, DevZero };

// What the service does when the file cannot be read.
enum class Outcome {
  StaysIdle,          // posture unreadable: no relay, nothing said
  TokenMissing,       // no token: says so once and stays idle
  SupervisionFailure  // no link state: gives up starting the relay
};

struct HostileLinkCase {
  const char* rel;
  Hostile kind;
  Outcome outcome;
};

const HostileLinkCase kCases[] = {
    {"config/journal.json", Hostile::Fifo, Outcome::StaysIdle},
    {"config/journal.json", Hostile::DevZero, Outcome::StaysIdle},
    {"link/state.json", Hostile::Fifo, Outcome::SupervisionFailure},
    {"link/state.json", Hostile::DevZero, Outcome::SupervisionFailure},
    {"link/tokens/account.json", Hostile::Fifo, Outcome::TokenMissing},
    {"link/tokens/account.json", Hostile::DevZero, Outcome::TokenMissing},
};

class HostileLinkFiles : public VornServiceTest {
 protected:
  void plant(const std::string& rel, Hostile kind) {
    const std::string file = journal() + "/" + rel;
    std::remove(file.c_str());
    if (kind == Hostile::Fifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
    } else {
      ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0) << file;
    }
  }
};

TEST_F(HostileLinkFiles, AreReadFailuresAndSigtermStillEndsTheService) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.rel) + (c.kind == Hostile::Fifo ? " as a FIFO" : " linked to /dev/zero"));
    write_ready_journal();
    plant(c.rel, c.kind);
    auto service = start({}, kMemoryLimitMb);
    switch (c.outcome) {
      case Outcome::SupervisionFailure:
        EXPECT_EQ(service->wait_exit(kHangLimit), 75);
        EXPECT_EQ(service->err(), "vorn service failed: supervision\n");
        break;
      case Outcome::TokenMissing:
        EXPECT_TRUE(service->wait_err("staying idle", kHangLimit));
        EXPECT_EQ(stop(*service), 0);
        EXPECT_EQ(service->err(), "vorn service: service token missing; staying idle\n");
        break;
      case Outcome::StaysIdle:
        // Long enough for the loop to have read the posture and to be waiting for the next read.
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(stop(*service), 0);
        EXPECT_EQ(service->err(), "");
        break;
    }
    EXPECT_LT(service->peak_rss_kb(), kMemoryBoundKb);
    EXPECT_TRUE(relay().requests().empty());
    std::remove((journal() + "/" + c.rel).c_str());
  }
}

}  // namespace
}  // namespace tarnwick_test
