/*
 * Runs a child process to its end and collects its stdout and stderr through two pipes. The order
 * is fixed: open the pipes, spawn, close the parent's write ends, drain both streams, then reap
 * the child. Pipe and SpawnSetup release their resources in destructors, so early returns need no
 * cleanup of their own.
 */
#include "tarnwick_core_tarn/process_spawner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "tarnwick_core_tarn_client/sigpipe.h"

extern char** environ;

namespace tarnwick_core_tarn {
namespace {

using tarnwick_core_tarn_client::IoError;
using tarnwick_core_tarn_client::ProcessOutput;

// A pipe whose ends are closed on exec and on scope exit; the child gets copies by dup2.
struct Pipe {
  // -1 marks a closed end. The struct owns its descriptors, so it is handed on by reference or
  // pointer; a copy would close them a second time.
  int read_end = -1;
  int write_end = -1;
  ~Pipe() {
    close_read();
    close_write();
  }
  bool open() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    read_end = fds[0];
    write_end = fds[1];
    ::fcntl(read_end, F_SETFD, FD_CLOEXEC);
    ::fcntl(write_end, F_SETFD, FD_CLOEXEC);
    return true;
  }
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
};

// Ties each init to its destroy, so that the returns in `run` release both objects.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Reads both pipes to their end, whichever speaks first, so neither child stream can fill up
// and stall the child.
void drain(Pipe& out, Pipe& err, ProcessOutput& output) {
  std::array<char, 16384> buffer{};
  while (out.read_end >= 0 || err.read_end >= 0) {
    // poll skips a negative descriptor and reports no events for it, so a finished pipe can keep
    // its place in the array.
    std::array<pollfd, 2> fds = {pollfd{out.read_end, POLLIN, 0}, pollfd{err.read_end, POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (auto [pipe, text, fd] : {std::tuple{&out, &output.stdout_bytes, fds[0]},
                                  std::tuple{&err, &output.stderr_bytes, fds[1]}}) {
      // A closed writer may be reported as POLLHUP without POLLIN. Accepting any event lets read
      // see the end; waiting for POLLIN alone would loop without pause.
      if (pipe->read_end < 0 || fd.revents == 0) continue;
      const ssize_t got = ::read(pipe->read_end, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      // Zero is the end of the stream. A read error also ends this stream, and the bytes gathered
      // so far are kept.
      if (got <= 0) {
        pipe->close_read();
        continue;
      }
      text->append(buffer.data(), static_cast<std::size_t>(got));
    }
  }
}

}  // namespace

std::expected<ProcessOutput, IoError> RealProcessSpawner::run(const std::string& program,
                                                              const std::vector<std::string>& args) {
  Pipe out;
  Pipe err;
  // If the second open fails, errno is copied before the destructors close the first pipe.
  if (!out.open() || !err.open()) return std::unexpected(IoError{errno});

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out.write_end, 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err.write_end, 2);
  // The front end ignores SIGPIPE and resident mode blocks SIGINT and SIGTERM; neither may
  // leak into a child (the hand-over exec resets the same set).
  const sigset_t defaults = tarnwick_core_tarn_client::signals_ignored_by_process();
  sigset_t unblocked;
  sigemptyset(&unblocked);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &unblocked);
  // The signal set and the mask take effect only with these flags.
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // The pointers borrow the strings' own buffers, so `program` and `args` must stay unchanged
  // until the spawn returns. The list must end with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  // posix_spawnp returns its error number, so errno is not consulted.
  if (spawned != 0) return std::unexpected(IoError{spawned});
  // While the parent holds a write end, the matching read end never reports end of stream, and
  // `drain` would wait for ever.
  out.close_write();
  err.close_write();

  ProcessOutput output;
  // Draining comes before waiting: a child with more output than a pipe can hold would block in
  // its write and never exit.
  drain(out, err, output);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(IoError{errno});
  }
  output.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  return output;
}

}  // namespace tarnwick_core_tarn
