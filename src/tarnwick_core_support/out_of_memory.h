// Running out of memory: the words every refusal for it starts with, and the process's last
// answer to an allocation that failed where nothing caught it.
#pragma once

#include <string_view>

namespace tarnwick_core_support::out_of_memory {

// What a refusal for a failed allocation says; a refusal may add what it was doing.
inline constexpr std::string_view kNotEnoughMemory = "not enough memory";

// Writes "not enough memory" and a line feed to standard error without allocating, then ends the
// process with code 1 without unwinding: there may be no memory left to do more.
[[noreturn]] void end_process() noexcept;

// The same with `text` in place of "not enough memory", for a resource that ran out with it (a
// thread that could not start).
[[noreturn]] void end_process(std::string_view text) noexcept;

// From now on an exception std::bad_alloc that would end the process (thrown in a destructor or a
// noexcept frame, or on a thread of its own) ends it through end_process() instead of as a
// signal; any other exception still ends it as the default handler does.
void end_on_bad_alloc() noexcept;

}  // namespace tarnwick_core_support::out_of_memory
