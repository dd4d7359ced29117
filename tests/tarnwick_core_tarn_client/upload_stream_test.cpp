// Streamed uploads: the transport sends a streamed file with the same head and body bytes as
// the whole body in memory, in bounded pieces, and a stream that fails leaves the body
// incomplete and its error with the stream.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "support/fake_journal_server.h"
#include "tarnwick_core_tarn_client/transport.h"

namespace tarnwick_core_tarn_client {
namespace {

// A fixed boundary lets a test build the expected body itself and compare it with the sent one
// byte for byte.
class FixedBoundary final : public BoundaryGenerator {
 public:
  std::string boundary() override { return "b0undary"; }
};

// Bytes made on the fly: `size` announced, `deliver` actually there, then `end` (0 for a
// shrunk file, or an error). Records the largest piece it was asked for.
class PatternStream final : public FileStream {
 public:
  // The two counts are independent: the base class learns only `size`, so `deliver` below it plays
  // a shrunk file and above it a grown one.
  PatternStream(std::uint64_t size, std::uint64_t deliver, std::optional<IoError> end = std::nullopt)
      : FileStream(size), deliver_(deliver), end_(std::move(end)) {}

  // The multiplier alone would repeat every 256 bytes; the i / 1000 term shifts the pattern so
  // that misplaced blocks show. Bytes 0 and 1024 would both be 0, but 1024 * 7 + 1 = 7169 gives 1.
  static char byte_at(std::uint64_t i) { return static_cast<char>((i * 7 + i / 1000) & 0xFF); }
  static std::string bytes(std::uint64_t n) {
    std::string out(n, '\0');
    for (std::uint64_t i = 0; i < n; ++i) out[i] = byte_at(i);
    return out;
  }
  std::size_t largest_ask() const { return largest_ask_; }

 protected:
  // Hands out at most what is left of `deliver_`, so `offset_` lands on it exactly and the
  // equality test catches the end. From then on each call gives the same answer, the error or 0.
  std::expected<std::size_t, IoError> read_some(std::span<char> buffer) override {
    // Recorded before the end check, so an ask that gets no bytes counts too.
    largest_ask_ = std::max(largest_ask_, buffer.size());
    if (offset_ == deliver_) {
      if (end_) return std::unexpected(*end_);
      return 0;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), deliver_ - offset_));
    for (std::size_t i = 0; i < n; ++i) buffer[i] = byte_at(offset_ + i);
    offset_ += n;
    return n;
  }

 private:
  std::uint64_t deliver_;
  std::optional<IoError> end_;
  std::uint64_t offset_ = 0;
  std::size_t largest_ask_ = 0;
};

// Both fields are sent ahead of the files, so the first file is part 2 of a parsed body.
const std::vector<std::pair<std::string, std::string>> kFields = {{"client_item_id", "0123"}, {"facet", "w"}};

ZudevoUpload upload_of(std::vector<UploadFile> files) {
  return ZudevoUpload{.path = "/app/import/api/save", .fields = kFields, .files = std::move(files)};
}

class UploadStreamTest : public ::testing::Test {
 protected:
  // Must stay declared before `transport`, whose initializer reads the server's port.
  tarnwick_test::FakeJournalServer server;
  LoopbackHttpTransport transport{server.port(), TransportLimits::standard(), std::make_shared<FixedBoundary>()};
};

TEST_F(UploadStreamTest, StreamedBodyEqualsTheBodyInMemory) {
  server.on("POST", "/app/import/api/save", tarnwick_test::Reply::json(200, {{"ok", true}}));
  // Three full pieces and a 5-byte tail, so the last piece is a short one.
  const std::uint64_t size = 3 * kUploadPieceBytes + 5;
  auto stream = std::make_shared<PatternStream>(size, size);
  // The content holds the delimiter itself, which is why the bodies are compared as raw bytes and
  // not as parsed parts.
  const std::string small = "small\r\n--b0undary";
  // Mixes a file in memory, a streamed one and an empty stream. The middle file sets both contents
  // and a stream; the expected body below has the stream's bytes, so "ignored" must not be sent.
  auto reply = transport.upload(upload_of({
      UploadFile{"a", "a.bin", small, std::nullopt},
      UploadFile{"file", "big \"x\".mov", "ignored", "application/octet-stream", stream},
      UploadFile{"c", "", "", "text/plain", std::make_shared<MemoryFileStream>("")},
  }));
  ASSERT_TRUE(reply.has_value()) << reply.error().describe();
  EXPECT_EQ(reply->status, 200);
  // Equality checks both sides: no ask was larger than a piece, and at least one was a full piece.
  EXPECT_EQ(stream->largest_ask(), kUploadPieceBytes);
  EXPECT_FALSE(stream->failure());

  const std::string expected = build_multipart_body(
      kFields,
      {UploadFile{"a", "a.bin", small, std::nullopt},
       UploadFile{"file", "big \"x\".mov", PatternStream::bytes(size), "application/octet-stream"},
       UploadFile{"c", "", "", "text/plain"}},
      "b0undary");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The streams announce their sizes, so the length is known before the body is read and no
  // chunked encoding is needed.
  EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(expected.size()));
  EXPECT_EQ(requests[0].header("Content-Type"), "multipart/form-data; boundary=b0undary");
  EXPECT_FALSE(requests[0].has_header("Transfer-Encoding"));
  EXPECT_EQ(requests[0].body_sha256, tarnwick_test::sha256_hex(expected));
  EXPECT_TRUE(requests[0].body == expected);  // no 3 MiB diff on failure
}

TEST_F(UploadStreamTest, AGrowingFileIsCutAtItsOpenedSize) {
  server.on("POST", "/app/import/api/save", tarnwick_test::Reply::json(200, {{"ok", true}}));
  // Announces 10 bytes with 1000 there to read: bytes 0 to 9 are sent and the rest must not
  // follow.
  auto stream = std::make_shared<PatternStream>(10, 1000);
  ASSERT_TRUE(transport.upload(upload_of({UploadFile{"file", "f", "", std::nullopt, stream}})).has_value());
  EXPECT_EQ(server.requests().at(0).parts.at(2).data, PatternStream::bytes(10));
}

// A file that shrinks or fails while it is sent: the connection closes before the announced
// body is complete, the caller gets a Transport error and the stream keeps the read error.
TEST_F(UploadStreamTest, AFailingStreamLeavesTheBodyIncomplete) {
  // `end` is what the stream answers once its bytes run out; `failure` is what it must report
  // afterwards.
  struct Case {
    std::optional<IoError> end;
    IoError failure;
  };
  // Without an error the stream returns 0 short of its size, which counts as an unexpected end of
  // file; a real read error is kept unchanged.
  const Case cases[] = {
      {std::nullopt, IoError::unexpected_end_of_file()},
      {IoError{EIO}, IoError{EIO}},
  };
  // In this mode the server reports the number of body bytes and leaves `body` empty, as the last
  // check in the loop expects.
  server.count_bodies();
  server.on("POST", "/app/import/api/save", tarnwick_test::Reply::json(200, {{"ok", true}}));
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure.describe());
    const std::uint64_t size = 4 * kUploadPieceBytes;
    // One piece and 3 bytes arrive out of four pieces, so the failure comes in mid-body, after the
    // length was announced.
    auto stream = std::make_shared<PatternStream>(size, kUploadPieceBytes + 3, c.end);
    auto reply = transport.upload(upload_of({UploadFile{"file", "f", "", std::nullopt, stream}}));
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().is<ZudevoError::Transport>()) << reply.error().describe();
    EXPECT_EQ(stream->failure(), c.failure);
    // Both cases share one server, so the wait is for 1 request and then 2; after it, back() is
    // this case's request.
    ASSERT_TRUE(server.wait_for_requests(++seen));
    const auto request = server.requests().back();
    EXPECT_FALSE(request.body_complete);
    // A missing header becomes 0, and no unsigned count is below 0, so the check fails then too.
    EXPECT_LT(request.body_bytes, std::stoull(request.header("Content-Length").value_or("0")));
    EXPECT_TRUE(request.body.empty());
  }
}

TEST(FileStream, ReadsNoFurtherThanItsSizeAndKeepsItsFailure) {
  MemoryFileStream memory("abcdef");
  std::string buffer(4, '\0');
  EXPECT_EQ(memory.size(), 6u);
  // Six bytes through a 4-byte buffer come as 4, 2 and then 0; a 0 at the full size is a normal
  // end, not a failure.
  EXPECT_EQ(memory.read(buffer), 4u);
  EXPECT_EQ(memory.read(buffer), 2u);
  EXPECT_EQ(memory.read(buffer), 0u);
  EXPECT_EQ(memory.remaining(), 0u);

  // Announces 8 bytes and has 3. The short first read is no error; the next one finds nothing with
  // 5 still due and fails, and the failure repeats on later reads.
  PatternStream shrunk(8, 3);
  EXPECT_EQ(shrunk.read(buffer), 3u);
  EXPECT_EQ(shrunk.read(buffer), std::unexpected(IoError::unexpected_end_of_file()));
  EXPECT_EQ(shrunk.read(buffer), std::unexpected(IoError::unexpected_end_of_file()));
  EXPECT_EQ(shrunk.failure()->describe(), "unexpected end of file");
  EXPECT_EQ(IoError{ENOENT}.describe(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tarnwick_core_tarn_client
