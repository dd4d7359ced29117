/*
 * Checks that splitting into lines with a length limit gives the same result from a file and from
 * memory. Each table case goes through LineReader and through next_line, and both results are
 * turned into text by `shown` and compared with one expected list. Lines over the limit are
 * reported and passed over, yet still take a number.
 */
#include "tarnwick_core_support/bounded_lines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarnwick_core_support::bounded_file {
namespace {

using tarnwick_test::TempDir;

// A line as text, "<too long>" for one passed over, with its number.
std::string shown(const Line& line) {
  return std::to_string(line.number) + ":" + (line.too_long ? std::string("<too long>") : std::string(line.text));
}

// Collects lines until next gives an empty optional at the end of the file. An error also ends the
// loop, after failing the test, so a broken read cannot spin forever.
std::vector<std::string> file_lines(const std::string& path, std::size_t max_line_bytes) {
  auto reader = LineReader::open(path, max_line_bytes);
  EXPECT_TRUE(reader.has_value());
  std::vector<std::string> lines;
  while (true) {
    auto line = reader->next();
    EXPECT_TRUE(line.has_value());
    if (!line || !*line) break;
    lines.push_back(shown(**line));
  }
  return lines;
}

std::vector<std::string> memory_lines(std::string_view bytes, std::size_t max_line_bytes) {
  std::vector<std::string> lines;
  // next_line keeps its place in these two variables, so they start at zero and must live across
  // the calls.
  std::size_t offset = 0;
  std::size_t number = 0;
  while (auto line = next_line(bytes, offset, number, max_line_bytes)) lines.push_back(shown(*line));
  return lines;
}

struct LinesCase {
  const char* name;
  std::string content;
  std::size_t max_line_bytes;
  std::vector<std::string> lines;
};

TEST(BoundedLines, FileAndMemoryGiveTheSameLines) {
  const std::string megabyte(1024 * 1024, 'm');
  // The limit leaves out the line ending, but a kept "\r" stays in the text. With limit 10, ten
  // digits and "\r\n" pass, while ten digits and a final "\r" count as 11. The megabyte cases put
  // line ends and overlong lines across several reads.
  const LinesCase cases[] = {
      {"empty", "", 10, {}},
      {"ends with a newline", "a\nbb\n", 10, {"1:a", "2:bb"}},
      {"last line without one", "a\r\n\nccc", 10, {"1:a\r", "2:", "3:ccc"}},
      {"exactly the bound", "0123456789\n", 10, {"1:0123456789"}},
      {"one byte over, in the middle", "a\n0123456789x\nb\n", 10, {"1:a", "2:<too long>", "3:b"}},
      // The "\r" of a "\r\n" ending is not counted: the same line is kept with either ending.
      {"exactly the bound, CRLF", "0123456789\r\nb\r\n", 10, {"1:0123456789\r", "2:b\r"}},
      {"one byte over, CRLF", "0123456789x\r\nb\n", 10, {"1:<too long>", "2:b"}},
      {"a last \"\\r\" without \"\\n\" is text", "0123456789\r", 10, {"1:<too long>"}},
      {"the bound across reads, CRLF", "x\n" + megabyte + "\r\ny\n", megabyte.size(), {"1:x", "2:" + megabyte + "\r", "3:y"}},
      {"over at the end, unterminated", "a\n0123456789x", 10, {"1:a", "2:<too long>"}},
      {"lines across reads", "x\n" + megabyte + "\ny\n", megabyte.size(), {"1:x", "2:" + megabyte, "3:y"}},
      {"long line across reads", "x\n" + megabyte + megabyte + megabyte + "\ny", megabyte.size(),
       {"1:x", "2:<too long>", "3:y"}},
  };
  TempDir dir;
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("lines.txt", c.content);
    // Keeps failure output readable. A line over 40 bytes is compared by its first 20 bytes and
    // its length only, so "2:" and a megabyte of text ends in 1048578.
    auto shorten = [](std::vector<std::string> lines) {
      for (std::string& line : lines) {
        if (line.size() > 40) line = line.substr(0, 20) + "…(" + std::to_string(line.size()) + ")";
      }
      return lines;
    };
    EXPECT_EQ(shorten(file_lines(path, c.max_line_bytes)), shorten(c.lines));
    EXPECT_EQ(shorten(memory_lines(c.content, c.max_line_bytes)), shorten(c.lines));
  }
}

TEST(BoundedLines, OnlyRegularFilesAreRead) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO has no writer, so open must refuse it without waiting for one.
  auto opened = LineReader::open(fifo, 10);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(describe(opened.error()), "not a regular file");
  auto missing = LineReader::open(dir / "none", 10);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().missing());
}

}  // namespace
}  // namespace tarnwick_core_support::bounded_file
