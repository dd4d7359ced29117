/*
 * Feeds wire frames to an assembler for stream 1 and checks both what it hands back and what it
 * keeps. Each feed returns what its batch calls for, such as pongs and frames to write, while the
 * response bytes build up inside. Once the stream has ended, into_response consumes the assembler
 * and gives the parsed response or the error that stopped it.
 */
#include "vorn_core/mux/response_assembler.h"

#include <gtest/gtest.h>

#include "wire_test_bytes.h"

namespace vorn_core::mux {
namespace {

using frame::flag::DATA;
using frame::flag::END;
using frame::flag::PING;
using frame::flag::RESET;
using frame::flag::WINDOW;
using testing::concat;
using testing::filled;
using testing::hex;
using testing::text;
using testing::wire;

// A failed feed marks the test as failed but does not stop it; the empty output returned then
// keeps the caller from reading a value that is not there.
AssemblerOutput feed_ok(ResponseAssembler& a, const Bytes& bytes) {
  auto out = a.feed(bytes);
  EXPECT_TRUE(out) << describe(out.error());
  return out ? std::move(*out) : AssemblerOutput{};
}

TEST(ResponseAssembler, CollectsAndParsesTheResponse) {
  ResponseAssembler a(1);
  // The head is cut in the middle of a header name, so it can be parsed only after both feeds are
  // joined. The stream 3 data in between must not end up in it.
  auto out = feed_ok(a, concat({wire(1, DATA, text("HTTP/1.1 201 Created\r\nContent-")),
                                wire(3, DATA, text("other stream")), wire(0, PING, filled(8, 'p')),
                                wire(1, WINDOW, hex("00 00 10 00"))}));
  EXPECT_EQ(out.pong_replies, (std::vector<Bytes>{frame::encode_pong(std::span<const std::byte, 8>(filled(8, 'p')))}));
  EXPECT_EQ(out.window_increments, (std::vector<std::uint32_t>{4096}));
  EXPECT_FALSE(a.ended());
  out = feed_ok(a, wire(1, DATA | END, text("Length: 2\r\n\r\nok")));
  EXPECT_TRUE(a.ended());
  const auto response = std::move(a).into_response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, text("ok"));
}

TEST(ResponseAssembler, IgnoresOtherControlFrames) {
  ResponseAssembler a(1);
  // Each frame is slightly off: a ping of 7 bytes instead of 8, data on stream 0, a window
  // increment of 3 bytes instead of 4. They are dropped without an error.
  const auto out = feed_ok(a, concat({wire(0, PING, filled(7)), wire(0, DATA, filled(3)), wire(1, WINDOW, filled(3))}));
  EXPECT_TRUE(out.pong_replies.empty());
  EXPECT_TRUE(out.window_increments.empty());
  EXPECT_FALSE(a.ended());
}

TEST(ResponseAssembler, EndWithNothingReceived) {
  ResponseAssembler a(1);
  feed_ok(a, wire(1, END, {}));
  EXPECT_TRUE(a.ended());
  EXPECT_EQ(std::move(a).into_response().error(), (MuxError{MuxError::HeadIncomplete{}}));
}

TEST(ResponseAssembler, ResetDropsTheBatchsGrants) {
  ResponseAssembler a(1);
  // This much data earns a grant on its own, as GrantsCreditAsBytesArrive shows; the reset later
  // in the same batch takes it back.
  const auto out = feed_ok(a, concat({wire(1, DATA, filled(524'288)), wire(1, RESET, hex("05"))}));
  EXPECT_TRUE(out.frames_to_write.empty());
  EXPECT_TRUE(a.ended());
  EXPECT_EQ(std::move(a).into_response().error(), (MuxError{MuxError::StreamReset{}}));
}

// The head is complete here, yet without END the result is Incomplete, not HeadIncomplete.
TEST(ResponseAssembler, NotEndedIsIncomplete) {
  ResponseAssembler a(1);
  feed_ok(a, wire(1, DATA, text("HTTP/1.1 200 OK\r\n\r\n")));
  EXPECT_EQ(std::move(a).into_response().error(), (MuxError{MuxError::Incomplete{}}));
}

TEST(ResponseAssembler, GrantsCreditAsBytesArrive) {
  ResponseAssembler a(1);
  auto out = feed_ok(a, wire(1, DATA, filled(524'288)));
  // Stream 1, a flag byte, a length of 4, then the credit: 0x00080000 is 524,288, the number of
  // bytes just received.
  EXPECT_EQ(out.frames_to_write, (std::vector<Bytes>{hex("00 00 00 01 10 00 00 04 00 08 00 00")}));
  ResponseAssembler b(1);
  // No more data can follow END, so no credit is granted, whether END comes in its own frame or
  // with the data.
  out = feed_ok(b, concat({wire(1, DATA, filled(524'288)), wire(1, END, {})}));
  EXPECT_TRUE(out.frames_to_write.empty());
  ResponseAssembler c(1);
  out = feed_ok(c, wire(1, DATA | END, filled(524'288)));
  EXPECT_TRUE(out.frames_to_write.empty());
}

TEST(ResponseAssembler, OverrunIsAProtocolViolation) {
  ResponseAssembler a(1);
  // Either frame would fit alone; together they make 1,100,000 bytes with no credit granted
  // between them. This feed still returns an output, because the frame that tells the peer has to
  // be written. Later feeds return the error itself.
  const auto out = feed_ok(a, concat({wire(1, DATA, filled(100'000)), wire(1, DATA, filled(1'000'000)),
                                      wire(0, PING, filled(8))}));
  EXPECT_EQ(out.failure, std::optional<MuxError>(MuxError{MuxError::ProtocolViolation{}}));
  EXPECT_EQ(out.frames_to_write, (std::vector<Bytes>{hex("00 00 00 01 08 00 00 01 02")}));
  EXPECT_TRUE(out.pong_replies.empty());  // the rest of the batch is dropped
  EXPECT_TRUE(a.ended());
  EXPECT_EQ(a.feed(wire(1, DATA, filled(1))).error(), (MuxError{MuxError::ProtocolViolation{}}));
  EXPECT_EQ(std::move(a).into_response().error(), (MuxError{MuxError::ProtocolViolation{}}));
}

TEST(ResponseAssembler, ResponseCapIsFourMebibytes) {
  ResponseAssembler a(1);
  const Bytes mib = wire(1, DATA, filled(1'048'576));
  // Exactly 4 * 1,048,576 = 4,194,304 bytes are accepted, and the next single byte is too much.
  feed_ok(a, concat({mib, mib, mib, mib}));
  EXPECT_EQ(a.feed(wire(1, DATA, filled(1))).error(), (MuxError{MuxError::TooLarge{}}));
}

TEST(ResponseAssembler, UndecodableBytes) {
  ResponseAssembler a(1);
  EXPECT_EQ(a.feed(hex("00 00 00 01 80 00 00 00")).error(), (MuxError{MuxError::Framing{frame::ReservedFlag{0x80}}}));
}

}  // namespace
}  // namespace vorn_core::mux
