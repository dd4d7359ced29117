/*
 * Checks which errors make an accept loop wait before trying again: those that report exhausted
 * descriptors, buffers or memory yield kResourcePause, and the others yield no pause.
 */
#include "tarnwick_core_net/accept_pause.h"

#include <cerrno>

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

namespace tarnwick_core_net::accept_pause {
namespace {

struct PauseCase {
  const char* name;
  boost::system::error_code error;
  bool pauses;
};

// The category counts as well as the number. EMFILE pauses in the system and generic categories,
// but the same number in asio's misc category means something else and must not.
TEST(AcceptPause, OnlyResourceExhaustionPauses) {
  // Builds errors in the category that operating system calls report.
  const auto sys = [](int value) { return boost::system::error_code(value, boost::system::system_category()); };
  const PauseCase cases[] = {
      {"descriptors of the process", sys(EMFILE), true},
      {"descriptors of the system", sys(ENFILE), true},
      {"buffer space", sys(ENOBUFS), true},
      {"memory", sys(ENOMEM), true},
      {"asio's name for EMFILE", boost::asio::error::no_descriptors, true},
      {"generic category", boost::system::error_code(EMFILE, boost::system::generic_category()), true},
      {"connection aborted", sys(ECONNABORTED), false},
      {"interrupted", sys(EINTR), false},
      {"protocol error", sys(EPROTO), false},
      {"operation aborted", boost::asio::error::operation_aborted, false},
      {"another category with the same number", boost::system::error_code(EMFILE, boost::asio::error::get_misc_category()), false},
      {"no error", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pause = pause_after(c.error);
    EXPECT_EQ(pause.has_value(), c.pauses);
    // The length is compared only when there is a pause, since an empty optional must not be
    // dereferenced.
    if (pause) {
      EXPECT_EQ(*pause, kResourcePause);
    }
  }
}

}  // namespace
}  // namespace tarnwick_core_net::accept_pause
