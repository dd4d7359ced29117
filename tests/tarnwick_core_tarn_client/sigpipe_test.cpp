#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "tarnwick_core_tarn_client/sigpipe.h"

namespace tarnwick_core_tarn_client {
namespace {

// Writes to a pipe whose reader is gone, in a child so the test process keeps its disposition.
// Gives the child's wait status.
template <class Prepare>
int write_to_closed_pipe_in_child(Prepare prepare) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);  // before the fork, so no process holds a reading end
  const pid_t child = ::fork();
  if (child == 0) {
    prepare();
    const bool written = write_all(fds[1], "tarn | head");
    ::_exit(written ? 0 : 3);
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(Sigpipe, IgnoredWriteFailsQuietly) {
  const int status = write_to_closed_pipe_in_child([] { ignore_sigpipe(); });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(Sigpipe, RestoredDefaultKillsAgain) {
  const int status = write_to_closed_pipe_in_child([] {
    ignore_sigpipe();
    restore_default_sigpipe();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

TEST(WriteAll, WritesEverything) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_TRUE(write_all(fds[1], "hello"));
  ::close(fds[1]);
  char buffer[16];
  EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 5);
  ::close(fds[0]);
  EXPECT_FALSE(write_all(-1, "x"));
}

}  // namespace
}  // namespace tarnwick_core_tarn_client
