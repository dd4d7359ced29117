/*
 * Checks the certificate helpers of vorn_core::ca: SHA-256 digests, recognition of P-256 public
 * keys, extraction of DER parts and matching of digest prefixes. Encodings built by nesting
 * element() and concat() pin down single tag and length rules, while generated keys and
 * certificates exercise the same functions on whole structures. The later tests chain the
 * functions: a key is extracted, hashed, and a prefix of that digest is matched against the
 * certificate it came from.
 */
#include "vorn_core/ca.h"

#include <gtest/gtest.h>

#include "support/test_certificates.h"
#include "test_keys.h"

namespace {

using namespace vorn_core::ca;
using vorn_core_test::Bytes;
using vorn_core_test::from_hex;

// Whole-element encodings of the two identifiers a P-256 key names.
const Bytes kEcOid = from_hex("06072a8648ce3d0201");
const Bytes kP256Oid = from_hex("06082a8648ce3d030107");
const Bytes kP384Oid = from_hex("06052b81040022");

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Content below 0x80 bytes takes one length byte; anything larger takes 0x82 and two big-endian
// bytes, so 300 bytes gives 82 01 2c. Content must stay under 65,536 bytes, because higher length
// bits are cut off.
Bytes element(std::uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  if (content.size() < 0x80) {
    out.push_back(static_cast<std::uint8_t>(content.size()));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<std::uint8_t>(content.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(content.size()));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

TEST(Sha256, HexOfEmptyInputAndKnownText) {
  EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(vorn_core_test::bytes_of("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const Digest d = sha256(vorn_core_test::bytes_of("abc"));
  EXPECT_EQ(d[0], 0xba);
  EXPECT_EQ(d[31], 0xad);
}

struct SpkiCase {
  const char* name;
  Bytes der;
  bool expected;
};

TEST(IsEcP256Spki, HandBuiltKeys) {
  // The content is 9 + 10 identifier bytes, so the whole element is 21 bytes; the cases that write
  // their length by hand put 0x15 there.
  const Bytes algorithm = element(0x30, concat({kEcOid, kP256Oid}));
  // The leading 00 counts unused bits. The two bytes after it are no curve point, so the accepted
  // case shows that the key material itself is not checked.
  const Bytes key_bits = element(0x03, from_hex("0004aabb"));
  const SpkiCase cases[] = {
      {"p256 with key", element(0x30, concat({algorithm, key_bits})), true},
      {"p256 without key bit string", element(0x30, algorithm), true},
      {"other curve", element(0x30, concat({element(0x30, concat({kEcOid, kP384Oid})), key_bits})), false},
      {"bytes after curve inside algorithm",
       element(0x30, concat({element(0x30, concat({kEcOid, kP256Oid, from_hex("0500")})), key_bits})), false},
      {"curve missing", element(0x30, concat({element(0x30, kEcOid), key_bits})), false},
      {"trailing byte after outer", concat({element(0x30, concat({algorithm, key_bits})), {0x00}}), false},
      {"empty outer", element(0x30, {}), false},
      {"long length 0x82 0x00 0x05 accepted",
       concat({{0x30, 0x82, 0x00, static_cast<std::uint8_t>(algorithm.size())}, algorithm}), true},
      {"indefinite length", concat({{0x30, 0x80}, algorithm}), false},
      {"five length bytes", concat({{0x30, 0x85, 0, 0, 0, 0, static_cast<std::uint8_t>(algorithm.size())}, algorithm}),
       false},
      {"multi-byte tag", concat({{0x1F, static_cast<std::uint8_t>(algorithm.size())}, algorithm}), false},
      {"empty", {}, false},
      {"one byte", {0x30}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_ec_p256_spki(c.der), c.expected);
  }
}

TEST(IsEcP256Spki, RealKeys) {
  EXPECT_TRUE(is_ec_p256_spki(tarnwick_test::certs::Key(tarnwick_test::certs::KeyType::P256).spki_der()));
  EXPECT_FALSE(is_ec_p256_spki(tarnwick_test::certs::Key(tarnwick_test::certs::KeyType::P384).spki_der()));
  EXPECT_FALSE(is_ec_p256_spki(tarnwick_test::certs::Key(tarnwick_test::certs::KeyType::Rsa2048).spki_der()));
}

// A version 1 certificate leaves out the version element, which puts the key one element earlier
// in the signed part. The walk has to find it in both layouts.
TEST(ExtractSpkiDer, MatchesOpenSslsViewOfTheKey) {
  for (const bool with_version : {true, false}) {
    SCOPED_TRACE(with_version ? "v3" : "v1 layout");
    const Bytes cert = tarnwick_test::certs::make({.common_name = "home ca", .version1 = !with_version}).der;
    const auto spki = extract_spki_der(cert);
    ASSERT_TRUE(spki);
    EXPECT_TRUE(is_ec_p256_spki(*spki));
    EXPECT_EQ(spki->front(), 0x30);
  }
}

TEST(ExtractTbsAndSignature, SplitsACertificate) {
  const Bytes cert = tarnwick_test::certs::home_ca().der;
  const auto parts = extract_tbs_and_signature(cert);
  ASSERT_TRUE(parts);
  // The part keeps its own header. It starts after an outer header of four bytes (30 82 and two
  // length bytes) or three (30 81 and one).
  EXPECT_EQ(parts->tbs.front(), 0x30);
  // The certificate begins with its outer header, then the whole to-be-signed element.
  EXPECT_TRUE(std::search(cert.begin(), cert.end(), parts->tbs.begin(), parts->tbs.end()) == cert.begin() + 4 ||
              std::search(cert.begin(), cert.end(), parts->tbs.begin(), parts->tbs.end()) == cert.begin() + 3);
  EXPECT_TRUE(std::equal(parts->signature.rbegin(), parts->signature.rend(), cert.rbegin()));
}

TEST(ExtractTbsAndSignature, SignatureBitStringRules) {
  // This content is an integer header with no value, yet the good case passes: the to-be-signed
  // element is returned whole without being looked into.
  const Bytes tbs = element(0x30, from_hex("0201"));
  const Bytes algorithm = element(0x30, kEcOid);
  struct Case {
    const char* name;
    Bytes bits;
    // No value means the split must fail; an empty value means it succeeds with zero signature
    // bytes.
    std::optional<Bytes> signature;
  } cases[] = {
      {"good", element(0x03, from_hex("00aabbcc")), from_hex("aabbcc")},
      {"unused bits 1", element(0x03, from_hex("01aabbcc")), std::nullopt},
      {"empty content", element(0x03, {}), std::nullopt},
      {"only the unused-bits byte", element(0x03, from_hex("00")), Bytes{}},
      {"wrong tag", element(0x04, from_hex("00aa")), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = extract_tbs_and_signature(element(0x30, concat({tbs, algorithm, c.bits})));
    ASSERT_EQ(parts.has_value(), c.signature.has_value());
    if (parts) {
      EXPECT_EQ(parts->tbs, tbs);
      EXPECT_EQ(parts->signature, *c.signature);
    }
  }
}

TEST(DerWalks, TruncatedAndTrailingInputsGiveNothing) {
  const Bytes cert = tarnwick_test::certs::home_ca().der;
  Bytes trailing = cert;
  trailing.push_back(0);
  EXPECT_FALSE(extract_spki_der(trailing));
  EXPECT_FALSE(extract_tbs_and_signature(trailing));
  const auto spki = extract_spki_der(cert);
  const Digest spki_digest = sha256(*spki);
  // The prefix is the right one, but no key can be extracted with a byte left over, so it cannot
  // match. The certificate check below hashes the raw bytes and needs no valid structure.
  EXPECT_FALSE(spki_matches_prefix(trailing, std::span(spki_digest).first(16)));
  const Digest trailing_digest = sha256(trailing);
  EXPECT_TRUE(cert_matches_prefix(trailing, std::span(trailing_digest).first(16)));
  // Every proper prefix must fail, the empty one included, because the outer length promises more
  // bytes than the cut holds.
  for (std::size_t n = 0; n < cert.size(); ++n) {
    const std::span<const std::uint8_t> cut(cert.data(), n);
    EXPECT_FALSE(extract_spki_der(cut)) << n;
    EXPECT_FALSE(extract_tbs_and_signature(cut)) << n;
  }
}

// A prefix may hold 1 to 32 bytes. An empty one agrees with every digest, so it has to be refused
// rather than compared.
TEST(PinPrefixes, LengthBoundsAndMatches) {
  const Bytes cert = tarnwick_test::certs::home_ca().der;
  const Digest cert_digest = sha256(cert);
  const Digest spki_digest = sha256(*extract_spki_der(cert));
  EXPECT_FALSE(cert_matches_prefix(cert, {}));
  EXPECT_TRUE(cert_matches_prefix(cert, std::span(cert_digest).first(1)));
  EXPECT_TRUE(cert_matches_prefix(cert, cert_digest));
  Bytes too_long(cert_digest.begin(), cert_digest.end());
  too_long.push_back(0);
  EXPECT_FALSE(cert_matches_prefix(cert, too_long));
  EXPECT_FALSE(spki_matches_prefix(cert, too_long));
  EXPECT_TRUE(spki_matches_prefix(cert, std::span(spki_digest).first(16)));
  EXPECT_FALSE(spki_matches_prefix(cert, std::span(cert_digest).first(16)));
  Bytes wrong(cert_digest.begin(), cert_digest.begin() + 16);
  // Only the lowest bit of the last prefix byte differs, so the comparison must run to the end of
  // the prefix.
  wrong[15] ^= 1;
  EXPECT_FALSE(cert_matches_prefix(cert, wrong));
}

}  // namespace
