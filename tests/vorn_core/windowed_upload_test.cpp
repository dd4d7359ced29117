/*
 * Checks how WindowedUpload turns a request head and a body of declared length into frames, and
 * how RecvWindow hands credit back. feed_body puts body bytes into a stage of at most 262,144
 * bytes, and poll_send takes from the head first, then the stage, until it answers with no frame.
 * Head and body payloads spend one send credit that starts at 1,048,576 bytes and grows through
 * grant_window, while the closing END frame carries nothing and needs none. On the receiving side
 * debit has to come before consume, which gives a grant once half the window is pending.
 */
#include "vorn_core/mux/windowed_upload.h"

#include <gtest/gtest.h>

#include "vorn_core/mux/recv_window.h"
#include "wire_test_bytes.h"

namespace vorn_core::mux {
namespace {

using testing::concat;
using testing::filled;
using testing::hex;
using testing::text;
using testing::wire;

// Every frame poll_send gives until it gives nothing.
std::vector<Bytes> drain(WindowedUpload& u) {
  std::vector<Bytes> out;
  while (true) {
    auto next = u.poll_send();
    EXPECT_TRUE(next);
    // A failed poll ends the loop as well as an empty one, so an error shows up as one failed
    // expectation and not as an endless run.
    if (!next || !*next) return out;
    out.push_back(std::move(**next));
  }
}

// (flags, payload size) of each encoded frame.
std::vector<std::pair<int, std::size_t>> shape(const std::vector<Bytes>& frames) {
  std::vector<std::pair<int, std::size_t>> out;
  for (const auto& f : frames) out.emplace_back(std::to_integer<int>(f[4]), f.size() - frame::kHeaderSize);
  return out;
}

TEST(WindowedUpload, NoBody) {
  WindowedUpload u(1, text("GET / HTTP/1.1\r\n\r\n"), 0);
  EXPECT_EQ(u.body_capacity(), 0u);
  EXPECT_TRUE(u.feed_body({}));
  EXPECT_EQ(u.feed_body(text("x")).error(), UploadBodyError::DeclaredLengthExceeded);
  EXPECT_EQ(drain(u), (std::vector<Bytes>{wire(1, 0x03, text("GET / HTTP/1.1\r\n\r\n")), hex("00 00 00 01 04 00 00 00")}));
  EXPECT_TRUE(u.ended());
  EXPECT_EQ(drain(u), std::vector<Bytes>{});
}

TEST(WindowedUpload, SmallBodyFramesInOrder) {
  WindowedUpload u(3, text("POST"), 5);
  EXPECT_EQ(drain(u), (std::vector<Bytes>{wire(3, 0x03, text("POST"))}));  // body still expected
  ASSERT_TRUE(u.feed_body(text("hel")));
  ASSERT_TRUE(u.feed_body(text("lo")));
  EXPECT_EQ(drain(u), (std::vector<Bytes>{wire(3, 0x02, text("hello")), hex("00 00 00 03 04 00 00 00")}));
  EXPECT_EQ(u.send_credit(), kInitialWindow - 9);
}

TEST(WindowedUpload, FeedErrors) {
  WindowedUpload u(1, text("h"), 300'000);
  // Exceeding both the declared remainder and the free stage reports the declared length.
  EXPECT_EQ(u.feed_body(filled(300'001)).error(), UploadBodyError::DeclaredLengthExceeded);
  // 262,145 bytes are within the declared 300,000 but one more than the stage holds, so here the
  // stage is the limit reported.
  EXPECT_EQ(u.feed_body(filled(262'145)).error(), UploadBodyError::StageCapacityExceeded);
  EXPECT_EQ(u.body_capacity(), 262'144u);  // failed feeds changed nothing
  EXPECT_EQ(describe(UploadBodyError::DeclaredLengthExceeded), "request body exceeds its declared length");
  EXPECT_EQ(describe(UploadBodyError::StageCapacityExceeded), "request body exceeds the available upload stage capacity");
}

TEST(WindowedUpload, StageCapacity) {
  WindowedUpload u(1, text("h"), 1'000'000);
  EXPECT_EQ(u.body_capacity(), 262'144u);
  ASSERT_TRUE(u.feed_body(filled(262'144)));
  EXPECT_EQ(u.body_capacity(), 0u);
  drain(u);
  EXPECT_EQ(u.body_capacity(), 262'144u);
}

TEST(WindowedUpload, LongHeadIsSplitAndNeverSharesAFrameWithBody) {
  WindowedUpload u(1, filled(100'000, 'h'), 10);
  ASSERT_TRUE(u.feed_body(filled(10, 'b')));
  // 100,000 head bytes fill one frame of 65,536 and leave 34,464; only the first frame opens the
  // stream (0x03). The 10 body bytes would fit behind them but get a frame of their own.
  EXPECT_EQ(shape(drain(u)), (std::vector<std::pair<int, std::size_t>>{{0x03, 65'536}, {0x02, 34'464}, {0x02, 10}, {0x04, 0}}));
}

TEST(WindowedUpload, CreditStallAndGrant) {
  // The 48,576 head bytes leave credit for exactly 1,000,000 body bytes, though 2,000,000 are
  // declared.
  WindowedUpload u(1, filled(48'576, 'h'), 2'000'000);
  std::vector<Bytes> frames;
  // Feed and send until the whole initial credit is spent.
  while (true) {
    if (u.body_capacity() > 0) {
      ASSERT_TRUE(u.feed_body(filled(static_cast<std::size_t>(u.body_capacity()), 'b')));
    }
    auto sent = drain(u);
    if (sent.empty()) break;
    frames.insert(frames.end(), sent.begin(), sent.end());
  }
  std::size_t payload = 0;
  for (const auto& f : frames) payload += f.size() - frame::kHeaderSize;
  EXPECT_EQ(payload, 1'048'576u);
  EXPECT_EQ(u.send_credit(), 0u);
  EXPECT_LT(u.body_capacity(), 262'144u);  // body bytes are staged
  EXPECT_TRUE(drain(u).empty());  // bytes staged, no credit

  ASSERT_TRUE(u.grant_window(65'536));
  const auto more = drain(u);
  EXPECT_EQ(shape(more), (std::vector<std::pair<int, std::size_t>>{{0x02, 65'536}}));
}

TEST(WindowedUpload, EndNeedsNoCredit) {
  WindowedUpload u(9, filled(1'048'576, 'h'), 0);
  const auto frames = drain(u);
  // 1,048,576 bytes make 16 full frames of 65,536 and use up the credit; the 17th is the END.
  EXPECT_EQ(frames.size(), 17u);
  EXPECT_EQ(frames.back(), hex("00 00 00 09 04 00 00 00"));
  EXPECT_EQ(u.send_credit(), 0u);
}

TEST(WindowedUpload, EndOnlyAfterTheLastBodyByte) {
  WindowedUpload u(1, text("h"), 4);
  ASSERT_TRUE(u.feed_body(text("ab")));
  EXPECT_EQ(shape(drain(u)), (std::vector<std::pair<int, std::size_t>>{{0x03, 1}, {0x02, 2}}));
  ASSERT_TRUE(u.feed_body(text("cd")));
  EXPECT_EQ(shape(drain(u)), (std::vector<std::pair<int, std::size_t>>{{0x02, 2}, {0x04, 0}}));
  EXPECT_TRUE(drain(u).empty());
}

TEST(WindowedUpload, RingWrapsKeepingOrder) {
  WindowedUpload u(1, text("h"), 600'000);
  drain(u);
  Bytes sent;
  std::size_t fed = 0;
  char next = 0;
  while (fed < 600'000) {
    // body_capacity also falls with the declared remainder, so the last chunk is cut short and fed
    // lands on 600,000 exactly. Three chunks already pass the 262,144 bytes of the stage.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(u.body_capacity(), 100'003));
    Bytes chunk(n);
    for (auto& b : chunk) b = static_cast<std::byte>(next++);
    ASSERT_TRUE(u.feed_body(chunk));
    fed += n;
    // Send only part of the stage so the next feed wraps around the ring.
    for (int i = 0; i < 2; ++i) {
      auto f = u.poll_send();
      ASSERT_TRUE(f);
      if (!*f) break;
      sent.insert(sent.end(), (*f)->begin() + frame::kHeaderSize, (*f)->end());
    }
  }
  ASSERT_TRUE(u.grant_window(1'000'000));
  for (const auto& f : drain(u)) sent.insert(sent.end(), f.begin() + frame::kHeaderSize, f.end());
  ASSERT_EQ(sent.size(), 600'000u);
  char expect = 0;
  for (const auto b : sent) ASSERT_EQ(b, static_cast<std::byte>(expect++));
}

TEST(WindowedUpload, GrantRefusedAtTwoToTheThirtyOne) {
  WindowedUpload u(1, text("h"), 0);
  const std::uint64_t start = u.send_credit();
  EXPECT_FALSE(u.grant_window(static_cast<std::uint32_t>(kSendCreditCeiling - start)));
  EXPECT_EQ(u.send_credit(), start);
  EXPECT_TRUE(u.grant_window(static_cast<std::uint32_t>(kSendCreditCeiling - start - 1)));
  EXPECT_EQ(u.send_credit(), kSendCreditCeiling - 1);
  // In 32 bits this sum would wrap to two below the ceiling and look acceptable, so the refusal
  // depends on a wider sum.
  EXPECT_FALSE(u.grant_window(0xFFFF'FFFF));
  EXPECT_FALSE(u.grant_window(1));
  EXPECT_TRUE(u.grant_window(0));
}

TEST(RecvWindow, GrantsOnceHalfIsConsumed) {
  RecvWindow w;
  ASSERT_TRUE(w.debit(1'048'576));
  EXPECT_FALSE(w.debit(1));
  // 524,287 is one byte short of half the window and stays pending; the next byte makes 524,288,
  // which is granted whole and clears pending.
  EXPECT_EQ(w.consume(524'287), std::nullopt);
  EXPECT_EQ(w.consume(1), std::optional<std::uint32_t>(524'288));
  EXPECT_EQ(w.available(), 524'288u);
  EXPECT_EQ(w.consume(524'288), std::optional<std::uint32_t>(524'288));
  EXPECT_EQ(w.available(), 1'048'576u);
  EXPECT_EQ(w.pending(), 0u);
}

TEST(RecvWindow, RestoresFullCreditWhenAllConsumed) {
  RecvWindow w;
  ASSERT_TRUE(w.debit(524'288));
  EXPECT_EQ(w.consume(524'287), std::nullopt);
  EXPECT_EQ(w.consume(1), std::optional<std::uint32_t>(524'288));
  EXPECT_EQ(w.available(), 1'048'576u);
}

TEST(RecvWindowDeathTest, ConsumingMoreThanDebitedStops) {
  RecvWindow w;
  ASSERT_TRUE(w.debit(10));
  // Consuming beyond the debited bytes ends the process, so GoogleTest runs the call in a child
  // process and matches what it prints.
  EXPECT_DEATH(w.consume(11), "cannot consume more bytes than were debited");
}

}  // namespace
}  // namespace vorn_core::mux
