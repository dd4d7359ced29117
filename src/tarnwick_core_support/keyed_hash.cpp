#include "tarnwick_core_support/keyed_hash.h"

#include <sys/random.h>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace tarnwick_core_support::keyed_hash {

namespace {

using Key = std::array<std::uint64_t, 2>;

// Drawn once, on first use, from the system's random source; it neither allocates nor throws, so
// a lookup under memory pressure cannot fail on it. Should the source fail, the clock and the
// stack's place still differ from run to run.
Key random_key() noexcept {
  Key key{};
  std::size_t filled = 0;
  while (filled < sizeof key) {
    const ssize_t got = ::getrandom(reinterpret_cast<char*>(key.data()) + filled, sizeof key - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled < sizeof key) {
    key[0] ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    key[1] ^= reinterpret_cast<std::uintptr_t>(&key);
  }
  return key;
}

const Key& process_key() noexcept {
  static const Key key = random_key();
  return key;
}

// Little-endian, whatever the machine.
std::uint64_t load_word(const unsigned char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
  return word;
}

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

}  // namespace

std::size_t hash_text(std::string_view text) noexcept {
  const Key& key = process_key();
  State s{key[0] ^ 0x736f6d6570736575ULL, key[1] ^ 0x646f72616e646f6dULL, key[0] ^ 0x6c7967656e657261ULL,
          key[1] ^ 0x7465646279746573ULL};
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t whole = text.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_word(bytes + i, 8));
  s.absorb(load_word(bytes + whole, text.size() - whole) | (std::uint64_t{text.size() & 0xff} << 56));
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return static_cast<std::size_t>(s.v0 ^ s.v1 ^ s.v2 ^ s.v3);
}

}  // namespace tarnwick_core_support::keyed_hash
