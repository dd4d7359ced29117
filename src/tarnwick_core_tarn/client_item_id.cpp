/*
 * Makes an item identifier by filling 16 bytes from the random device, or from the clock when that
 * fails, then stamping and hex-encoding them.
 */
#include "tarnwick_core_tarn/client_item_id.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "tarnwick_core_support/hex.h"

namespace tarnwick_core_tarn {
namespace {

bool read_urandom(std::array<std::uint8_t, 16>& bytes) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    // End of file or a real error stops the loop short, which the final length check turns into
    // false.
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return filled == bytes.size();
}

// Nanoseconds since the Unix epoch as a 128-bit big-endian number; 0 before the epoch.
std::array<std::uint8_t, 16> clock_bytes() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  unsigned __int128 value = nanos > 0 ? static_cast<unsigned __int128>(nanos) : 0;
  std::array<std::uint8_t, 16> bytes{};
  // Counts from 15 down to 0, testing before the decrement, so the unsigned index does not wrap
  // inside the body.
  for (std::size_t i = bytes.size(); i-- > 0;) {
    bytes[i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

}  // namespace

std::string format_client_item_id(std::array<std::uint8_t, 16> bytes) {
  // The low four bits survive here and the low six in byte 8: 0xAB becomes 0x4B, and 0xFF there
  // becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return tarnwick_core_support::hex::encode_lower(bytes);
}

std::string RealClientItemIdProvider::client_item_id() {
  std::array<std::uint8_t, 16> bytes{};
  // The clock replaces the whole array, including bytes a short read had filled.
  if (!read_urandom(bytes)) bytes = clock_bytes();
  return format_client_item_id(bytes);
}

}  // namespace tarnwick_core_tarn
