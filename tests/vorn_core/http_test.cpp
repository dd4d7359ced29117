/*
 * Checks the HTTP/1.1 text code: building a request head, and reading response heads and whole
 * responses. Two readers sit side by side. parse_head is lenient and parse_response shows the same
 * tolerance for lengths, while parse_head_strict refuses status codes, lengths and transfer
 * codings that could be read in more than one way. Header names come out in lower case, and the
 * body is then framed by chunked coding, by content-length or by the end of the input. Errors are
 * compared as whole MuxError values, including the text they carry.
 */
#include "vorn_core/http.h"

#include <gtest/gtest.h>

#include "vorn_core/settings.h"
#include "wire_test_bytes.h"

namespace vorn_core::http {
namespace {

using mux::MuxError;
using testing::as_string;
using testing::text;

// Built from the setting, so the expected heads follow the pinned name if it changes; a separate
// test fixes the name itself.
std::string host_line() { return "host: " + std::string(settings::pinned_server_name) + "\r\n"; }

TEST(BuildRequestHead, Default) {
  EXPECT_EQ(as_string(build_request_head("GET", "/x", {}, 0)),
            "GET /x HTTP/1.1\r\n" + host_line() + "accept: application/json\r\ncontent-length: 0\r\n\r\n");
}

// The caller cannot override Host or Content-Length: both are dropped, whatever their case, and
// the real values written. The first Accept replaces the default, keeps its spelling and moves
// ahead of X-One, while the second is dropped. Other values are copied unchanged, so the spaces
// around "spaced" survive.
TEST(BuildRequestHead, CallerHeaders) {
  const Headers headers = {{"Host", "evil"},        {"X-One", "1"},     {"Accept", "text/html"},
                           {"accept", "image/png"}, {"Content-Length", "9"}, {"x-two", " spaced "}};
  EXPECT_EQ(as_string(build_request_head("POST", "/app/a?b=c", headers, 1234)),
            "POST /app/a?b=c HTTP/1.1\r\n" + host_line() +
                "Accept: text/html\r\nX-One: 1\r\nx-two:  spaced \r\ncontent-length: 1234\r\n\r\n");
}

TEST(BuildRequestHead, HostIsThePinnedServerName) {
  EXPECT_EQ(settings::pinned_server_name, "home.vorn.internal");
}

struct StatusCase {
  const char* head;
  std::optional<std::uint16_t> status;
};

// The lenient code is a number that fits 16 bits, with a leading plus allowed: 65535 passes and
// 70000 does not. The reason phrase may be absent. A second space before the code leaves the code
// empty, so that line fails.
TEST(ParseHead, StatusLines) {
  const StatusCase cases[] = {
      {"HTTP/1.1 200 OK", 200},     {"HTTP/1.1 204", 204},        {"HTTP/1.1 +200 OK", 200},
      {"HTTP/1.1 65535 x y z", 65535}, {"HTTP/1.1  200 OK", std::nullopt}, {"HTTP/1.1 70000 OK", std::nullopt},
      {"HTTP/1.1 + OK", std::nullopt}, {"HTTP/1.1 -1 OK", std::nullopt},   {"HTTP/1.1 20x OK", std::nullopt},
      {"HTTP/1.1", std::nullopt},      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    const auto parsed = parse_head(text(c.head));
    if (c.status) {
      ASSERT_TRUE(parsed);
      EXPECT_EQ(parsed->status, *c.status);
    } else {
      // The error carries the refused line, which lets a caller report what was received.
      EXPECT_EQ(parsed.error(), (MuxError{MuxError::BadStatusLine{c.head}}));
    }
  }
}

// The bridge's reading of a home's head: a status code of exactly three digits, and a length that
// is one plain number however often it is written.
TEST(ParseHeadStrict, StatusCodeOfThreeDigits) {
  for (const std::string head : {"HTTP/1.1 200 OK", "HTTP/1.1 204", "HTTP/1.1 599 x y"}) {
    SCOPED_TRACE(head);
    EXPECT_TRUE(parse_head_strict(text(head)));
  }
  // Several of these, such as +200, pass parse_head. Here the digits are counted, so 0200 fails
  // although its value is 200.
  for (const std::string head : {"HTTP/1.1 0200 OK", "HTTP/1.1 00200 OK", "HTTP/1.1 +200 OK", "HTTP/1.1 +20 OK",
                                 "HTTP/1.1 20 OK", "HTTP/1.1 2000 OK", "HTTP/1.1  200 OK", "HTTP/1.1"}) {
    SCOPED_TRACE(head);
    // The added header line shows that the error holds the status line alone.
    EXPECT_EQ(parse_head_strict(text(head + "\r\nx: y")).error(), (MuxError{MuxError::BadStatusLine{head}}));
  }
}

TEST(ParseHeadStrict, ContentLength) {
  struct Case {
    std::string headers;
    // The inner optional is empty when the head declares no length, which is valid.
    std::optional<std::optional<std::uint64_t>> length;  // outer none: BadContentLength
  };
  // A typed empty value is needed: a bare std::nullopt in the table would empty the outer optional
  // and mean an error instead.
  const std::optional<std::uint64_t> none;
  // Repeats are accepted when they agree, within one header or across several, so 3 followed by
  // 3,3 is 3, but 8 with 3 is refused. 18446744073709551615 is the largest 64-bit value and one
  // more overflows. An empty list element, as in "3,", is refused too.
  const Case cases[] = {
      {"", none},
      {"content-length: 0\r\n", 0},
      {"Content-Length:  12 \r\n", 12},
      {"content-length: 18446744073709551615\r\n", 18446744073709551615ull},
      {"content-length: 3, 3\r\n", 3},
      {"content-length: 3\r\ncontent-length: 3,3\r\n", 3},
      {"content-length: 8, 3\r\n", std::nullopt},
      {"content-length: 8\r\ncontent-length: 3\r\n", std::nullopt},
      {"content-length: -1\r\n", std::nullopt},
      {"content-length: +8\r\n", std::nullopt},
      {"content-length: 18446744073709551616\r\n", std::nullopt},
      {"content-length: 12345678901234567890123\r\n", std::nullopt},
      {"content-length: 0x10\r\n", std::nullopt},
      {"content-length: 1 2\r\n", std::nullopt},
      {"content-length: \r\n", std::nullopt},
      {"content-length: 3,\r\n", std::nullopt},
      {"content-length: ,3\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    const auto parsed = parse_head_strict(text("HTTP/1.1 200 OK\r\n" + c.headers));
    if (!c.length) {
      EXPECT_EQ(parsed.error(), (MuxError{MuxError::BadContentLength{}}));
      // There is no head to inspect after a refusal.
      continue;
    }
    ASSERT_TRUE(parsed);
    const auto declared = declared_length(parsed->headers);
    ASSERT_TRUE(declared);
    EXPECT_EQ(*declared, *c.length);
    // Without chunked coding the framed length equals the declared one, including when neither
    // exists.
    EXPECT_EQ(framed_length(parsed->headers), *c.length);
  }
}

TEST(ParseHeadStrict, ChunkedCodingFramesTheBodyWhateverTheLength) {
  const auto parsed = parse_head_strict(text("HTTP/1.1 200 OK\r\ncontent-length: 5\r\nTransfer-Encoding: Chunked"));
  ASSERT_TRUE(parsed);
  // An empty result means that content-length does not delimit this body; the 5 is ignored because
  // chunked coding does.
  EXPECT_EQ(framed_length(parsed->headers), std::nullopt);
  // A length that does not read is refused all the same.
  EXPECT_EQ(parse_head_strict(text("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\ncontent-length: +5")).error(),
            (MuxError{MuxError::BadContentLength{}}));
}

// Chunked is the one coding the bridge undoes, and it applies once and last: a transfer-encoding
// is "chunked" in any case, in one header or in several that agree; any other list is refused.
TEST(ParseHeadStrict, TransferCodingIsChunkedAlone) {
  for (const std::string headers :
       {"transfer-encoding: chunked", "Transfer-Encoding:  CHUNKED ", "transfer-encoding: chunked\r\nTransfer-Encoding: Chunked"}) {
    SCOPED_TRACE(headers);
    EXPECT_TRUE(parse_head_strict(text("HTTP/1.1 200 OK\r\n" + headers)));
  }
  // The gzip pairs appear in both orders, so a reader that looks at only the first or only the
  // last header would fail one of them.
  for (const std::string headers :
       {"transfer-encoding: chunked, chunked", "transfer-encoding: identity, chunked", "transfer-encoding: gzip, chunked",
        "transfer-encoding: chunked, identity", "transfer-encoding: gzip", "transfer-encoding: identity",
        "transfer-encoding: ", "transfer-encoding: chunked;q=1", "transfer-encoding: chunked\r\ntransfer-encoding: gzip",
        "transfer-encoding: gzip\r\ntransfer-encoding: chunked"}) {
    SCOPED_TRACE(headers);
    EXPECT_EQ(parse_head_strict(text("HTTP/1.1 200 OK\r\n" + headers)).error(), (MuxError{MuxError::BadTransferCoding{}}));
  }
}

TEST(ParseHead, BadStatusLineCarriesOnlyTheFirstLine) {
  EXPECT_EQ(parse_head(text("HTTP/1.1 abc\r\nx: y")).error(), (MuxError{MuxError::BadStatusLine{"HTTP/1.1 abc"}}));
}

// Spaces around names and values are trimmed, a line without a colon is skipped, and an empty
// value is kept. The split is at the first colon, so "A: b: c" gives the value "b: c".
TEST(ParseHead, Headers) {
  const auto parsed = parse_head(text("HTTP/1.1 200 OK\r\nX-Test :  a b \r\nno colon here\r\nContent-Type: text/plain\r\n"
                                      "Empty:\r\nA: b: c"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->headers,
            (Headers{{"x-test", "a b"}, {"content-type", "text/plain"}, {"empty", ""}, {"a", "b: c"}}));
}

// Such a byte must fail the whole head. If it were kept inside a value, a later reader that breaks
// lines at a lone CR or LF could see a second header there.
TEST(ParseHead, LineBreaksAndNulInsideAHeaderAreRefused) {
  const std::string start = "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n";
  const struct {
    const char* name;
    // A std::string, because a char pointer would end at the NUL. The explicit length keeps what
    // follows: 23 bytes before it, the NUL, and 22 after make 46.
    std::string line;
  } cases[] = {
      {"lone LF in a value", "content-type: text/html\nset-cookie: injected=1"},
      {"lone CR in a value", "content-type: text/html\rset-cookie: injected=1"},
      {"NUL in a value", std::string("content-type: text/html\0set-cookie: injected=1", 46)},
      {"lone LF in a name", "x\nset-cookie: injected=1"},
      {"NUL in a name", std::string("x\0y: 1", 7)},
      {"trailing CR", "content-type: text/html\r"},
      {"leading LF", "\nset-cookie: injected=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_head(text(start + c.line + "\r\nx: y")).error(), (MuxError{MuxError::BadHeaderLine{}}));
    // The same line inside a complete response must give the same error, so the body is not
    // returned.
    EXPECT_EQ(parse_response(text(start + c.line + "\r\n\r\nok")).error(), (MuxError{MuxError::BadHeaderLine{}}));
  }
  // A line that starts with a space or a tab folds onto the one before: a malformed head, after
  // any header, with or without a colon of its own.
  const std::string folded[] = {" set-cookie: sid=evil; Path=/", "\tlocation: https://evil.example/", " continued",
                                "\t"};
  for (const std::string& line : folded) {
    // The empty string puts the folded line straight after content-length, the last line of start.
    for (const std::string& before : {std::string("x-ignored: a\r\n"), std::string("content-type: text/plain\r\n"),
                                      std::string()}) {
      SCOPED_TRACE(before + line);
      EXPECT_EQ(parse_head(text(start + before + line + "\r\nx: y")).error(), (MuxError{MuxError::BadHeaderLine{}}));
      EXPECT_EQ(parse_response(text(start + before + line + "\r\n\r\nok")).error(), (MuxError{MuxError::BadHeaderLine{}}));
      // Here the line follows the status line, with no header to fold onto, and is still refused.
      EXPECT_EQ(parse_head(text("HTTP/1.1 200 OK\r\n" + line)).error(), (MuxError{MuxError::BadHeaderLine{}}));
    }
  }
  // A line without a colon is skipped whatever it holds; nothing of it is a header.
  const auto skipped = parse_head(text("HTTP/1.1 200 OK\r\njunk\nmore\r\nx: y"));
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->headers, (Headers{{"x", "y"}}));
}

TEST(ParseHead, InvalidUtf8IsReplaced) {
  Bytes head = text("HTTP/1.1 200 OK\r\nX: a");
  head.push_back(std::byte{0xFF});
  const auto parsed = parse_head(head);
  ASSERT_TRUE(parsed);
  // The byte 0xFF becomes U+FFFD, written as three bytes in UTF-8, and the head is still accepted.
  EXPECT_EQ(parsed->headers, (Headers{{"x", "a\xEF\xBF\xBD"}}));
}

// A longer body is cut to the declared length and a shorter one is an error, never a partial
// result.
TEST(ParseResponse, ContentLength) {
  const auto cut = parse_response(text("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->body, text("abc"));
  EXPECT_EQ(parse_response(text("HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nab")).error(),
            (MuxError{MuxError::BodyTruncated{}}));
  // A length that is not a number counts as absent, so the body is the rest of the input;
  // parse_head_strict refuses such a head.
  const auto ignored = parse_response(text("HTTP/1.1 200 OK\r\ncontent-length: x\r\n\r\nabcdef"));
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->body, text("abcdef"));
  // The first header wins and may carry a plus sign, giving two bytes instead of five.
  const auto plus = parse_response(text("HTTP/1.1 200 OK\r\ncontent-length: +2\r\ncontent-length: 5\r\n\r\nabcdef"));
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->body, text("ab"));
  // One above the 64-bit maximum is also treated as no length, not wrapped around to 0.
  const auto overflow = parse_response(text("HTTP/1.1 200 OK\r\ncontent-length: 18446744073709551616\r\n\r\nabc"));
  ASSERT_TRUE(overflow);
  EXPECT_EQ(overflow->body, text("abc"));
}

TEST(ParseResponse, NoLengthTakesTheRest) {
  const auto r = parse_response(text("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n\r\nnope\r\n\r\n"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_FALSE(r->is_success());
  // The head ends at the first blank line, so the later one belongs to the body.
  EXPECT_EQ(r->body, text("nope\r\n\r\n"));
  // Lookup ignores case: the stored name is lower case and the one asked for is not.
  EXPECT_EQ(r->header("Content-Type"), std::optional<std::string_view>("text/plain"));
  EXPECT_EQ(r->header("x-missing"), std::nullopt);
}

// Chunked coding outranks content-length; honouring the 1 would have left a single byte of the
// coded text.
TEST(ParseResponse, Chunked) {
  const auto r = parse_response(text("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\ncontent-length: 1\r\n\r\n"
                                     "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_success());
  EXPECT_EQ(r->body, text("abcde"));
  // The error from the chunked reader is passed on unchanged.
  EXPECT_EQ(parse_response(text("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n3\r\nab")).error(),
            (MuxError{MuxError::Chunked{"truncated chunk"}}));
}

// Only the first transfer-encoding is consulted. It is gzip, so the body is neither unchunked nor
// unpacked and comes back as received, size lines included.
TEST(ParseResponse, FirstTransferEncodingDecides) {
  const auto r = parse_response(text("HTTP/1.1 200 OK\r\ntransfer-encoding: gzip\r\ntransfer-encoding: chunked\r\n\r\n"
                                     "3\r\nabc\r\n0\r\n\r\n"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, text("3\r\nabc\r\n0\r\n\r\n"));
}

// Without the full CRLF CRLF the head is incomplete, even when one byte is missing. With only the
// blank line the head is complete but its status line is empty, so the error changes.
TEST(ParseResponse, HeadErrors) {
  EXPECT_EQ(parse_response(text("")).error(), (MuxError{MuxError::HeadIncomplete{}}));
  EXPECT_EQ(parse_response(text("\r\n\r")).error(), (MuxError{MuxError::HeadIncomplete{}}));
  EXPECT_EQ(parse_response(text("HTTP/1.1 200 OK\r\n")).error(), (MuxError{MuxError::HeadIncomplete{}}));
  EXPECT_EQ(parse_response(text("HTTP/1.1 2000000 OK\r\n\r\n")).error(),
            (MuxError{MuxError::BadStatusLine{"HTTP/1.1 2000000 OK"}}));
  EXPECT_EQ(parse_response(text("\r\n\r\n")).error(), (MuxError{MuxError::BadStatusLine{""}}));
}

TEST(HttpResponse, SuccessRange) {
  for (const auto& [status, ok] : {std::pair{199, false}, {200, true}, {299, true}, {300, false}}) {
    EXPECT_EQ((HttpResponse{.headers = {}, .body = {}, .status = static_cast<std::uint16_t>(status)}.is_success()), ok);
  }
}

// Final means 200 to 599. The 1xx codes are interim and a real response follows them, and values
// outside the HTTP classes do not count even though they fit 16 bits.
TEST(HttpStatus, FinalRange) {
  for (const auto& [status, final] : {std::pair{0, false}, {99, false}, {100, false}, {101, false}, {199, false},
                                      {200, true}, {404, true}, {599, true}, {600, false}, {1000, false},
                                      {65535, false}}) {
    SCOPED_TRACE(status);
    EXPECT_EQ(is_final_status(static_cast<std::uint16_t>(status)), final);
  }
}

}  // namespace
}  // namespace vorn_core::http
