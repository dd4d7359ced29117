/*
 * Computes SHA-256 digests and picks elements out of DER certificates and public keys without
 * decoding them in full. read_element alone parses tags and lengths; the other functions walk by
 * passing it an element's `content` to step inside or its `end` to reach the next sibling.
 * Positions are offsets into the whole input, so ends at different depths compare directly. The
 * prefix tests hash either the whole certificate or its extracted key element and compare the
 * leading digest bytes.
 */
#include "vorn_core/ca.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>

#include "tarnwick_core_support/big_endian.h"
#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_support/hex.h"

namespace vorn_core::ca {

namespace hex = tarnwick_core_support::hex;

namespace {

// Both constants hold the whole element, tag and length included, because equals compares from an
// element's start.
constexpr std::array<std::uint8_t, 9> kIdEcPublicKey = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
constexpr std::array<std::uint8_t, 10> kPrime256v1 = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};

// One DER element located in the whole input: [start, end) spans tag to end of content.
struct Element {
  std::uint8_t tag;
  std::size_t start;
  // Offset of the first content byte; equal to `end` when the element is empty.
  std::size_t content;
  std::size_t end;
};

// Reads the element at `p`. Every bound is the end of the whole input, never the end of an
// enclosing element: callers check nesting where it matters by comparing ends.
std::optional<Element> read_element(std::span<const std::uint8_t> in, std::size_t p) {
  const std::size_t n = in.size();
  if (p >= n) return std::nullopt;
  const std::uint8_t tag = in[p];
  if ((tag & 0x1F) == 0x1F) return std::nullopt;  // multi-byte tags are not used here
  if (p + 1 >= n) return std::nullopt;
  const std::uint8_t first = in[p + 1];
  std::size_t content = p + 2;
  std::uint64_t length = 0;
  // Below 0x80 the byte is the length itself; 0x81 to 0x84 say how many length bytes follow. The
  // bytes 82 01 0A mean two length bytes and a length of 266.
  if (first < 0x80) {
    length = first;
  } else if (first >= 0x81 && first <= 0x84) {
    const std::size_t k = first - 0x80;
    // The check above ensures p + 2 <= n, so this subtraction cannot wrap.
    if (k > n - content) return std::nullopt;
    length = tarnwick_core_support::big_endian::read(&in[content], k);
    content += k;
  } else {
    return std::nullopt;  // indefinite length, or more length bytes than any input could need
  }
  // Comparing with the remaining space avoids adding a length of up to 2^32 - 1 to an offset,
  // which could wrap where size_t has 32 bits.
  if (length > n - content) return std::nullopt;
  return Element{tag, p, content, content + static_cast<std::size_t>(length)};
}

bool equals(std::span<const std::uint8_t> in, const Element& e, std::span<const std::uint8_t> expected) {
  return std::ranges::equal(in.subspan(e.start, e.end - e.start), expected);
}

// The outermost SEQUENCE, which must span the whole input and hold something.
std::optional<Element> read_outer_sequence(std::span<const std::uint8_t> in) {
  auto outer = read_element(in, 0);
  if (!outer || outer->tag != 0x30 || outer->end != in.size() || outer->content == outer->end) return std::nullopt;
  return outer;
}

bool digest_starts_with(const Digest& digest, std::span<const std::uint8_t> prefix) {
  return std::ranges::equal(std::span(digest).first(prefix.size()), prefix);
}

// An empty prefix would match every digest, and one above 32 bytes would reach past the digest in
// digest_starts_with, so both matchers call this first.
bool prefix_length_ok(std::span<const std::uint8_t> prefix) { return !prefix.empty() && prefix.size() <= 32; }

}  // namespace

Digest sha256(std::span<const std::uint8_t> data) {
  Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    tarnwick_core_support::fatal("SHA-256 digest failed");
  }
  return digest;
}

std::string sha256_hex(std::span<const std::uint8_t> data) { return hex::encode_lower(sha256(data)); }

bool is_ec_p256_spki(std::span<const std::uint8_t> spki_der) {
  const auto outer = read_outer_sequence(spki_der);
  if (!outer) return false;
  const auto algorithm = read_element(spki_der, outer->content);
  if (!algorithm || algorithm->tag != 0x30 || algorithm->content >= spki_der.size()) return false;
  const auto oid = read_element(spki_der, algorithm->content);
  if (!oid || oid->tag != 0x06 || !equals(spki_der, *oid, kIdEcPublicKey)) return false;
  const auto curve = read_element(spki_der, oid->end);
  // Equal ends prove that the curve lies inside the algorithm sequence and is the last thing in
  // it.
  return curve && curve->tag == 0x06 && curve->end == algorithm->end && equals(spki_der, *curve, kPrime256v1);
}

std::optional<std::vector<std::uint8_t>> extract_spki_der(std::span<const std::uint8_t> cert_der) {
  const auto outer = read_outer_sequence(cert_der);
  if (!outer) return std::nullopt;
  const auto tbs = read_element(cert_der, outer->content);
  // An empty element at the very end of the input has its content at size(), where cert_der[p]
  // below would read out of bounds.
  if (!tbs || tbs->tag != 0x30 || tbs->content >= cert_der.size()) return std::nullopt;
  std::size_t p = tbs->content;
  // The version field is optional and carries its own context tag; version 1 certificates leave it
  // out and start with the serial number.
  if (cert_der[p] == 0xA0) {
    const auto version = read_element(cert_der, p);
    if (!version) return std::nullopt;
    p = version->end;
  }
  // serial, signature algorithm, issuer, validity, subject, then the key
  constexpr std::array<std::uint8_t, 6> kTags = {0x02, 0x30, 0x30, 0x30, 0x30, 0x30};
  std::optional<Element> e;
  // Each pass moves `p` to the next sibling, so after the sixth match `e` holds the key element.
  // It is always set there, since a failed read returns at once.
  for (const std::uint8_t tag : kTags) {
    e = read_element(cert_der, p);
    if (!e || e->tag != tag) return std::nullopt;
    p = e->end;
  }
  return std::vector<std::uint8_t>(cert_der.begin() + static_cast<std::ptrdiff_t>(e->start),
                                   cert_der.begin() + static_cast<std::ptrdiff_t>(e->end));
}

// The to-be-signed part keeps its tag and length because a certificate's signature is computed
// over the whole encoded element.
std::optional<TbsAndSignature> extract_tbs_and_signature(std::span<const std::uint8_t> cert_der) {
  const auto outer = read_outer_sequence(cert_der);
  if (!outer) return std::nullopt;
  const auto tbs = read_element(cert_der, outer->content);
  if (!tbs || tbs->tag != 0x30) return std::nullopt;
  const auto algorithm = read_element(cert_der, tbs->end);
  if (!algorithm || algorithm->tag != 0x30) return std::nullopt;
  const auto bits = read_element(cert_der, algorithm->end);
  // The signature must end exactly where the input ends. Its first content byte counts unused bits
  // and must be 0, as signatures are whole bytes; the emptiness test has to precede that read.
  if (!bits || bits->tag != 0x03 || bits->end != cert_der.size() || bits->content == bits->end ||
      cert_der[bits->content] != 0) {
    return std::nullopt;
  }
  const auto at = [&](std::size_t i) { return cert_der.begin() + static_cast<std::ptrdiff_t>(i); };
  return TbsAndSignature{std::vector<std::uint8_t>(at(tbs->start), at(tbs->end)),
                         std::vector<std::uint8_t>(at(bits->content + 1), at(bits->end))};
}

bool cert_matches_prefix(std::span<const std::uint8_t> cert_der, std::span<const std::uint8_t> prefix) {
  if (!prefix_length_ok(prefix)) return false;
  return digest_starts_with(sha256(cert_der), prefix);
}

// A key prefix still matches after a certificate is reissued for the same key, whereas a
// certificate prefix does not.
bool spki_matches_prefix(std::span<const std::uint8_t> cert_der, std::span<const std::uint8_t> prefix) {
  if (!prefix_length_ok(prefix)) return false;
  const auto spki = extract_spki_der(cert_der);
  return spki && digest_starts_with(sha256(*spki), prefix);
}

}  // namespace vorn_core::ca
