// A hash of text keyed once per process with random bits (SipHash-1-3), for hash indexes over
// names a text's author chooses: without the key, names that all land in one bucket cannot be
// computed in advance, so such an index stays fast whatever the names.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnwick_core_support::keyed_hash {

// The hash of `text` under this process's key; the same text hashes alike within one process.
std::size_t hash_text(std::string_view text) noexcept;

// The same as a function object, for an unordered container.
struct TextHash {
  std::size_t operator()(std::string_view text) const noexcept { return hash_text(text); }
};

}  // namespace tarnwick_core_support::keyed_hash
