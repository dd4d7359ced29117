// Member names that all share one value of libstdc++'s std::hash<std::string_view> (64-bit
// Murmur-style hashing, std::_Hash_bytes with its published multiplier and seed), the names a
// hostile text would choose against a hash index built on that fixed hash.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick_test {

// 2^pairs names of 16 * pairs printable bytes each (no quote or backslash, so each is a JSON string
// as it stands); name j takes the first or second block of pair i as bit i of j says. The two
// blocks of a pair leave the hash's running state alike, so every name ends in the same hash.
std::vector<std::string> colliding_names(unsigned pairs);

}  // namespace tarnwick_test
