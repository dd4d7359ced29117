#include "support/colliding_names.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

namespace tarnwick_test {

namespace {

constexpr std::uint64_t kMul = (std::uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
constexpr std::uint64_t kSeed = 0xc70f6907;

// The multiplicative inverse modulo 2^64 of an odd number (Newton's iteration).
constexpr std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t x = odd;
  for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
  return x;
}
constexpr std::uint64_t kMulInverse = inverse(kMul);
static_assert(kMul * kMulInverse == 1);

// Its own inverse: the shift is more than half the word.
constexpr std::uint64_t shift_mix(std::uint64_t v) { return v ^ (v >> 47); }

// The running state after one more 8-byte block.
std::uint64_t step(std::uint64_t state, std::uint64_t block) {
  return (state ^ (shift_mix(block * kMul) * kMul)) * kMul;
}

// The block whose mixed form is `mixed`.
std::uint64_t unmix(std::uint64_t mixed) { return shift_mix(mixed * kMulInverse) * kMulInverse; }

bool printable(std::uint64_t block) {
  for (int i = 0; i < 8; ++i) {
    const auto c = static_cast<unsigned char>(block >> (8 * i));
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  }
  return true;
}

std::uint64_t random_printable(std::mt19937_64& random) {
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uint64_t block = 0;
  for (int i = 0; i < 8; ++i) block |= static_cast<std::uint64_t>(letter(random)) << (8 * i);
  return block;
}

std::string text_of(std::uint64_t first, std::uint64_t second) {
  std::string text(16, '\0');
  std::memcpy(text.data(), &first, 8);  // the hash loads blocks in the machine's (little-endian) order
  std::memcpy(text.data() + 8, &second, 8);
  return text;
}

}  // namespace

std::vector<std::string> colliding_names(unsigned pairs) {
  std::mt19937_64 random(20260101);
  std::uint64_t state = kSeed ^ (std::uint64_t{16} * pairs * kMul);
  std::vector<std::pair<std::string, std::string>> blocks;
  for (unsigned p = 0; p < pairs; ++p) {
    const std::uint64_t a1 = random_printable(random);
    const std::uint64_t a2 = random_printable(random);
    const std::uint64_t after = step(step(state, a1), a2);
    // A second pair to the same state: any first block, then the second block that state
    // demands, until that block is printable (about one try in 3,500).
    for (;;) {
      std::uint64_t b1 = 0;
      for (int i = 0; i < 8; ++i) {
        b1 |= static_cast<std::uint64_t>(std::uniform_int_distribution<int>(0x20, 0x7e)(random)) << (8 * i);
      }
      if (b1 == a1 || !printable(b1)) continue;
      const std::uint64_t b2 = unmix((after * kMulInverse) ^ step(state, b1));
      if (!printable(b2)) continue;
      blocks.emplace_back(text_of(a1, a2), text_of(b1, b2));
      break;
    }
    state = after;
  }
  std::vector<std::string> names(std::size_t{1} << pairs);
  for (std::size_t j = 0; j < names.size(); ++j) {
    names[j].reserve(16 * pairs);
    for (unsigned p = 0; p < pairs; ++p) names[j] += (j >> p) & 1 ? blocks[p].second : blocks[p].first;
  }
  return names;
}

}  // namespace tarnwick_test
