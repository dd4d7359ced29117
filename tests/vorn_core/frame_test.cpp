/*
 * Pins the frame wire format in both directions, and the filter that removes queued window frames.
 * A frame is an eight-byte header, made of a big-endian stream id, one flags byte and a 24-bit
 * length, followed by the payload. Encoding tests compare exact bytes. Decoder tests feed bytes
 * and then call drain, which returns the complete frames and leaves an unfinished tail in buffered
 * for the next feed.
 */
#include "vorn_core/frame.h"

#include <gtest/gtest.h>

#include "wire_test_bytes.h"

namespace vorn_core::frame {
namespace {

using testing::concat;
using testing::hex;
using testing::text;
using testing::wire;

// The name only labels a failure through SCOPED_TRACE; the comparison is on the bytes.
struct LayoutCase {
  const char* name;
  Frame frame;
  Bytes expected;
};

// The u24 row uses length 0x010203 so that the three length bytes differ and a swapped order
// shows. The stream id 0x01020304 does the same for the first four bytes.
TEST(FrameEncode, Layouts) {
  const LayoutCase cases[] = {
      {"window", Frame::window(5, 65'536), hex("00 00 00 05 10 00 00 04 00 01 00 00")},
      {"reset", Frame::reset(3, 2), hex("00 00 00 03 08 00 00 01 02")},
      {"ping", Frame::control_ping({std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0},
                                    std::byte{0}, std::byte{1}}),
       hex("00 00 00 00 20 00 00 08 00 00 00 00 00 00 00 01")},
      {"open data", Frame{.payload = text("GET"), .stream_id = 0x01020304, .flags = flag::OPEN | flag::DATA},
       hex("01 02 03 04 03 00 00 03 47 45 54")},
      {"empty end", Frame{.payload = {}, .stream_id = 7, .flags = flag::END}, hex("00 00 00 07 04 00 00 00")},
      {"u24 length", Frame{.payload = Bytes(0x010203), .stream_id = 1, .flags = flag::DATA},
       concat({hex("00 00 00 01 02 01 02 03"), Bytes(0x010203)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.frame.encode(), c.expected);
  }
}

TEST(FrameEncode, PongAnswersPingWithItsBytes) {
  const PingPayload p{std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{1}};
  EXPECT_EQ(encode_pong(p), hex("00 00 00 00 40 00 00 08 00 00 00 00 00 00 00 01"));
  // The free encoders must match Frame::encode byte for byte, since both forms produce frames for
  // the same wire.
  EXPECT_EQ(encode_reset(3, 2), *Frame::reset(3, 2).encode());
  EXPECT_EQ(encode_window(5, 65'536), *Frame::window(5, 65'536).encode());
}

TEST(FrameEncode, LargestPayload) {
  const Frame f{.payload = Bytes(kMaxPayload), .stream_id = 1, .flags = flag::DATA};
  const auto encoded = f.encode();
  ASSERT_TRUE(encoded);
  // Eight header bytes plus the largest 24-bit length: 8 + 16,777,215.
  EXPECT_EQ(encoded->size(), 16'777'223u);
}

TEST(FrameEncode, Errors) {
  EXPECT_EQ(Frame({.payload = Bytes(16'777'216), .stream_id = 1, .flags = flag::DATA}).encode().error(),
            FrameError(PayloadTooLarge{16'777'216}));
  // The length test comes first.
  EXPECT_EQ(Frame({.payload = Bytes(16'777'216), .stream_id = 1, .flags = 0x82}).encode().error(),
            FrameError(PayloadTooLarge{16'777'216}));
  // With an acceptable length the flags are checked, and the error carries the flags byte.
  EXPECT_EQ(Frame({.payload = {}, .stream_id = 1, .flags = 0x80}).encode().error(), FrameError(ReservedFlag{0x80}));
}

TEST(FrameDecoder, SevenBytesWaitForMore) {
  FrameDecoder d;
  // One byte short of a header: the length field is incomplete, so nothing can be decoded, and
  // that is not an error.
  d.feed(hex("00 00 00 01 02 00 00"));
  const auto frames = d.drain();
  ASSERT_TRUE(frames);
  EXPECT_TRUE(frames->empty());
  EXPECT_EQ(d.buffered().size(), 7u);
}

TEST(FrameDecoder, ReservedBitFailsBeforePayloadArrives) {
  FrameDecoder d;
  // The header announces 0x001000, or 4096, payload bytes that are never fed. The flags must be
  // judged on the header alone, or the decoder would buffer a payload for a frame it is going to
  // refuse.
  d.feed(hex("00 00 00 01 80 00 10 00"));
  EXPECT_EQ(d.drain().error(), FrameError(ReservedFlag{0x80}));
}

TEST(FrameDecoder, EmptyPayloadThenNextFrame) {
  FrameDecoder d;
  d.feed(concat({wire(1, flag::END, {}), wire(3, flag::DATA, text("xy"))}));
  const auto frames = d.drain();
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 2u);
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ((*frames)[0], (Frame{.payload = {}, .stream_id = 1, .flags = flag::END}));
  EXPECT_EQ((*frames)[1], (Frame{.payload = text("xy"), .stream_id = 3, .flags = flag::DATA}));
  EXPECT_TRUE(d.buffered().empty());
}

TEST(FrameDecoder, TwoFramesAndAHalfKeepTheHalf) {
  const Bytes third = wire(5, flag::DATA, text("abcdef"));
  // Seven bytes end inside the header, so the cut tests resuming before the length is known.
  const Bytes half(third.begin(), third.begin() + 7);
  FrameDecoder d;
  d.feed(concat({wire(1, flag::DATA, text("a")), wire(3, flag::DATA, text("b")), half}));
  auto frames = d.drain();
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->size(), 2u);
  EXPECT_EQ(Bytes(d.buffered().begin(), d.buffered().end()), half);
  // Only the remainder is fed; the decoder has to join it to the seven bytes it kept.
  d.feed(Bytes(third.begin() + 7, third.end()));
  frames = d.drain();
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 1u);
  EXPECT_EQ((*frames)[0].payload, text("abcdef"));
  EXPECT_TRUE(d.buffered().empty());
}

TEST(FrameDecoder, BadFrameDropsEarlierFramesAndStaysFirst) {
  const Bytes bad = wire(3, 0x02, text("zz"));
  Bytes bad_reserved = bad;
  // Index 4 is the flags byte, just after the stream id. 0x82 is DATA with the reserved bit, and
  // the error reports the whole byte, not just the offending bit.
  bad_reserved[4] = std::byte{0x82};
  FrameDecoder d;
  d.feed(concat({wire(1, flag::DATA, text("good")), bad_reserved}));
  EXPECT_EQ(d.drain().error(), FrameError(ReservedFlag{0x82}));
  // The good frame has been consumed although drain returned only the error, and the bad one stays
  // at the front. Later input therefore cannot get past it, and the next drain fails the same way.
  EXPECT_EQ(Bytes(d.buffered().begin(), d.buffered().end()), bad_reserved);
  d.feed(wire(5, flag::DATA, text("more")));
  EXPECT_EQ(d.drain().error(), FrameError(ReservedFlag{0x82}));
}

TEST(FrameDecoder, ManySmallFramesInOneRead) {
  Bytes read;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    // Using i as both id and increment lets the last frame prove that neither order nor content
    // slipped.
    const Bytes f = *Frame::window(i, i).encode();
    read.insert(read.end(), f.begin(), f.end());
  }
  FrameDecoder d;
  d.feed(read);
  const auto frames = d.drain();
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 5000u);
  EXPECT_EQ((*frames)[4999], Frame::window(4999, 4999));
}

TEST(PurgeWindowFrames, RemovesOnlyThatStreamsWindows) {
  std::vector<Bytes> frames = {encode_window(5, 1), wire(5, flag::DATA, text("d")), encode_window(7, 1),
                               encode_window(5, 2)};
  // Frames are edited in place and the survivors keep their order. Both windows of stream 5 go,
  // while its data and the window of stream 7 stay.
  purge_window_frames(frames, 5);
  EXPECT_EQ(frames, (std::vector<Bytes>{wire(5, flag::DATA, text("d")), encode_window(7, 1)}));
}

TEST(PurgeWindowFrames, ShortAndOtherFlagFramesStay) {
  // The first entry has the bytes of id 5 but ends before a flags byte, so it cannot be classed as
  // a window and is kept. The last one is removed: the WINDOW bit decides, even with DATA set
  // beside it and no payload.
  std::vector<Bytes> frames = {hex("00 00 00 05"), encode_reset(5, 1), wire(5, flag::WINDOW | flag::DATA, {})};
  purge_window_frames(frames, 5);
  EXPECT_EQ(frames, (std::vector<Bytes>{hex("00 00 00 05"), encode_reset(5, 1)}));
}

}  // namespace
}  // namespace vorn_core::frame
