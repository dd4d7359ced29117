/*
 * Reads a pair link in stages: parse isolates the code and decodes it to bytes, then parse_blob
 * picks a layout parser by the first byte. The read helpers do no bounds checks, so each layout
 * parser must compare the blob's length with what it needs before it calls them. Checks run in a
 * fixed order and the first failure is returned, so moving one changes which error a damaged link
 * yields. Nothing is kept between calls.
 */
#include "vorn_core/pairlink.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "tarnwick_core_support/big_endian.h"
#include "tarnwick_core_support/hex.h"
#include "tarnwick_core_support/relay_origin.h"
#include "tarnwick_core_support/utf8.h"

namespace vorn_core::pairlink {

namespace hex = tarnwick_core_support::hex;

namespace {

constexpr std::uint8_t kKindLan = 4;
constexpr std::uint8_t kKindLanMulti = 5;
constexpr std::uint8_t kKindRelay = 6;
constexpr std::uint8_t kVersion = 1;
constexpr std::uint16_t kDefaultLanPort = 7657;
constexpr std::size_t kMaxEndpoints = 4;

using Address = std::array<std::uint8_t, 4>;

// Reads two big-endian bytes; a stored port of 0 stands for the default, 7657. The caller must
// have made sure that at + 1 lies inside the blob.
std::uint16_t read_port(std::span<const std::uint8_t> blob, std::size_t at) {
  const std::uint16_t port = tarnwick_core_support::big_endian::read_u16(&blob[at]);
  return port == 0 ? kDefaultLanPort : port;
}

Address read_address(std::span<const std::uint8_t> blob, std::size_t at) {
  return {blob[at], blob[at + 1], blob[at + 2], blob[at + 3]};
}

std::string dotted(const Address& a) { return fmt::format("{}.{}.{}.{}", a[0], a[1], a[2], a[3]); }

// Copies N bytes starting at `at`; the caller must have checked that at + N does not pass the end
// of the blob.
template <std::size_t N>
std::array<std::uint8_t, N> read_array(std::span<const std::uint8_t> blob, std::size_t at) {
  std::array<std::uint8_t, N> out{};
  std::copy_n(blob.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
  return out;
}

// The pin and secret that close both LAN layouts, starting at `at`.
Lan lan_tail(std::span<const std::uint8_t> blob, std::size_t at, std::vector<Endpoint> endpoints) {
  return Lan{std::move(endpoints), hex::encode_lower(blob.subspan(at, 16)), read_array<16>(blob, at + 16)};
}

// Layout: kind at 0, version at 1, address at 2 to 5, port at 6 and 7, pin at 8 to 23, secret at
// 24 to 39, which makes the 40-byte minimum.
[[nodiscard]] std::expected<PairLink, PairLinkError> parse_single_lan(std::span<const std::uint8_t> blob) {
  constexpr std::size_t kMinimum = 40;
  if (blob.size() < kMinimum) return std::unexpected(TooShort{kMinimum, blob.size()});
  if (blob[1] != kVersion) return std::unexpected(UnsupportedVersion{blob[1]});
  const Address address = read_address(blob, 2);
  if (!is_private_ipv4(address)) return std::unexpected(NonPrivateAddress{dotted(address)});
  return lan_tail(blob, 8, {Endpoint{dotted(address), read_port(blob, 6)}});
}

[[nodiscard]] std::expected<PairLink, PairLinkError> parse_multi_lan(std::span<const std::uint8_t> blob) {
  if (blob.size() < 3) return std::unexpected(TooShort{3, blob.size()});
  if (blob[1] != kVersion) return std::unexpected(UnsupportedVersion{blob[1]});
  // The count is judged before the length that it implies, so a count of 0 or 5 is reported as
  // such even when the blob is also short.
  const std::uint8_t count = blob[2];
  if (count == 0 || count > kMaxEndpoints) return std::unexpected(BadEndpointCount{count});
  if (blob.size() < 5) return std::unexpected(TooShort{5, blob.size()});
  // Five bytes of kind, version, count and port, four for each address, then 16 of pin and 16 of
  // secret. Two addresses need 4 * 2 + 37 = 45 bytes.
  const std::size_t needed = 4 * std::size_t{count} + 37;
  if (blob.size() < needed) return std::unexpected(TooShort{needed, blob.size()});
  // Every address is vetted before any endpoint is built, so a bad third address is reported
  // even though the first two were fine.
  std::vector<Address> addresses;
  for (std::size_t i = 0; i < count; ++i) {
    addresses.push_back(read_address(blob, 5 + 4 * i));
    if (!is_private_ipv4(addresses.back())) return std::unexpected(NonPrivateAddress{dotted(addresses.back())});
  }
  const std::uint16_t port = read_port(blob, 3);
  std::vector<Endpoint> endpoints;
  for (const Address& a : addresses) {
    Endpoint e{dotted(a), port};
    // A repeated address is dropped and its first place kept. All endpoints share one port, so two
    // are equal exactly when their addresses are.
    if (std::ranges::find(endpoints, e) == endpoints.end()) endpoints.push_back(std::move(e));
  }
  return lan_tail(blob, 5 + 4 * std::size_t{count}, std::move(endpoints));
}

[[nodiscard]] std::expected<PairLink, PairLinkError> parse_relay(std::span<const std::uint8_t> blob) {
  // Kind at 0, window seed at 1 to 8, version at 9, pin at 10 to 25 and origin length at 26; the
  // origin text follows from 27.
  constexpr std::size_t kHeader = 27;
  if (blob.size() < kHeader) return std::unexpected(TooShort{kHeader, blob.size()});
  if (blob[9] != kVersion) return std::unexpected(UnsupportedRelayVersion{blob[9]});
  const std::size_t origin_length = blob[26];
  const std::size_t expected = kHeader + origin_length;
  std::string origin;
  // A length of 0 selects the default origin. The header check has already passed, so a size other
  // than 27 here means surplus bytes.
  if (origin_length == 0) {
    if (blob.size() != expected) return std::unexpected(LengthMismatch{expected, blob.size()});
    origin = tarnwick_core_support::kDefaultRelayOrigin;
  } else {
    if (blob.size() < expected) return std::unexpected(TooShort{expected, blob.size()});
    if (blob.size() > expected) return std::unexpected(LengthMismatch{expected, blob.size()});
    origin.assign(reinterpret_cast<const char*>(blob.data()) + kHeader, origin_length);
    if (!tarnwick_core_support::utf8::is_valid(origin)) return std::unexpected(InvalidOrigin{});
  }
  return Relay{read_array<8>(blob, 1), read_array<16>(blob, 10), std::move(origin)};
}

}  // namespace

bool is_private_ipv4(const Address& a) {
  return a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168) ||
         (a[0] == 169 && a[1] == 254) || (a[0] == 100 && (a[1] & 0xC0) == 64) || a[0] == 127;
}

std::expected<PairLink, PairLinkError> parse_blob(std::span<const std::uint8_t> blob) {
  if (blob.empty()) return std::unexpected(TooShort{1, 0});
  switch (blob[0]) {
    case kKindLan: return parse_single_lan(blob);
    case kKindLanMulti: return parse_multi_lan(blob);
    case kKindRelay: return parse_relay(blob);
    default: return std::unexpected(UnknownKind{blob[0]});
  }
}

std::expected<PairLink, PairLinkError> parse(std::string_view text) {
  std::string_view code = text;
  // Only the first '#' splits the text; a later one stays in the code for the decoder to judge.
  // The '/' test runs only when there is no '#', so a full URL with a fragment gets through.
  if (const auto hash = text.find('#'); hash != std::string_view::npos) {
    code = text.substr(hash + 1);
  } else if (text.find('/') != std::string_view::npos) {
    return std::unexpected(UnsupportedForm{});
  }
  auto blob = crockford::decode(code);
  if (!blob) return std::unexpected(Encoding{blob.error()});
  return parse_blob(*blob);
}

}  // namespace vorn_core::pairlink
