/*
 * Feeds server-sent-event text to an SseDecoder in chosen pieces and checks which JSON objects
 * come out. Bytes go in through push_chunk, the decoder joins them into lines and data lines into
 * events, and pop_event hands back the oldest finished object, or nothing. Most inputs sit in one
 * table that is run through a fresh decoder per row, so no half-read line leaks between rows. The
 * remaining tests cover what a table of final results can't show: when an event becomes available,
 * queue order, member order and the size bound.
 */
#include <gtest/gtest.h>

#include "tarnwick_core_tarn_client/sse.h"

namespace tarnwick_core_tarn_client {
namespace {

// Empties the queue, since pop_event returns an empty optional once no finished event is left.
// Text still waiting for its line end or blank line is therefore not in the result.
std::vector<std::string> drain(SseDecoder& decoder) {
  std::vector<std::string> events;
  while (auto event = decoder.pop_event()) events.push_back(event->dump());
  return events;
}

struct SseCase {
  std::string name;
  // Each string is one push_chunk call, so its borders stand for the borders between network
  // reads. An empty string is a read of no bytes.
  std::vector<std::string> chunks;
  std::vector<std::string> expected;  // compact JSON of each queued event
};

// In "CRLF split between reads" the first CR ends the line {"a": and the LF that opens the second
// chunk belongs to it. The third chunk's LF likewise completes the CR after 1}, its own CR is the
// blank line that ends the event, and the last LF adds nothing. Were an LF counted alone, a blank
// line would cut the object in two and both halves would be dropped as invalid JSON.
const SseCase kCases[] = {
    {"one member", {"data: {\"a\": 1}\n\n"}, {R"({"a":1})"}},
    {"CRLF line ends", {"data: {\"a\": 1}\r\n\r\n"}, {R"({"a":1})"}},
    {"lone CR dispatches", {"data: {\"a\": 1}\n\r\n"}, {R"({"a":1})"}},
    {"object over two data lines", {"data: {\"a\":\ndata: 2}\n\n"}, {R"({"a":2})"}},
    {"no space after colon", {"data:{\"a\":1}\n\n"}, {R"({"a":1})"}},
    {"two spaces keep one", {"data:  {\"a\":1}\n\n"}, {R"({"a":1})"}},
    {"array dropped", {"data: [1,2]\n\n"}, {}},
    {"number dropped", {"data: 3\n\n"}, {}},
    {"invalid JSON dropped", {"data: {nope\n\n", "data: {\"ok\":1}\n\n"}, {R"({"ok":1})"}},
    {"comment and event name ignored",
     {": keepalive\nevent: progress\nid: 7\nretry: 10\ndata\ndata: {\"a\":1}\n\n"}, {R"({"a":1})"}},
    {"comment between data lines", {"data: {\"a\":\n: note\ndata: 1}\n\n"}, {R"({"a":1})"}},
    {"split mid line", {"data: {\"a\"", ": 1}\n", "\n"}, {R"({"a":1})"}},
    {"two events in one chunk", {"data: {\"n\":1}\n\ndata: {\"n\":2}\n\n"}, {R"({"n":1})", R"({"n":2})"}},
    {"no blank line at the end", {"data: {\"a\":1}\n"}, {}},
    {"unterminated line never delivered", {"data: {\"a\":1}"}, {}},
    {"blank lines without data do nothing", {"\n\n\r\n"}, {}},
    // Every line end of the format: CRLF, LF and a lone CR, mixed, and CRLF split between reads
    // (one line end, so no blank line comes between the two data lines).
    {"CR line ends", {"data: {\"a\": 1}\r\r"}, {R"({"a":1})"}},
    {"a lone CR ends a line", {"data: {\"a\":1}\r\rdata: x\n\n"}, {R"({"a":1})"}},
    {"mixed line ends", {"data: {\"a\":\rdata: 1}\r\n\n", "data: {\"b\":\ndata: 2}\r\r\n"}, {R"({"a":1})", R"({"b":2})"}},
    {"CRLF split between reads", {"data: {\"a\":\r", "\ndata: 1}\r", "\n\r", "\n"}, {R"({"a":1})"}},
    {"CRLF split by an empty read", {"data: {\"a\":\r", "", "\ndata: 1}\r\n\r\n"}, {R"({"a":1})"}},
    {"CR ending a read, then a line", {"data: {\"a\":\r", "data: 1}\r", "\r"}, {R"({"a":1})"}},
    {"byte by byte CR", {"d", "a", "t", "a", ":", "{", "}", "\r", "\r"}, {"{}"}},
    {"character split between chunks", {"data: {\"s\": \"caf\xC3", "\xA9\"}\n\n"}, {"{\"s\":\"caf\xC3\xA9\"}"}},
    {"four-byte character in single bytes",
     {"data: {\"s\": \"", "\xF0", "\x9F", "\x98", "\x80", "\"}\n", "\n"}, {"{\"s\":\"\xF0\x9F\x98\x80\"}"}},
    {"invalid byte becomes replacement", {"data: {\"s\": \"\xFF\"}\n\n"}, {"{\"s\":\"\xEF\xBF\xBD\"}"}},
    {"byte by byte CRLF", {"d", "a", "t", "a", ":", "{", "}", "\r", "\n", "\r", "\n"}, {"{}"}},
};

TEST(SseDecoder, Cases) {
  for (const SseCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SseDecoder decoder;
    for (const std::string& chunk : c.chunks) decoder.push_chunk(chunk);
    // Comparing whole lists also catches surplus events, so a row with an empty list proves that
    // its input was dropped or is still held.
    EXPECT_EQ(drain(decoder), c.expected);
  }
}

TEST(SseDecoder, EventQueuedOnlyOnceItsLineAndBlankLineArrive) {
  SseDecoder decoder;
  decoder.push_chunk("data: {\"a\"");
  EXPECT_FALSE(decoder.pop_event());
  // This newline ends the data line but not the event; only the empty line pushed next does.
  decoder.push_chunk(": 1}\n");
  EXPECT_FALSE(decoder.pop_event());
  decoder.push_chunk("\n");
  const auto event = decoder.pop_event();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->dump(), R"({"a":1})");
  EXPECT_FALSE(decoder.pop_event());
}

TEST(SseDecoder, PopReturnsOldestFirstThenNothing) {
  SseDecoder decoder;
  decoder.push_chunk("data: {\"n\":1}\n\ndata: {\"n\":2}\n\n");
  decoder.push_chunk("data: {\"n\":3}\n\n");
  EXPECT_EQ(decoder.pop_event()->at("n"), 1);
  EXPECT_EQ(decoder.pop_event()->at("n"), 2);
  EXPECT_EQ(decoder.pop_event()->at("n"), 3);
  EXPECT_FALSE(decoder.pop_event());
}

// Member order must be that of the stream. A JSON type that sorts its keys would print "a" first
// and fail here.
TEST(SseDecoder, ObjectKeepsMemberOrder) {
  SseDecoder decoder;
  decoder.push_chunk("data: {\"z\": 1, \"a\": 2}\n\n");
  EXPECT_EQ(decoder.pop_event()->dump(), R"({"z":1,"a":2})");
}

TEST(SseDecoder, LongLineInSmallPieces) {
  const std::string text(300'000, 'q');
  const std::string stream = "data: {\"t\": \"" + text + "\"}\n\n";
  SseDecoder decoder;
  // The stream has 300017 bytes, so this makes 37 pushes, the last of 5105 bytes, because substr
  // stops at the end of the text.
  for (std::size_t at = 0; at < stream.size(); at += 8192) decoder.push_chunk(std::string_view(stream).substr(at, 8192));
  const auto event = decoder.pop_event();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->at("t"), text);
}

// An event past the bound, whether one line that never ends or many lines, is dropped whole (it
// would read as an object) and the stream goes on with the next event.
TEST(SseDecoder, EventPastTheBoundIsDroppedAndTheNextOneRead) {
  const struct {
    std::string_view name, head;
    char filler;
    std::string_view line_start, line_end, tail;
  } cases[] = {
      {"one endless line", R"(data: {"dropped": ")", 'q', "", "", "\"}\n\n"},
      {"many data lines", "data: {\"dropped\":\n", ' ', "data: ", "\r\n", "data: true}\n\n"},
      {"many data lines ending in CR", "data: {\"dropped\":\r", ' ', "data: ", "\r", "data: true}\r\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string piece(8192, c.filler);
    SseDecoder decoder;
    decoder.push_chunk("data: {\"n\": 1}\n\n");
    decoder.push_chunk(c.head);
    // Only filler bytes are counted, and the <= adds a piece when the count equals the bound, so
    // the filler alone is larger than kMaxEventBytes.
    for (std::size_t held = 0; held <= SseDecoder::kMaxEventBytes; held += piece.size()) {
      decoder.push_chunk(c.line_start);
      decoder.push_chunk(piece);
      decoder.push_chunk(c.line_end);
    }
    // The tail closes the object, so an event that wrongly survived would show up as a third
    // result between the two numbered ones.
    decoder.push_chunk(c.tail);
    decoder.push_chunk("data: {\"n\": 2}\n\n");
    EXPECT_EQ(decoder.pop_event()->dump(), R"({"n":1})");
    EXPECT_EQ(decoder.pop_event()->dump(), R"({"n":2})");
    EXPECT_FALSE(decoder.pop_event());
  }
}

}  // namespace
}  // namespace tarnwick_core_tarn_client
