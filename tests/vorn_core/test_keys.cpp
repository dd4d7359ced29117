#include "test_keys.h"

namespace vorn_core_test {

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes from_hex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

std::string crockford_encode(const Bytes& bytes) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string out;
  std::uint32_t bits = 0;
  int pending = 0;
  for (const std::uint8_t b : bytes) {
    bits = (bits << 8) | b;
    pending += 8;
    while (pending >= 5) {
      pending -= 5;
      out.push_back(kAlphabet[(bits >> pending) & 31]);
    }
    bits &= (1u << pending) - 1;
  }
  if (pending > 0) out.push_back(kAlphabet[(bits << (5 - pending)) & 31]);
  return out;
}

}  // namespace vorn_core_test
