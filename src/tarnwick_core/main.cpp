#include <fcntl.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "tarnwick_core/entry.h"
#include "tarnwick_core_support/out_of_memory.h"

namespace {

// A descriptor 0-2 that was closed by our parent is reopened on /dev/null, so that no file
// or socket we open later can take its number and receive our output.
void reopen_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

// The last line of defence against running out of memory: a failed allocation that no command
// turned into its own refusal ends the process with a message, never a signal.
int main(int argc, char** argv) {
  reopen_closed_standard_descriptors();
  tarnwick_core_support::out_of_memory::end_on_bad_alloc();
  try {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return tarnwick_core::main(std::move(args));
  } catch (const std::bad_alloc&) {
    tarnwick_core_support::out_of_memory::end_process();
  }
}
