/*
 * Builds pairing blobs byte by byte for kinds 4, 5 and 6 and checks what the parser makes of them.
 * Kinds 4 and 5 give a Lan with endpoints, kind 6 a Relay with an origin. The blob table covers
 * layout, lengths and versions; the text tests wrap the same blobs in Crockford base32, alone or
 * after a '#', and go through parse instead. The last test checks the edges of the address ranges
 * that a Lan endpoint may come from.
 */
#include "vorn_core/pairlink.h"

#include <gtest/gtest.h>

#include "tarnwick_core_support/relay_origin.h"
#include "test_keys.h"

namespace {

using namespace vorn_core::pairlink;
using vorn_core_test::Bytes;

constexpr std::array<std::uint8_t, 16> kPin = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
constexpr std::array<std::uint8_t, 16> kSecret = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr std::array<std::uint8_t, 8> kSeed = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7};
// kPin as lower-case hex: a Lan carries the pin as text, while a Relay keeps the raw 16 bytes.
constexpr const char* kPinHex = "00112233445566778899aabbccddeeff";

using Address = std::array<std::uint8_t, 4>;

// Reserved first: GCC 12 at -O3 warns falsely (-Warray-bounds) on a range insert that grows the vector.
void append(Bytes& out, std::span<const std::uint8_t> bytes) {
  out.reserve(out.size() + bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Kind byte, version, address, port with the high byte first, pin, secret: 1 + 1 + 4 + 2 + 16 + 16
// = 40 bytes. Port bytes 0x1f and 0x90 read as 31 * 256 + 144 = 8080.
Bytes kind4(Address a, std::uint8_t port_hi, std::uint8_t port_lo, std::uint8_t version = 1) {
  Bytes b{4, version};
  append(b, a);
  b.push_back(port_hi);
  b.push_back(port_lo);
  append(b, kPin);
  append(b, kSecret);
  return b;
}

// count is written as given and not taken from addresses, so a row can make the two disagree. The
// length is 5 + 4 * addresses + 32 bytes, which is 45 for two addresses.
Bytes kind5(std::uint8_t count, std::vector<Address> addresses, std::uint16_t port = 0x1f90) {
  Bytes b{5, 1, count, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)};
  for (const Address& a : addresses) append(b, a);
  append(b, kPin);
  append(b, kSecret);
  return b;
}

// The fixed part is 1 + 8 + 1 + 16 + 1 = 27 bytes, followed by the origin. Its length goes into
// one byte, so an origin over 255 bytes would be written with a wrong length.
Bytes kind6(std::string_view origin, std::uint8_t version = 1) {
  Bytes b{6};
  append(b, kSeed);
  b.push_back(version);
  append(b, kPin);
  b.push_back(static_cast<std::uint8_t>(origin.size()));
  append(b, vorn_core_test::bytes_of(origin));
  return b;
}

Lan lan(std::vector<Endpoint> endpoints) { return Lan{std::move(endpoints), kPinHex, kSecret}; }

struct BlobCase {
  const char* name;
  Bytes blob;
  std::expected<PairLink, PairLinkError> expected;
};

TEST(PairLinkParseBlob, Table) {
  // One byte too many for kind 4, which ignores the rest. Kind 6 must match its length exactly:
  // with an origin of five bytes it needs 32, so 31 is TooShort and 33 is a LengthMismatch.
  Bytes kind4_41 = kind4({192, 168, 1, 5}, 0x1f, 0x90);
  kind4_41.push_back(0xEE);
  Bytes kind5_short = kind5(2, {{10, 0, 0, 1}, {10, 0, 0, 2}});
  kind5_short.pop_back();
  Bytes kind4_39 = kind4({10, 0, 0, 1}, 0, 0);
  kind4_39.pop_back();
  Bytes kind6_long = kind6("");
  kind6_long.push_back(0);
  Bytes kind6_short = kind6("https");
  kind6_short.pop_back();
  Bytes kind6_extra = kind6("https");
  kind6_extra.push_back('x');
  // Several rows fix the order of the checks, since they break more than one rule. {5, 0, 9} is
  // reported for its version, not for count 9 or its length. Count 5 without addresses is reported
  // as a bad count, not as too short. 26 bytes of 6 are too short before the version byte is
  // looked at. One public address refuses the whole link, even as the third of three.
  const BlobCase cases[] = {
      {"empty", {}, std::unexpected(TooShort{1, 0})},
      {"unknown kind", {7}, std::unexpected(UnknownKind{7})},
      {"kind 4 port 0 means 7657", kind4({192, 168, 1, 5}, 0, 0), lan({{"192.168.1.5", 7657}})},
      {"kind 4 port 80", kind4({10, 0, 0, 1}, 0, 0x50), lan({{"10.0.0.1", 80}})},
      {"kind 4 with 41 bytes ignores the last", kind4_41, lan({{"192.168.1.5", 8080}})},
      {"kind 4 with 39 bytes", kind4_39, std::unexpected(TooShort{40, 39})},
      {"kind 4 version 2", kind4({10, 0, 0, 1}, 0, 0, 2), std::unexpected(UnsupportedVersion{2})},
      {"kind 4 public address", kind4({8, 8, 8, 8}, 0, 0), std::unexpected(NonPrivateAddress{"8.8.8.8"})},
      {"kind 4 loopback edge", kind4({127, 255, 0, 1}, 0, 0), lan({{"127.255.0.1", 7657}})},
      {"kind 4 shared address edge", kind4({100, 127, 255, 255}, 0, 0), lan({{"100.127.255.255", 7657}})},
      {"kind 4 past loopback", kind4({128, 0, 0, 1}, 0, 0), std::unexpected(NonPrivateAddress{"128.0.0.1"})},
      {"kind 4 past shared", kind4({100, 128, 0, 1}, 0, 0), std::unexpected(NonPrivateAddress{"100.128.0.1"})},
      {"kind 5 drops repeats", kind5(3, {{10, 0, 0, 1}, {10, 0, 0, 2}, {10, 0, 0, 1}}),
       lan({{"10.0.0.1", 8080}, {"10.0.0.2", 8080}})},
      {"kind 5 port 0 means 7657", kind5(1, {{172, 16, 0, 9}}, 0), lan({{"172.16.0.9", 7657}})},
      {"kind 5 count 5", kind5(5, {}), std::unexpected(BadEndpointCount{5})},
      {"kind 5 count 0", kind5(0, {}), std::unexpected(BadEndpointCount{0})},
      {"kind 5 count 2 with 44 bytes", kind5_short, std::unexpected(TooShort{45, 44})},
      {"kind 5 with 2 bytes", {5, 1}, std::unexpected(TooShort{3, 2})},
      {"kind 5 with 4 bytes", {5, 1, 1, 0}, std::unexpected(TooShort{5, 4})},
      {"kind 5 version 0", {5, 0, 9}, std::unexpected(UnsupportedVersion{0})},
      {"kind 5 third address public", kind5(3, {{10, 0, 0, 1}, {192, 168, 0, 1}, {1, 2, 3, 4}}),
       std::unexpected(NonPrivateAddress{"1.2.3.4"})},
      {"kind 6 default origin", kind6(""),
       Relay{kSeed, kPin, std::string(tarnwick_core_support::kDefaultRelayOrigin)}},
      {"kind 6 with origin", kind6("https://relay.example:8443/r"), Relay{kSeed, kPin, "https://relay.example:8443/r"}},
      {"kind 6 origin unchecked", kind6("ftp://x"), Relay{kSeed, kPin, "ftp://x"}},
      {"kind 6 L=0 and 28 bytes", kind6_long, std::unexpected(LengthMismatch{27, 28})},
      {"kind 6 L=5 and 31 bytes", kind6_short, std::unexpected(TooShort{32, 31})},
      {"kind 6 L=5 and 33 bytes", kind6_extra, std::unexpected(LengthMismatch{32, 33})},
      {"kind 6 with 26 bytes", Bytes(26, 6), std::unexpected(TooShort{27, 26})},
      {"kind 6 version 2", kind6("", 2), std::unexpected(UnsupportedRelayVersion{2})},
      {"kind 6 origin not UTF-8", kind6("\xff\xfe"), std::unexpected(InvalidOrigin{})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_blob(c.blob), c.expected);
  }
}

TEST(PairLinkParse, TextForms) {
  const Bytes blob = kind4({192, 168, 1, 5}, 0x1f, 0x90);
  const std::string code = vorn_core_test::crockford_encode(blob);
  std::string lower = code;
  // tolower is undefined for a negative char, hence the cast to unsigned char first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string dashed;
  for (std::size_t i = 0; i < code.size(); ++i) {
    // Puts a dash between groups of four, as in ABCD-EFGH; i > 0 keeps one from leading.
    if (i > 0 && i % 4 == 0) dashed += '-';
    dashed += code[i];
  }
  const std::expected<PairLink, PairLinkError> good = lan({{"192.168.1.5", 8080}});
  // The code is what follows the first '#', so in a#b#... the second '#' is left in the code and
  // is refused as a character. Text without '#' is read as a bare code unless it looks like a
  // link, and an empty code ends up as an empty blob, hence TooShort{1, 0}.
  struct Case {
    std::string text;
    std::expected<PairLink, PairLinkError> expected;
  } cases[] = {
      {code, good},
      {lower, good},
      {dashed, good},
      {"tarnwick://pair#" + code, good},
      {"https://home.example/pair/x#" + dashed, good},
      {"#" + code, good},
      {"a#b#" + code, std::unexpected(Encoding{vorn_core::crockford::InvalidCharacter{U'#'}})},
      {"#", std::unexpected(TooShort{1, 0})},
      {"", std::unexpected(TooShort{1, 0})},
      {"tarnwick://pair/" + code, std::unexpected(UnsupportedForm{})},
      {"U" + code, std::unexpected(Encoding{vorn_core::crockford::InvalidCharacter{U'U'}})},
      {code + " ", std::unexpected(Encoding{vorn_core::crockford::InvalidCharacter{U' '}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text), c.expected);
  }
}

TEST(PairLinkParse, RelayLinkThroughText) {
  // Appended, not prepended: GCC 12 at -O3 warns falsely (-Wrestrict) on "#" + std::string&&.
  std::string text = "#";
  text += vorn_core_test::crockford_encode(kind6("https://r.example"));
  const auto link = parse(text);
  ASSERT_TRUE(link);
  // get_if gives null when the link holds the other alternative, so the assert below also checks
  // that it is a Relay.
  const auto* relay = std::get_if<Relay>(&*link);
  ASSERT_NE(relay, nullptr);
  EXPECT_EQ(relay->window_seed, kSeed);
  EXPECT_EQ(relay->spki_pin, kPin);
  EXPECT_EQ(relay->relay_origin, "https://r.example");
}

TEST(PrivateRanges, Boundaries) {
  struct Case {
    Address address;
    bool private_range;
  } cases[] = {
      {{10, 0, 0, 0}, true},       {{10, 255, 255, 255}, true}, {{9, 255, 255, 255}, false},
      {{11, 0, 0, 0}, false},      {{172, 16, 0, 0}, true},     {{172, 31, 255, 255}, true},
      {{172, 15, 255, 255}, false}, {{172, 32, 0, 0}, false},   {{192, 168, 0, 0}, true},
      {{192, 169, 0, 0}, false},   {{169, 254, 1, 1}, true},    {{169, 253, 1, 1}, false},
      {{100, 64, 0, 0}, true},     {{100, 63, 255, 255}, false}, {{127, 0, 0, 1}, true},
      {{0, 0, 0, 0}, false},       {{224, 0, 0, 1}, false},     {{255, 255, 255, 255}, false},
  };
  for (const auto& c : cases) {
    // std::array has no stream operator, so the address is turned into text first.
    SCOPED_TRACE(testing::PrintToString(c.address));
    EXPECT_EQ(is_private_ipv4(c.address), c.private_range);
  }
}

}  // namespace
