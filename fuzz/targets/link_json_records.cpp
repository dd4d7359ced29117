// Pairing replies come from a home not yet trusted, and token payloads from the relay; both go
// through the strict JSON reader, whose document builder keeps raw pointers into the tree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vorn_core/jwt.h"
#include "vorn_core/pair_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto response = vorn_core::read_pair_response(text); response && response->local_endpoints) {
    (void)response->local_endpoints->dump();
  }
  (void)vorn_core::jwt::decode_unverified_claims(text);
  return 0;
}
