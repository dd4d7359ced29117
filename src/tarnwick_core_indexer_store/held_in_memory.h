// A journal file too large for the memory the indexer has: the file is passed over with a
// warning and the run goes on, rather than the process ending on a failed allocation.
#pragma once

#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarnwick_core_indexer_store::scan {

// Why such a file was passed over; the warning's text after the file's name.
inline constexpr std::string_view kNotHeldInMemory = "the file cannot be held in memory";

// Why a whole step stopped when memory ran out outside any one file's work.
inline constexpr std::string_view kOutOfMemory = "not enough memory to go on";

// The result of `work`, or nothing when an allocation failed in it. By the time nothing is
// returned, what `work` built has been freed as the failure unwound, so the caller's warning
// has the memory it needs.
template <typename Work>
[[nodiscard]] std::optional<std::invoke_result_t<Work>> within_memory(Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace tarnwick_core_indexer_store::scan
