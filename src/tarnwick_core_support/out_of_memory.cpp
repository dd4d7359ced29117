#include "tarnwick_core_support/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>

namespace tarnwick_core_support::out_of_memory {
namespace {

// The code of a command that ended unable to do its work, as the answers of commands that fail
// otherwise end.
constexpr int kExitCode = 1;

std::terminate_handler default_handler = nullptr;

[[noreturn]] void on_terminate() noexcept {
  // The exception being handled when terminate was called, if any: rethrown to learn its kind.
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      end_process();
    } catch (...) {
    }
  }
  if (default_handler != nullptr) default_handler();
  std::abort();
}

}  // namespace

void end_process() noexcept { end_process(kNotEnoughMemory); }

void end_process(std::string_view text) noexcept {
  // Two writes, no formatting: there may be no memory left to format with.
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
  written = ::write(STDERR_FILENO, "\n", 1);
  ::_exit(kExitCode);
}

void end_on_bad_alloc() noexcept {
  const std::terminate_handler previous = std::set_terminate(on_terminate);
  if (previous != on_terminate) default_handler = previous;
}

}  // namespace tarnwick_core_support::out_of_memory
