/*
 * Turns text and hex digits into byte vectors for the tests.
 */
#include "test_keys.h"

namespace vorn_core_test {

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes from_hex(std::string_view hex) {
  Bytes out;
  // An odd last digit is dropped; empty input gives no bytes.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

}  // namespace vorn_core_test
