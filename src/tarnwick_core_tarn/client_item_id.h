// Fresh identifiers for uploaded items: random version-4 UUIDs as 32 hex digits.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

class RealClientItemIdProvider final : public tarnwick_core_tarn_client::ClientItemIdProvider {
 public:
  // 16 bytes of /dev/urandom (the clock's nanoseconds when that fails) with the version and
  // variant bits of a version-4 UUID, in lower-case hex without hyphens.
  std::string client_item_id() override;
};

// The version and variant bits set on `bytes`, then the hex text.
std::string format_client_item_id(std::array<std::uint8_t, 16> bytes);

}  // namespace tarnwick_core_tarn
