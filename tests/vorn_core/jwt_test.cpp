/*
 * Feeds hand-built tokens to the claims decoder and compares the result with the expected iat and
 * exp, or with no result. Header and signature are filler, since the decoder accepts even empty
 * ones. The table varies segment count and JSON content; the other two tests work on the base64url
 * text of a payload that is otherwise accepted.
 */
#include "vorn_core/jwt.h"

#include <gtest/gtest.h>

#include "test_keys.h"

namespace {

using namespace vorn_core::jwt;
using vorn_core_test::base64url_encode;

std::string token(std::string_view payload_json) { return "eyJhbGciOiJFUzI1NiJ9." + base64url_encode(payload_json) + ".c2ln"; }

struct ClaimsCase {
  const char* name;
  std::string token;
  std::optional<RawClaims> expected;
};

TEST(DecodeUnverifiedClaims, Table) {
  const std::string plain = base64url_encode(R"({"iat":1,"exp":2})");
  ASSERT_EQ(plain.size() % 4, 3u);  // so a padded form exists
  // Numbers out of range are refused, not clamped: 9223372036854775808 is INT64_MAX + 1 and would
  // still fit an unsigned 64-bit reader, while 18446744073709551616 is 2^64 and fits neither.
  // Values in range are not judged against each other, so exp 50 with iat 100 passes.
  const ClaimsCase cases[] = {
      {"plain", token(R"({"iat":1,"exp":2})"), RawClaims{1, 2}},
      {"empty header and signature", "." + plain + ".", RawClaims{1, 2}},
      {"white space around the object", token(" \n{\"exp\":2,\"iat\":1}\t "), RawClaims{1, 2}},
      {"other members ignored", token(R"({"iat":1,"exp":2,"sub":{"a":[1,2.5,null]},"x":-1.5e300})"), RawClaims{1, 2}},
      {"negative iat", token(R"({"iat":-5,"exp":2})"), RawClaims{-5, 2}},
      {"past expiry", token(R"({"iat":100,"exp":50})"), RawClaims{100, 50}},
      {"i64 bounds", token(R"({"iat":-9223372036854775808,"exp":9223372036854775807})"),
       RawClaims{INT64_MIN, INT64_MAX}},
      {"exp past i64", token(R"({"iat":1,"exp":9223372036854775808})"), std::nullopt},
      {"iat below i64", token(R"({"iat":-9223372036854775809,"exp":2})"), std::nullopt},
      {"exp past u64", token(R"({"iat":1,"exp":18446744073709551616})"), std::nullopt},
      {"four segments", token(R"({"iat":1,"exp":2})") + ".", std::nullopt},
      {"two segments", "a." + plain, std::nullopt},
      {"one segment", plain, std::nullopt},
      {"padded payload", "a." + plain + "=.b", std::nullopt},
      {"white space in payload", "a. " + plain + ".b", std::nullopt},
      {"exp as fraction", token(R"({"iat":1,"exp":1.5})"), std::nullopt},
      {"exp with exponent", token(R"({"iat":1,"exp":1e3})"), std::nullopt},
      {"exp as string", token(R"({"iat":1,"exp":"2"})"), std::nullopt},
      {"exp null", token(R"({"iat":1,"exp":null})"), std::nullopt},
      {"exp missing", token(R"({"iat":1})"), std::nullopt},
      {"iat named twice", token(R"({"iat":1,"exp":2,"iat":1})"), std::nullopt},
      {"not an object", token(R"([1,2])"), std::nullopt},
      {"trailing value", token(R"({"iat":1,"exp":2} {})"), std::nullopt},
      {"not JSON", token("iat=1"), std::nullopt},
      {"empty", "", std::nullopt},
      {"empty payload", "a..b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_unverified_claims(c.token), c.expected);
  }
}

TEST(DecodeUnverifiedClaims, StandardAlphabetCharactersAreRefused) {
  // The payload's url-safe characters swapped for '+' and '/' give no result.
  const std::string payload = base64url_encode(R"({"iat":1,"exp":2,"p":"???~~~"})");
  ASSERT_NE(payload.find_first_of("-_"), std::string::npos);
  ASSERT_TRUE(decode_unverified_claims("a." + payload + ".b"));
  std::string standard = payload;
  for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
  EXPECT_FALSE(decode_unverified_claims("a." + standard + ".b"));
}

TEST(DecodeUnverifiedClaims, NonZeroUnusedBitsAndLoneLastCharacter) {
  const std::string plain = base64url_encode(R"({"iat":1,"exp":2})");
  std::string odd_bits = plain;
  // 17 bytes leave two over after five groups of three, so the last of the 23 characters holds
  // four data bits and two unused ones. It is '0' (value 52, binary 110100), and '1' is 53.
  odd_bits.back() = static_cast<char>(odd_bits.back() + 1);  // sets an unused low bit
  EXPECT_FALSE(decode_unverified_claims("a." + odd_bits + ".b"));
  // 18 bytes fill exactly 24 characters, so the added A stands alone in its group and its six bits
  // cannot make a byte.
  EXPECT_FALSE(decode_unverified_claims("a." + base64url_encode(R"({"iat":1,"exp":20})") + "A.b"));
}

}  // namespace
