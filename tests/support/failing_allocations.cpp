// Preloaded into a child process (LD_PRELOAD) to make every single allocation larger than
// TARNWICK_FAIL_ALLOCATIONS_ABOVE bytes fail as if memory had run out: `malloc` and `realloc`
// return null, so `operator new` throws std::bad_alloc. It lets a test show what the process
// does with a file it cannot hold, without depending on how much memory the machine has.
// Built without sanitizers, which bring allocators of their own.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
}

namespace {

// Read on first use; getenv allocates nothing. Unset or unreadable: no allocation fails.
std::size_t threshold() {
  static const std::size_t bytes = [] {
    const char* text = std::getenv("TARNWICK_FAIL_ALLOCATIONS_ABOVE");
    if (text == nullptr) return static_cast<std::size_t>(-1);
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return end == text ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(value);
  }();
  return bytes;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (size > threshold()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

extern "C" void* realloc(void* old, std::size_t size) {
  if (size > threshold()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(old, size);
}
