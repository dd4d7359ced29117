/*
 * Checks the key derivations behind the relay window, from the bottom up. The 16-byte HKDF is held
 * against published vectors first; the jid and rk tests then use that same function to work out
 * their expected values. A fault in HKDF would therefore show in the vectors, not in those
 * comparisons.
 */
#include "vorn_core/relay_window.h"

#include <gtest/gtest.h>

#include "support/test_certificates.h"
#include "tarnwick_core_support/hex.h"
#include "test_keys.h"
#include "vorn_core/settings.h"

namespace {

using namespace vorn_core::relay_window;
using vorn_core_test::Bytes;
using vorn_core_test::from_hex;

// The end is excluded: range(0xf0, 0xfa) gives ten bytes. The counter is an int so that it can
// reach 0x100; a byte would wrap to 0 and the loop would not end.
Bytes range(int from, int to) {
  Bytes out;
  for (int i = from; i < to; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

// RFC 5869 appendix A, SHA-256 cases 1 to 3, output cut to 16 bytes.
TEST(Hkdf, Rfc5869VectorsCutTo16Bytes) {
  struct Case {
    const char* name;
    Bytes salt, ikm, info;
    const char* okm;
  } cases[] = {
      {"basic", range(0x00, 0x0d), Bytes(22, 0x0b), range(0xf0, 0xfa), "3cb25f25faacd57a90434f64d0362f2a"},
      {"long inputs", range(0x60, 0xb0), range(0x00, 0x50), range(0xb0, 0x100), "b11e398dc80327a1c8e7f78c596a4934"},
      {"no salt, no info", {}, Bytes(22, 0x0b), {}, "8da4e775a563c18f715f802a063c5a31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tarnwick_core_support::hex::encode_lower(hkdf_sha256_16(c.salt, c.ikm, c.info)), c.okm);
  }
}

// HMAC pads a short key with zeros up to its block size, so no salt and 32 zero bytes are the same
// key.
TEST(Hkdf, AbsentSaltIsThirtyTwoZeroBytes) {
  const Bytes ikm = range(1, 9), info = vorn_core_test::bytes_of("label");
  EXPECT_EQ(hkdf_sha256_16({}, ikm, info), hkdf_sha256_16(Bytes(32, 0), ikm, info));
}

TEST(JidFromSpki, VersionAndVariantCharacters) {
  for (int i = 0; i < 8; ++i) {
    const Bytes spki = tarnwick_test::certs::Key(tarnwick_test::certs::KeyType::P256).spki_der();
    const auto jid = jid_from_spki(spki);
    ASSERT_TRUE(jid);
    ASSERT_EQ(jid->size(), 36u);
    // Dashes here split the 32 hex digits into groups of 8, 4, 4, 4 and 12, 36 characters in all.
    for (const std::size_t dash : {8, 13, 18, 23}) EXPECT_EQ((*jid)[dash], '-');
    EXPECT_EQ((*jid)[14], '8');                                   // the 15th character
    EXPECT_NE(std::string_view("89ab").find((*jid)[19]), std::string_view::npos);  // the 20th
    EXPECT_EQ(jid->find_first_not_of("0123456789abcdef-"), std::string::npos);
    EXPECT_EQ(jid_from_spki(spki), jid);
  }
}

TEST(JidFromSpki, FollowsTheDerivation) {
  const Bytes spki = tarnwick_test::certs::Key(tarnwick_test::certs::KeyType::P256).spki_der();
  const Key16 raw = hkdf_sha256_16(vorn_core_test::bytes_of(vorn_core::settings::kJournalIdSalt), spki,
                                   vorn_core_test::bytes_of(vorn_core::settings::kJournalIdInfo));
  std::string hex = tarnwick_core_support::hex::encode_lower(raw);
  hex[12] = '8';
  // Replaces the high half of byte 8 but keeps its two low bits: 0xf5 gives 0xf & 3 = 3 and so
  // 'b', 0x45 gives 0 and so '8'. With the dashes in, positions 12 and 16 become 14 and 19.
  hex[16] = "89ab"[(raw[8] >> 4) & 0x3];
  const std::string expected =
      hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
  EXPECT_EQ(jid_from_spki(spki), expected);
}

// An RSA key, a P-384 key and empty input give no jid rather than one derived from other bytes.
TEST(JidFromSpki, OtherKeysGiveNothing) {
  EXPECT_FALSE(jid_from_spki(tarnwick_test::certs::Key(tarnwick_test::certs::KeyType::Rsa2048).spki_der()));
  EXPECT_FALSE(jid_from_spki(tarnwick_test::certs::Key(tarnwick_test::certs::KeyType::P384).spki_der()));
  EXPECT_FALSE(jid_from_spki({}));
}

TEST(DeriveRk, DeterministicAndSeedDependent) {
  const std::array<std::uint8_t, 8> seed = {1, 2, 3, 4, 5, 6, 7, 8};
  std::array<std::uint8_t, 8> other = seed;
  // Changes the last byte, so a derivation that stopped short of the seed's end would be caught.
  other[7] = 9;
  EXPECT_EQ(derive_rk(seed), derive_rk(seed));
  EXPECT_NE(derive_rk(seed), derive_rk(other));
  EXPECT_EQ(derive_rk(seed), hkdf_sha256_16({}, seed, vorn_core_test::bytes_of(vorn_core::settings::kPairWindowInfo)));
}

}  // namespace
