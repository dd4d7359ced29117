// The real file provider's streams: the same bytes and the same errors as a whole read, and a
// file that shrinks after it was opened fails its upload with the read error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "support/fake_journal_server.h"
#include "support/temp_dir.h"
#include "tarnwick_core_tarn/file_provider.h"
#include "tarnwick_core_tarn_client/transport.h"

namespace tarnwick_core_tarn {
namespace {

namespace client = tarnwick_core_tarn_client;

// Collects the stream until a read returns 0 bytes, which marks the end. A failed read is recorded
// by EXPECT_TRUE, which doesn't stop the function, so the next check also has to leave the loop.
std::string read_all(client::FileStream& stream) {
  std::string out;
  std::string piece(1000, '\0');
  for (;;) {
    auto got = stream.read(piece);
    EXPECT_TRUE(got.has_value());
    if (!got || *got == 0) return out;
    // Only the first *got bytes are new; the rest of the buffer may still hold an earlier piece.
    out.append(piece, 0, *got);
  }
}

TEST(RealFileProviderStream, SameBytesAndErrorsAsRead) {
  tarnwick_test::TempDir dir;
  // 2500 bytes don't fit in the 1000-byte buffer of read_all, so several reads are needed.
  // Multiplying by 13 runs through all 256 byte values, zero included, before repeating.
  std::string content(2500, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13);
  const RealFileProvider files;
  for (const std::string& path : {dir.write("a.bin", content), dir.write("empty", "")}) {
    auto stream = files.open_stream(path);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ((*stream)->size(), files.read(path)->size());
    EXPECT_EQ(read_all(**stream), *files.read(path));
  }
  // A directory, a missing file, and a path that goes through a regular file. The last needs the
  // a.bin written above.
  for (const std::string& path : {dir.path(), dir / "missing", dir / "a.bin/x"}) {
    SCOPED_TRACE(path);
    auto stream = files.open_stream(path);
    ASSERT_FALSE(stream.has_value());
    EXPECT_EQ(stream.error(), files.read(path).error());
  }
  EXPECT_EQ(files.open_stream(dir.path()).error().describe(), "Is a directory (os error 21)");
}

TEST(RealFileProviderStream, AFileThatShrinksFailsItsUpload) {
  tarnwick_test::TempDir dir;
  const std::string path = dir.write("clip.mov", std::string(3u << 20, 'x'));
  const RealFileProvider files;
  auto opened = files.open_stream(path);
  ASSERT_TRUE(opened.has_value());
  // Shared ownership lets the test ask the stream for its failure after the upload has used it.
  std::shared_ptr<client::FileStream> stream = std::move(*opened);
  // This has to follow open_stream: the stream is opened on 3 MiB and then finds only 1 MiB.
  std::filesystem::resize_file(path, 1u << 20);

  tarnwick_test::FakeJournalServer server;
  server.count_bodies();
  server.on("POST", "/app/import/api/save", tarnwick_test::Reply::json(200, {{"path", "p"}}));
  client::LoopbackHttpTransport transport(server.port());
  auto reply = transport.upload(client::ZudevoUpload{
      .path = "/app/import/api/save",
      .files = {client::UploadFile{"file", "clip.mov", "", "application/octet-stream", stream}},
  });
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(stream->failure(), client::IoError::unexpected_end_of_file());
  ASSERT_TRUE(server.wait_for_requests(1));
  const auto request = server.requests().at(0);
  EXPECT_FALSE(request.body_complete);
  // The bytes still in the file arrived, but fewer than the 3 MiB it had when opened.
  EXPECT_GE(request.body_bytes, 1u << 20);
  EXPECT_LT(request.body_bytes, 3u << 20);
}

}  // namespace
}  // namespace tarnwick_core_tarn
