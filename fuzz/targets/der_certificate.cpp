// Peer certificates arrive from machines not yet trusted; the bounded DER walk over them must
// stay inside its input whatever the bytes, and what it extracts must be a piece of that input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vorn_core/ca.h"

namespace {

bool inside(std::span<const std::uint8_t> whole, std::span<const std::uint8_t> piece) {
  return std::search(whole.begin(), whole.end(), piece.begin(), piece.end()) != whole.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn_core;
  const std::span<const std::uint8_t> input(data, size);
  (void)ca::is_ec_p256_spki(input);
  if (const auto spki = ca::extract_spki_der(input)) {
    if (spki->empty() || !inside(input, *spki)) std::abort();
    (void)ca::is_ec_p256_spki(*spki);
  }
  if (const auto parts = ca::extract_tbs_and_signature(input)) {
    if (parts->tbs.size() + parts->signature.size() > size) std::abort();
    if (!inside(input, parts->tbs) || !inside(input, parts->signature)) std::abort();
  }
  // The first bytes double as a pin prefix of every length, valid or not.
  const auto prefix = input.first(std::min<std::size_t>(size, 1 + (size > 0 ? data[0] % 40 : 0)));
  (void)ca::cert_matches_prefix(input, prefix);
  (void)ca::spki_matches_prefix(input, prefix);
  return 0;
}
