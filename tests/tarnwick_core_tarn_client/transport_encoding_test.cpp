/*
 * Pins the exact bytes the transport produces for URLs, query strings, multipart bodies and
 * time-out messages, with no server involved. Query parameters are flattened to ordered pairs,
 * encoded, and joined to base and path; multipart bodies are built from fields first and then
 * files around a boundary. The boundary comes from a clock-based generator whose value is checked
 * against the current time. The last test shows that a path not starting with a slash ends the
 * process instead of returning an error, both in URL building and in the transport's three calls.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/transport.h"

namespace tarnwick_core_tarn_client {
namespace {

struct UrlCase {
  std::string base;
  std::string path;
  std::vector<QueryParam> query;
  std::string expected;
};

// The rows fix the joining rules: trailing slashes of the base are dropped, and a path that
// already has a question mark is continued with an ampersand. Spaces become plus signs, so a
// literal plus must become %2B. Letters, digits and ~-._ stay as they are, and other bytes are
// escaped one at a time, so "\xC3\xA9" gives %C3%A9. An empty value keeps its key, but an empty
// list adds nothing, not even the question mark.
const UrlCase kUrls[] = {
    {"http://localhost:5015", "/api/x", {}, "http://localhost:5015/api/x"},
    {"http://localhost:5015//", "/api/x", {}, "http://localhost:5015/api/x"},
    {"http://localhost:5015", "/api/x?a=1", {QueryParam::single("q", "two words")},
     "http://localhost:5015/api/x?a=1&q=two+words"},
    {"http://h", "/p", {QueryParam::single("v", "\xC3\xA9")}, "http://h/p?v=%C3%A9"},
    {"http://h", "/p", {QueryParam::single("v", "a/b")}, "http://h/p?v=a%2Fb"},
    {"http://h", "/p", {QueryParam::single("v", "~-._")}, "http://h/p?v=~-._"},
    {"http://h", "/p", {QueryParam::single("v", "")}, "http://h/p?v="},
    {"http://h", "/p", {QueryParam::single("k y", "a&b=c+d%")}, "http://h/p?k+y=a%26b%3Dc%2Bd%25"},
    {"http://h", "/p", {QueryParam::list("tag", {"x", "y"}), QueryParam::single("n", "1")},
     "http://h/p?tag=x&tag=y&n=1"},
    {"http://h", "/p", {QueryParam::list("tag", {})}, "http://h/p"},
    {"http://h", "/p", {QueryParam::list("tag", {}), QueryParam::single("n", "1")}, "http://h/p?n=1"},
    {"http://h", "/p", {QueryParam::single("ctl", "\x01\x7F")}, "http://h/p?ctl=%01%7F"},
};

TEST(BuildUrl, Cases) {
  for (const auto& c : kUrls) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(build_url(c.base, c.path, c.query), c.expected);
  }
}

// A list expands in place, so b yields two pairs between its neighbours, and the empty c leaves no
// trace in the pairs or the text.
TEST(EncodeQuery, OrderedPairsFlattenLists) {
  const std::vector<QueryParam> query = {QueryParam::single("a", "1"), QueryParam::list("b", {"2", "3"}),
                                         QueryParam::list("c", {})};
  const std::vector<std::pair<std::string, std::string>> expected = {{"a", "1"}, {"b", "2"}, {"b", "3"}};
  EXPECT_EQ(ordered_query_pairs(query), expected);
  EXPECT_EQ(encode_query(query), "a=1&b=2&b=3");
  EXPECT_EQ(encode_query({}), "");
}

// Field values are written raw: the title's own line break is followed by the one that ends the
// part, hence two in a row. A file without a content type gets no Content-Type line.
TEST(BuildMultipartBody, FieldsFilesAndClosingLine) {
  const std::vector<std::pair<std::string, std::string>> fields = {{"title", "Day \"one\"\r\n"}};
  // The explicit length 8 keeps the zero byte inside the data; a plain literal would stop after
  // "hi".
  const std::vector<UploadFile> files = {
      {"media", "a.txt", std::string("hi\0there", 8), std::string("text/plain")},
      {"raw", "b.bin", "\x01\x02", std::nullopt},
  };
  // Put together from three pieces because the middle one holds a zero byte, at which one long
  // literal would be cut short.
  const std::string expected = std::string(
                                   "--B\r\n"
                                   "Content-Disposition: form-data; name=\"title\"\r\n"
                                   "\r\n"
                                   "Day \"one\"\r\n\r\n"
                                   "--B\r\n"
                                   "Content-Disposition: form-data; name=\"media\"; filename=\"a.txt\"\r\n"
                                   "Content-Type: text/plain\r\n"
                                   "\r\n") +
                               std::string("hi\0there", 8) +
                               "\r\n"
                               "--B\r\n"
                               "Content-Disposition: form-data; name=\"raw\"; filename=\"b.bin\"\r\n"
                               "\r\n"
                               "\x01\x02\r\n"
                               "--B--\r\n";
  EXPECT_EQ(build_multipart_body(fields, files, "B"), expected);
}

TEST(BuildMultipartBody, EscapesNamesOnly) {
  const std::vector<UploadFile> files = {{"f\\\"x", "line\nbreak\r.txt", "d", std::nullopt}};
  const std::string body = build_multipart_body({{"a\"b\\c", "v\"\\"}}, files, "B");
  EXPECT_NE(body.find("name=\"a\\\"b\\\\c\"\r\n\r\nv\"\\\r\n"), std::string::npos) << body;
  EXPECT_NE(body.find("name=\"f\\\\\\\"x\"; filename=\"line%0Abreak%0D.txt\"\r\n\r\nd\r\n"), std::string::npos)
      << body;
}

TEST(BuildMultipartBody, NothingButTheClosingLine) { EXPECT_EQ(build_multipart_body({}, {}, "xyz"), "--xyz--\r\n"); }

TEST(SystemBoundaryGenerator, PrefixAndLowerHexNanoseconds) {
  SystemBoundaryGenerator generator;
  const std::string boundary = generator.boundary();
  ASSERT_TRUE(boundary.starts_with("tarnwick-native-")) << boundary;
  // The prefix is 16 characters long; what follows is the number alone.
  const std::string digits = boundary.substr(16);
  ASSERT_FALSE(digits.empty());
  // Together with the check above, this rules out zero padding.
  EXPECT_NE(digits.front(), '0');
  EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << boundary;
  // Read after the boundary was made, so the boundary's value can be at most this one. The lower
  // bound leaves a minute for a slow machine.
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const auto value = std::stoull(digits, nullptr, 16);
  EXPECT_LE(value, static_cast<unsigned long long>(now));
  EXPECT_GT(value, static_cast<unsigned long long>(now) - 60'000'000'000ULL);
}

// The message names the method, the path and the limits of the class; a limit the class does not
// have reads "none".
TEST(TimeoutText, NamesTheClassLimits) {
  EXPECT_EQ(timeout_text(ZudevoMethod::Get, "/api/x", TimeoutClass::Standard),
            "GET /api/x exceeded local zudevo timeout (connect=2s, read=20s, total=30s)");
  EXPECT_EQ(timeout_text(ZudevoMethod::Post, "/up", TimeoutClass::Upload),
            "POST /up exceeded local zudevo timeout (connect=2s, read=120s, total=180s)");
  EXPECT_EQ(timeout_text(ZudevoMethod::Post, "/api/chat", TimeoutClass::Chat),
            "POST /api/chat exceeded local zudevo timeout (connect=10s, read=10s, total=none)");
  EXPECT_EQ(timeout_text(ZudevoMethod::Get, "/sse/events", TimeoutClass::Stream),
            "GET /sse/events exceeded local zudevo timeout (connect=10s, read=none, total=none)");
  // The limits were checked above, so the prefix is enough here: 9 characters for "DELETE /d", 6
  // for "PUT /d".
  EXPECT_EQ(timeout_text(ZudevoMethod::Delete, "/d", TimeoutClass::Standard).substr(0, 9), "DELETE /d");
  EXPECT_EQ(timeout_text(ZudevoMethod::Put, "/d", TimeoutClass::Standard).substr(0, 6), "PUT /d");
}

TEST(PathRuleDeathTest, EmptyOrRelativePathIsFatal) {
  // This style runs each death check in a freshly started process, so threads in the parent cannot
  // disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(build_url("http://h", "", {}), "zudevo path must start with '/'");
  EXPECT_DEATH(build_url("http://h", "api/x", {}), "zudevo path must start with '/'");
  // Nothing has to listen on this port: the path check is expected to end the process in all three
  // calls.
  LoopbackHttpTransport transport(1);
  EXPECT_DEATH(transport.request(ZudevoRequest{.path = "x"}), "zudevo path must start with '/'");
  EXPECT_DEATH(transport.upload(ZudevoUpload{.path = ""}), "zudevo path must start with '/'");
  EXPECT_DEATH(transport.open_sse(ZudevoStreamRequest{.path = "sse"}), "zudevo path must start with '/'");
}

}  // namespace
}  // namespace tarnwick_core_tarn_client
