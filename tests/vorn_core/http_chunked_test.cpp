/*
 * Tests two ways of undoing HTTP chunked coding: dechunk for a body held whole, and ChunkedDecoder
 * for one that arrives in pushes. Both report failures as MuxError::Chunked with an exact message.
 * The decoder keeps its position between pushes and returns the data that became ready, so callers
 * append each result until is_done is true. They end differently: dechunk accepts a body at the
 * zero size line, while the decoder also waits for the blank line after the trailers.
 */
#include "vorn_core/http_chunked.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "vorn_core/settings.h"
#include "wire_test_bytes.h"

namespace vorn_core::http {
namespace {

using mux::MuxError;
using testing::concat;
using testing::filled;
using testing::text;

struct DechunkCase {
  const char* body;
  std::variant<const char*, MuxError> expected;  // the data, or the error
};

// Sizes are hexadecimal, so A means ten bytes. 10000000000000000 is 2^64 and no longer fits 64
// bits, which makes it a bad size, whereas 1000000 reads well as 16777216 and is refused for being
// one above the limit.
TEST(Dechunk, Table) {
  const auto error = [](const char* m) { return MuxError{MuxError::Chunked{m}}; };
  const DechunkCase cases[] = {
      {"3;name=value\r\nabc\r\n0\r\n\r\n", "abc"},
      {"3\r\nabc\r\n4\r\ndefg\r\n0\r\n", "abcdefg"},
      {"A\r\n0123456789\r\n0\r\ntrailer: x\r\n\r\nanything", "0123456789"},
      {" +a \r\n0123456789\r\n0\r\n", "0123456789"},
      {"0\r\n", ""},
      {"", error("missing terminal chunk")},
      {"3\r\nabc\r\n", error("missing terminal chunk")},
      {"3", error("missing size line")},
      {"3\n", error("missing size line")},
      {"5\r\nabc", error("truncated chunk")},
      {"3\r\nabcXY0\r\n", error("missing chunk terminator")},
      {"3\r\nabc\r", error("missing chunk terminator")},
      {"zz\r\n", error("bad chunk size zz")},
      {"\r\n", error("bad chunk size ")},
      {"+\r\n", error("bad chunk size +")},
      {"-1\r\n", error("bad chunk size -1")},
      {"10000000000000000\r\n", error("bad chunk size 10000000000000000")},
      {"1000000\r\n", error("chunk size 16777216 exceeds max 16777215")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto got = dechunk(text(c.body));
    if (const auto* data = std::get_if<const char*>(&c.expected)) {
      // The assertion must come before the dereference below, and it prints the error when
      // decoding failed.
      ASSERT_TRUE(got) << describe(got.error());
      EXPECT_EQ(*got, text(*data));
    } else {
      EXPECT_EQ(got.error(), std::get<MuxError>(c.expected));
    }
  }
}

TEST(ChunkedDecoder, ReleasesAChunkOnlyWhenWhole) {
  ChunkedDecoder d;
  // Two of three bytes are in, yet an empty result is returned: a small chunk is held until its
  // closing CRLF has been read.
  EXPECT_EQ(d.push(text("3\r\nab")), Bytes{});
  EXPECT_EQ(d.push(text("c\r\n")), text("abc"));
  // Chunks completed by the same push come back joined.
  EXPECT_EQ(d.push(text("2\r\nde\r\n1\r\nf\r\n")), text("def"));
  EXPECT_FALSE(d.is_done());
  EXPECT_EQ(d.push(text("0\r\n\r\n")), Bytes{});
  EXPECT_TRUE(d.is_done());
  // Input after the end is ignored and is not an error, even when it looks like another chunk.
  EXPECT_EQ(d.push(text("5\r\nhello\r\n")), Bytes{});
}

TEST(ChunkedDecoder, ByteAtATime) {
  const std::string body = "4;x\r\nwiki\r\n5\r\npedia\r\n0\r\nt: v\r\n\r\n";
  ChunkedDecoder d;
  Bytes data;
  for (const char c : body) {
    // One byte per push puts a break at every position, including between CR and LF and inside the
    // extension and the trailer.
    const auto got = d.push(text(std::string_view(&c, 1)));
    ASSERT_TRUE(got);
    data.insert(data.end(), got->begin(), got->end());
  }
  EXPECT_EQ(data, text("wikipedia"));
  EXPECT_TRUE(d.is_done());
}

TEST(ChunkedDecoder, TrailersEndAtTheBlankLine) {
  ChunkedDecoder d;
  EXPECT_EQ(d.push(text("0\r\nx: 1\r\n")), Bytes{});
  EXPECT_FALSE(d.is_done());
  EXPECT_EQ(d.push(text("\r\n")), Bytes{});
  EXPECT_TRUE(d.is_done());
}

TEST(ChunkedDecoder, StaysFailed) {
  ChunkedDecoder d;
  // The three data bytes were complete, but the bad terminator makes the push return an error
  // instead of them.
  EXPECT_EQ(d.push(text("3\r\nabcXY")).error(), (MuxError{MuxError::Chunked{"missing chunk terminator"}}));
  // A failure is final; later pushes get this fixed message, not the first cause.
  EXPECT_EQ(d.push(text("\r\n0\r\n\r\n")).error(), (MuxError{MuxError::Chunked{"decoder previously failed"}}));
  ChunkedDecoder bad_size;
  EXPECT_EQ(bad_size.push(text("1000000\r\n")).error(),
            (MuxError{MuxError::Chunked{"chunk size 16777216 exceeds max 16777215"}}));
  EXPECT_EQ(bad_size.push(text("0\r\n")).error(), (MuxError{MuxError::Chunked{"decoder previously failed"}}));
}

TEST(ChunkedDecoder, LargeChunkIsReleasedInPieces) {
  constexpr std::size_t kPiece = settings::chunk_partial_release_bytes;
  // The releases below add up to this: kPiece, then kPiece + 7, then kPiece - 2.
  const std::size_t size = 3 * kPiece + 5;
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", size);
  ChunkedDecoder d;
  // Less than a piece buffered: nothing yet.
  EXPECT_EQ(d.push(concat({text(size_line), filled(kPiece - 1)})), Bytes{});
  // One more byte reaches the threshold: everything buffered goes out.
  EXPECT_EQ(d.push(filled(1))->size(), kPiece);
  // Past the threshold the whole buffer goes out, not a multiple of kPiece, so the seven extra
  // bytes are included.
  EXPECT_EQ(d.push(filled(kPiece + 7))->size(), kPiece + 7);
  // The rest of the chunk is released whole, with the next small chunk.
  EXPECT_EQ(d.push(concat({filled(kPiece - 2), text("\r\n2\r\nzz\r\n")}))->size(), kPiece - 2 + 2);
  EXPECT_EQ(d.push(text("0\r\n\r\n")), Bytes{});
  EXPECT_TRUE(d.is_done());
}

}  // namespace
}  // namespace vorn_core::http
