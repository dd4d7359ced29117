// Preloaded into a child process (LD_PRELOAD) to make allocations fail as if memory had run out:
// `malloc`, `calloc` and `realloc` return null, so `operator new` throws std::bad_alloc. It lets a
// test show what the process does when memory runs out, without depending on how much memory the
// machine has. Two ways, set in the environment:
//   TARNWICK_FAIL_ALLOCATIONS_ABOVE=BYTES  every single allocation larger than BYTES fails;
//   TARNWICK_FAIL_ALLOCATION_AT=N          the Nth allocation after `main` begins fails (the
//                                          first is 1), on whichever thread it is made; the
//                                          ones before and after it succeed.
// With TARNWICK_COUNT_ALLOCATIONS_TO=PATH, a process that returns from `main` writes there how
// many allocations it made after `main` began, so a test can choose N across a run.
// Built without sanitizers, which bring allocators of their own.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
}

namespace {

constexpr std::size_t kNever = static_cast<std::size_t>(-1);

// Read from the environment on first use; getenv allocates nothing. Unset or unreadable: never.
std::size_t number_from_environment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return kNever;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return end == text ? kNever : static_cast<std::size_t>(value);
}

std::size_t threshold() {
  static const std::size_t bytes = number_from_environment("TARNWICK_FAIL_ALLOCATIONS_ABOVE");
  return bytes;
}

std::size_t failing_allocation() {
  static const std::size_t n = number_from_environment("TARNWICK_FAIL_ALLOCATION_AT");
  return n;
}

// Allocations are counted from `main` on: what the loader and the static constructors allocate
// before it is the same in every run and fails no command.
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

// True when this allocation, of `size` bytes, is to fail.
bool fails(std::size_t size) {
  if (size > threshold()) return true;
  if (!counting.load(std::memory_order_relaxed)) return false;
  return allocations.fetch_add(1, std::memory_order_relaxed) + 1 == failing_allocation();
}

using Main = int (*)(int, char**, char**);
Main real_main = nullptr;

// Writes the count of allocations where the environment asks, without allocating.
void write_count() {
  const char* path = std::getenv("TARNWICK_COUNT_ALLOCATIONS_TO");
  if (path == nullptr) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%zu\n", allocations.load());
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = length > 0 ? ::write(fd, text, static_cast<std::size_t>(length)) : 0;
  ::close(fd);
}

int counted_main(int argc, char** argv, char** envp) {
  counting.store(true);
  const int code = real_main(argc, argv, envp);
  counting.store(false);
  write_count();
  return code;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (fails(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  if (fails(size != 0 && count > kNever / size ? kNever : count * size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* old, std::size_t size) {
  if (fails(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(old, size);
}

// Runs the program's `main` through counted_main.
extern "C" int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtld_fini)(), void* stack_end) {
  using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto start = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "__libc_start_main"));
  real_main = main;
  return start(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}
