/*
 * Feeds framed bytes to a CarrierDemux and checks what each feed hands back: stream events, frames
 * to write, ping replies, window grants and violations. The demuxer keeps state between feeds, so
 * a stream has to be opened before its frames arrive, and partial frames, partial heads and
 * unreturned credit carry over to the next call. A bad frame on stream 0 or an undecodable one
 * ends the whole carrier, while other faults close one stream and leave the rest running. Body
 * bytes go back to the peer as credit through consume(); head bytes are credited by feed() itself.
 */
#include "vorn_core/mux/carrier_demux.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tarnwick_core_support/big_endian.h"
#include "wire_test_bytes.h"

namespace vorn_core::mux {
namespace {

using frame::FrameViolation;
using frame::flag::DATA;
using frame::flag::END;
using frame::flag::PING;
using frame::flag::PONG;
using frame::flag::RESET;
using frame::flag::WINDOW;
using testing::concat;
using testing::filled;
using testing::hex;
using testing::text;
using testing::wire;

using Event = std::pair<std::uint32_t, StreamEvent>;

// Credit is 0 because the bytes of a head are never left for the consumer to return.
Event head(std::uint32_t id, std::uint16_t status, http::Headers headers = {}) {
  return {id, StreamEvent{.kind = StreamEvent::Head{status, std::move(headers)}, .credit = 0}};
}
// Credit is given apart from the data because it counts payload bytes, not body bytes: chunk
// framing and discarded excess raise it above data.size().
Event body(std::uint32_t id, std::string_view data, std::uint64_t credit) {
  return {id, StreamEvent{.kind = StreamEvent::Body{text(data)}, .credit = credit}};
}
Event closed(std::uint32_t id, CloseReason reason) {
  return {id, StreamEvent{.kind = StreamEvent::Closed{reason}, .credit = 0}};
}

// With neither a length nor chunked coding, a body under this head runs until the peer's END, so
// END at any point after the head finishes the response.
constexpr std::string_view kHead = "HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\n\r\n";
constexpr std::string_view kChunkedHead = "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n";

// The message after << is evaluated only when the expectation fails, so error() is not called on a
// good result. After a failure the caller gets an empty output and the test carries on.
DemuxOutput feed_ok(CarrierDemux& d, const Bytes& bytes) {
  auto out = d.feed(bytes);
  EXPECT_TRUE(out) << describe(out.error());
  return out ? std::move(*out) : DemuxOutput{};
}

TEST(CarrierDemux, AnswersPingsAndCollectsPongs) {
  CarrierDemux d;
  const Bytes eight = hex("00 00 00 00 00 00 00 01");
  const auto out = feed_ok(d, concat({wire(0, PING, eight), wire(0, PONG, hex("01 02 03 04 05 06 07 08"))}));
  // On the wire a frame is a four-byte stream id, a flag byte and a three-byte length, big-endian,
  // then the payload. This reply is stream 0, flag 0x40, length 8 and the ping's own eight bytes.
  EXPECT_EQ(out.pong_replies, (std::vector<Bytes>{hex("00 00 00 00 40 00 00 08 00 00 00 00 00 00 00 01")}));
  ASSERT_EQ(out.pongs.size(), 1u);
  EXPECT_EQ(Bytes(out.pongs[0].begin(), out.pongs[0].end()), hex("01 02 03 04 05 06 07 08"));
}

// A violation records payload length, stream id and the raw flag byte, in that order. A ping of
// eight bytes that also carries END is {8, 0, 0x24}, from 0x20 | 0x04.
struct ControlCase {
  const char* name;
  Bytes frame;
  FrameViolation violation;
};

TEST(CarrierDemux, ControlStreamViolationKillsTheCarrier) {
  const ControlCase cases[] = {
      {"short ping", wire(0, PING, filled(7)), {7, 0, 0x20}},
      {"long pong", wire(0, PONG, filled(9)), {9, 0, 0x40}},
      {"ping with end", wire(0, PING | END, filled(8)), {8, 0, 0x24}},
      {"data", wire(0, DATA, filled(3)), {3, 0, 0x02}},
      {"window", wire(0, WINDOW, filled(4)), {4, 0, 0x10}},
      {"no flags", wire(0, 0, {}), {0, 0, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CarrierDemux d;
    d.open_stream(1);
    const MuxError expected{MuxError::CarrierFailed{c.violation}};
    // Frames before the bad one in the same batch are dropped with it.
    EXPECT_EQ(d.feed(concat({wire(0, PING, filled(8)), c.frame})).error(), expected);
    // The failure sticks: a well-formed ping fed afterwards still gets the first error, so a
    // failed carrier cannot be used again.
    EXPECT_EQ(d.feed(wire(0, PING, filled(8))).error(), expected);
  }
}

TEST(CarrierDemux, UndecodableFrameRecursOnEveryFeed) {
  CarrierDemux d;
  const MuxError expected{MuxError::Framing{frame::ReservedFlag{0x82}}};
  // The header names stream 1 with flag byte 0x82, whose top bit is reserved. Such a frame is a
  // framing error for the whole carrier and not a violation of that stream, and the error carries
  // the entire flag byte.
  EXPECT_EQ(d.feed(concat({wire(0, PING, filled(8)), hex("00 00 00 01 82 00 00 00")})).error(), expected);
  EXPECT_EQ(d.feed(wire(0, PING, filled(8))).error(), expected);
}

struct StreamViolationCase {
  const char* name;
  Bytes frame;
  FrameViolation violation;
};

TEST(CarrierDemux, StreamRuleViolationsResetOnlyThatStream) {
  const StreamViolationCase cases[] = {
      {"no flags", wire(1, 0x00, {}), {0, 1, 0x00}},
      {"open", wire(1, 0x01, {}), {0, 1, 0x01}},
      {"open data from the home", wire(1, 0x03, text("HTTP")), {4, 1, 0x03}},
      {"open end", wire(1, 0x05, {}), {0, 1, 0x05}},
      {"open reset", wire(1, 0x07, {}), {0, 1, 0x07}},
      {"ping on a stream", wire(1, PING, filled(8)), {8, 1, 0x20}},
      {"pong on a stream", wire(1, PONG, filled(8)), {8, 1, 0x40}},
      {"end with reset", wire(1, 0x0C, {}), {0, 1, 0x0C}},
      {"data with window", wire(1, 0x12, filled(4)), {4, 1, 0x12}},
      {"unknown combination", wire(1, 0x7F, {}), {0, 1, 0x7F}},
      {"short window", wire(1, WINDOW, filled(3)), {3, 1, 0x10}},
      {"long window", wire(1, WINDOW, filled(5)), {5, 1, 0x10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CarrierDemux d;
    d.open_stream(1);
    d.open_stream(3);
    // The good frame for stream 3 follows the bad one in the same batch, so its head event shows
    // that processing goes on after the reset.
    const auto out = feed_ok(d, concat({c.frame, wire(3, DATA, text(kHead))}));
    // A RESET frame for stream 1 with the one-byte reason 01, which stands for a violation.
    EXPECT_EQ(out.frames_to_write, (std::vector<Bytes>{hex("00 00 00 01 08 00 00 01 01")}));
    EXPECT_EQ(out.events, (std::vector<Event>{closed(1, CloseReason::Violation), head(3, 200, {{"content-type", "text/plain"}})}));
    EXPECT_EQ(out.violations, (std::vector<FrameViolation>{c.violation}));
    EXPECT_FALSE(d.has_stream(1));
    EXPECT_TRUE(d.has_stream(3));
  }
}

// DATA, DATA with END, and WINDOW for a stream that is not open are each answered with a reset and
// recorded. A lone END or RESET gets neither: it only ends a stream that is already gone, and
// answering a RESET with a RESET could go back and forth between two peers.
TEST(CarrierDemux, UnregisteredStream) {
  CarrierDemux d;
  const auto out = feed_ok(d, concat({wire(9, DATA, text("abc")), wire(9, DATA | END, text("d")),
                                      wire(9, WINDOW, hex("00 00 00 01")), wire(9, END, {}), wire(9, RESET, hex("01"))}));
  EXPECT_EQ(out.frames_to_write, (std::vector<Bytes>{hex("00 00 00 09 08 00 00 01 01"), hex("00 00 00 09 08 00 00 01 01"),
                                                     hex("00 00 00 09 08 00 00 01 01")}));
  EXPECT_EQ(out.violations, (std::vector<FrameViolation>{{3, 9, 0x02}, {1, 9, 0x06}, {4, 9, 0x10}}));
  EXPECT_TRUE(out.events.empty());
}

TEST(CarrierDemux, WindowGrantsForOpenStreams) {
  CarrierDemux d;
  d.open_stream(1);
  d.open_stream(5);
  // The payload is a big-endian 32-bit count, so 00 01 00 00 grants 65,536. Grants are passed on
  // in arrival order and without a cap, up to the largest value the field can hold.
  const auto out = feed_ok(d, concat({wire(5, WINDOW, hex("00 01 00 00")), wire(1, WINDOW, hex("ff ff ff ff"))}));
  EXPECT_EQ(out.window_grants, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 65'536}, {1, 0xFFFF'FFFF}}));
  EXPECT_TRUE(out.events.empty());
}

TEST(CarrierDemux, PeerResetReasons) {
  // Only the first payload byte decides: 02 01 is flow control. A missing reason, or 05, is
  // reported as aborted.
  const std::pair<Bytes, CloseReason> cases[] = {
      {hex("01"), CloseReason::Violation},
      {hex("02"), CloseReason::FlowControl},
      {hex("05"), CloseReason::Aborted},
      {{}, CloseReason::Aborted},
      {hex("02 01"), CloseReason::FlowControl},
  };
  for (const auto& [payload, reason] : cases) {
    CarrierDemux d;
    d.open_stream(7);
    const auto out = feed_ok(d, wire(7, RESET, payload));
    EXPECT_EQ(out.events, (std::vector<Event>{closed(7, reason)}));
    // The peer has already ended the stream, so its reset is not answered with another.
    EXPECT_TRUE(out.frames_to_write.empty());
    EXPECT_FALSE(d.has_stream(7));
  }
}

TEST(CarrierDemux, HeadSplitOverThreeFrames) {
  CarrierDemux d;
  d.open_stream(1);
  // The cuts fall inside the reason phrase and between the CR and LF of a header line, so the
  // parser has to resume from any byte.
  EXPECT_TRUE(feed_ok(d, wire(1, DATA, text("HTTP/1.1 201 Cre"))).events.empty());
  EXPECT_TRUE(feed_ok(d, wire(1, DATA, text("ated\r\nX-A: 1\r"))).events.empty());
  const auto out = feed_ok(d, wire(1, DATA, text("\n\r\nbody")));
  // The last payload holds three head bytes and four body bytes; only the four count towards the
  // body's credit. The header name comes out in lower case.
  EXPECT_EQ(out.events, (std::vector<Event>{head(1, 201, {{"x-a", "1"}}), body(1, "body", 4)}));
  EXPECT_TRUE(out.frames_to_write.empty());
}

TEST(CarrierDemux, HeadBytesAreCreditedAtOnce) {
  CarrierDemux d;
  d.open_stream(1);
  // 600,000 head bytes without a blank line: their credit comes back in the same batch.
  const Bytes start = text("HTTP/1.1 200 OK\r\nx-pad: ");
  const auto out = feed_ok(d, wire(1, DATA, concat({start, filled(600'000 - start.size())})));
  EXPECT_TRUE(out.events.empty());
  // One WINDOW returns the full pending amount and not a fixed step: 600,000 is past the 524,288
  // bytes at which credit is sent back.
  EXPECT_EQ(out.frames_to_write, (std::vector<Bytes>{frame::encode_window(1, 600'000)}));
}

TEST(CarrierDemux, OversizedHeadAbortsWithoutReset) {
  CarrierDemux d;
  d.open_stream(1);
  // Four frames of 1,048,576 bytes make 4,194,304, the head limit, and the last byte crosses it.
  // Each full frame uses up the stream's credit and earns it back at once, so the head limit is
  // reached here and not flow control.
  Bytes batch = concat({wire(1, DATA, filled(1'048'576)), wire(1, DATA, filled(1'048'576)),
                        wire(1, DATA, filled(1'048'576)), wire(1, DATA, filled(1'048'576)), wire(1, DATA, filled(1))});
  const auto out = feed_ok(d, batch);
  EXPECT_EQ(out.events, (std::vector<Event>{closed(1, CloseReason::Aborted)}));
  EXPECT_TRUE(out.frames_to_write.empty());  // its grants were purged and nothing is reset
  EXPECT_TRUE(out.violations.empty());
  EXPECT_FALSE(d.has_stream(1));
}

// The limit is inclusive: 4,194,304 bytes without a blank line leave the stream open and waiting,
// and only one byte more aborts it.
TEST(CarrierDemux, HeadOfExactlyTheLimitIsStillWaitedFor) {
  CarrierDemux d;
  d.open_stream(1);
  const auto out = feed_ok(d, concat({wire(1, DATA, filled(1'048'576)), wire(1, DATA, filled(1'048'576)),
                                      wire(1, DATA, filled(1'048'576)), wire(1, DATA, filled(1'048'576))}));
  EXPECT_TRUE(out.events.empty());
  EXPECT_TRUE(d.has_stream(1));
}

TEST(CarrierDemux, UnparseableResponseAbortsWithoutReset) {
  CarrierDemux d;
  d.open_stream(1);
  d.open_stream(3);
  // Stream 1 fails in its status code. Stream 3 has a good head but "zz" is no chunk size, so the
  // failure comes after the head was read from the same payload.
  auto out = feed_ok(d, concat({wire(1, DATA, text("HTTP/1.1 abc\r\n\r\n")),
                                wire(3, DATA, concat({text(kChunkedHead), text("zz\r\n")}))}));
  // A payload that fails reports none of its events, not even a head it completed.
  EXPECT_EQ(out.events, (std::vector<Event>{closed(1, CloseReason::Aborted), closed(3, CloseReason::Aborted)}));
  EXPECT_TRUE(out.frames_to_write.empty());
  // Later frames of the stream are frames of an unregistered stream.
  out = feed_ok(d, wire(1, DATA, text("x")));
  EXPECT_EQ(out.violations, (std::vector<FrameViolation>{{1, 1, 0x02}}));
}

// A home's head is read strictly: a status code other than three digits, or a content-length
// that is not one plain length, ends the stream as an unparseable answer, with no event of it.
TEST(CarrierDemux, HeadWithLooseStatusOrLengthAbortsWithoutEvents) {
  // A plain number parser would read 0200, 00200 and +200 as 200. The 23-digit length does not fit
  // in 64 bits, and "8, 3" names two lengths that disagree.
  const std::string_view heads[] = {
      "HTTP/1.1 0200 OK\r\n\r\n",
      "HTTP/1.1 00200 OK\r\n\r\n",
      "HTTP/1.1 +200 OK\r\n\r\n",
      "HTTP/1.1 20 OK\r\n\r\n",
      "HTTP/1.1 200 OK\r\ncontent-length: 8, 3\r\n\r\n",
      "HTTP/1.1 200 OK\r\ncontent-length: 8\r\ncontent-length: 3\r\n\r\n",
      "HTTP/1.1 200 OK\r\ncontent-length: -1\r\n\r\n",
      "HTTP/1.1 200 OK\r\ncontent-length: +8\r\n\r\n",
      "HTTP/1.1 200 OK\r\ncontent-length: 12345678901234567890123\r\n\r\n",
      "HTTP/1.1 200 OK\r\ncontent-length: \r\n\r\n",
      "HTTP/1.1 200 OK\r\ncontent-length: 8,\r\n\r\n",
  };
  for (const std::string_view h : heads) {
    SCOPED_TRACE(h);
    CarrierDemux d;
    d.open_stream(1);
    // The text after the head would come out as body events if a loose head were accepted, and the
    // single closed event expected below rules that out.
    const auto out = feed_ok(d, wire(1, DATA, concat({text(h), text("ABCEVILEXTRA")})));
    EXPECT_EQ(out.events, (std::vector<Event>{closed(1, CloseReason::Aborted)}));
    EXPECT_FALSE(d.has_stream(1));
  }
}

// Equal lengths count as one, whether listed on one line or given on two. The stream then closes
// as finished after exactly three body bytes.
TEST(CarrierDemux, RepeatedLengthsThatAgreeAreOneLength) {
  for (const std::string_view h : {"HTTP/1.1 200 OK\r\ncontent-length: 3, 3\r\n\r\n",
                                   "HTTP/1.1 200 OK\r\ncontent-length: 3\r\ncontent-length: 3\r\n\r\n"}) {
    SCOPED_TRACE(h);
    CarrierDemux d;
    d.open_stream(1);
    const auto out = feed_ok(d, wire(1, DATA | END, concat({text(h), text("abc")})));
    ASSERT_EQ(out.events.size(), 3u);
    EXPECT_EQ(out.events[1], body(1, "abc", 3));
    EXPECT_EQ(out.events[2], closed(1, CloseReason::Finished));
  }
}

// Bytes past the declared length are no body: the events stop at the length and the stream ends
// there, whether the excess comes with the head, in the body's frame or in a later one.
TEST(CarrierDemux, BodyPastItsLengthEndsTheStreamAtTheLength) {
  constexpr std::string_view kHead3 = "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\n";
  const Event head3 = head(1, 200, {{"content-length", "3"}});
  {
    CarrierDemux d;
    d.open_stream(1);
    const auto out = feed_ok(d, wire(1, DATA | END, concat({text(kHead3), text("ABCEVILEXTRA")})));
    // The body carries 3 bytes but 12 of credit: the nine discarded bytes were received too, and
    // the peer must get them back. The END in the same frame does not turn the excess into a
    // finished response.
    EXPECT_EQ(out.events, (std::vector<Event>{head3, body(1, "ABC", 12), closed(1, CloseReason::Aborted)}));
  }
  {
    CarrierDemux d;
    d.open_stream(1);
    auto out = feed_ok(d, wire(1, DATA, text(kHead3)));
    EXPECT_EQ(out.events, (std::vector<Event>{head3}));
    out = feed_ok(d, wire(1, DATA, text("AB")));
    EXPECT_EQ(out.events, (std::vector<Event>{body(1, "AB", 2)}));
    out = feed_ok(d, wire(1, DATA, text("CEVIL")));
    // Two bytes came earlier, so only "C" still fits the length of 3, while the credit covers all
    // five bytes of this payload.
    EXPECT_EQ(out.events, (std::vector<Event>{body(1, "C", 5), closed(1, CloseReason::Aborted)}));
    // The rest of the stream is refused as frames of no stream.
    out = feed_ok(d, wire(1, DATA, text("EXTRA")));
    EXPECT_EQ(out.violations, (std::vector<FrameViolation>{{5, 1, 0x02}}));
  }
  {
    CarrierDemux d;
    d.open_stream(1);
    auto out = feed_ok(d, wire(1, DATA, concat({text(kHead3), text("ABC")})));
    // Reaching the length does not close the stream by itself; it stays open until the peer's END,
    // or until an extra byte aborts it as below.
    EXPECT_EQ(out.events, (std::vector<Event>{head3, body(1, "ABC", 3)}));
    out = feed_ok(d, wire(1, DATA, text("X")));
    EXPECT_EQ(out.events, (std::vector<Event>{closed(1, CloseReason::Aborted)}));
  }
  {
    // Chunked coding ends its own body; the length beside it does not cut it.
    CarrierDemux d;
    d.open_stream(1);
    const auto out = feed_ok(
        d, wire(1, DATA | END, text("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\ncontent-length: 1\r\n\r\n"
                                    "5\r\nhello\r\n0\r\n\r\n")));
    ASSERT_EQ(out.events.size(), 3u);
    // Credit 15 is the size line (3), the data (5), its line end (2) and the closing chunk with
    // the blank line (5).
    EXPECT_EQ(out.events[1], body(1, "hello", 15));
    EXPECT_EQ(out.events[2], closed(1, CloseReason::Finished));
  }
}

TEST(CarrierDemux, ChunkFramingIsCountedIntoTheNextBody) {
  CarrierDemux d;
  d.open_stream(1);
  auto out = feed_ok(d, wire(1, DATA, text(kChunkedHead)));
  EXPECT_EQ(out.events, (std::vector<Event>{head(1, 200, {{"transfer-encoding", "chunked"}})}));
  out = feed_ok(d, wire(1, DATA, text("5\r\n")));
  // A size line alone yields no body to attach its three bytes to, so they are held back and added
  // to the next body event.
  EXPECT_TRUE(out.events.empty());
  out = feed_ok(d, wire(1, DATA, text("hello\r\n")));
  // Ten is the three held bytes plus the seven of this payload, "hello" and its line end.
  EXPECT_EQ(out.events, (std::vector<Event>{body(1, "hello", 10)}));
  out = feed_ok(d, wire(1, DATA | END, text("0\r\n\r\n")));
  EXPECT_EQ(out.events, (std::vector<Event>{closed(1, CloseReason::Finished)}));
}

// The peer's END finishes a response only where the response is whole: after the last chunk and
// the end of its trailers, or at the declared length. Ended anywhere before, the response is cut,
// and the stream closes as aborted, whether the END comes alone or with the last DATA.
TEST(CarrierDemux, EndBeforeTheResponseIsWholeAborts) {
  constexpr std::string_view kLength8 = "HTTP/1.1 200 OK\r\ncontent-length: 8\r\n\r\n";
  // The first chunked case carries all its data but no closing zero chunk, so it still counts as
  // cut. After "0" and its line end the blank line that ends the trailers is also required.
  // Without a head, or with an unfinished one, END aborts as well.
  const struct {
    std::string_view head;
    std::string_view body;
    CloseReason reason;
  } cases[] = {
      {kChunkedHead, "8\r\nPARTGOOD\r\n", CloseReason::Aborted},
      {kChunkedHead, "8\r\nPARTGOOD\r\n8\r\nPAR", CloseReason::Aborted},
      {kChunkedHead, "8\r\nPARTGOOD\r\n1", CloseReason::Aborted},
      {kChunkedHead, "8\r\nPARTGOOD\r\n0\r\n", CloseReason::Aborted},
      {kChunkedHead, "8\r\nPARTGOOD\r\n0\r\nx-trailer: 1\r\n", CloseReason::Aborted},
      {kChunkedHead, "", CloseReason::Aborted},
      {kChunkedHead, "8\r\nPARTGOOD\r\n0\r\n\r\n", CloseReason::Finished},
      {kChunkedHead, "8\r\nPARTGOOD\r\n0\r\nx-trailer: 1\r\n\r\n", CloseReason::Finished},
      {kLength8, "PART", CloseReason::Aborted},
      {kLength8, "", CloseReason::Aborted},
      {kLength8, "PARTGOOD", CloseReason::Finished},
      {kHead, "", CloseReason::Finished},
      {kHead, "PARTGOOD", CloseReason::Finished},
      {"", "", CloseReason::Aborted},
      {"HTTP/1.1 200 OK\r\n", "", CloseReason::Aborted},
  };
  for (const auto& c : cases) {
    for (const bool end_alone : {true, false}) {
      SCOPED_TRACE(std::string(c.head) + std::string(c.body) + (end_alone ? " END alone" : " DATA|END"));
      CarrierDemux d;
      d.open_stream(1);
      const Bytes bytes = concat({text(c.head), text(c.body)});
      // Without bytes to send, the first form is a single END frame and the second an empty DATA
      // frame with END. Both must close the stream in the same way.
      const Bytes frames = end_alone ? concat({bytes.empty() ? Bytes{} : wire(1, DATA, bytes), wire(1, END, {})})
                                     : wire(1, DATA | END, bytes);
      const auto out = feed_ok(d, frames);
      ASSERT_FALSE(out.events.empty());
      // Only the last event is compared, since what comes before it depends on the case: a head, a
      // body, both or nothing.
      EXPECT_EQ(out.events.back(), closed(1, c.reason));
      EXPECT_TRUE(out.frames_to_write.empty());
      EXPECT_FALSE(d.has_stream(1));
    }
  }
}

TEST(CarrierDemux, DataWithEndFinishes) {
  CarrierDemux d;
  d.open_stream(1);
  const auto out = feed_ok(d, wire(1, DATA | END, concat({text(kHead), text("all")})));
  EXPECT_EQ(out.events, (std::vector<Event>{head(1, 200, {{"content-type", "text/plain"}}), body(1, "all", 3),
                                            closed(1, CloseReason::Finished)}));
  EXPECT_FALSE(d.has_stream(1));
  // The demuxer drops a finished stream by itself; no remove_stream() call is needed.
  EXPECT_EQ(d.stream_count(), 0u);
}

TEST(CarrierDemux, EndAloneFinishes) {
  CarrierDemux d;
  d.open_stream(1);
  const auto out = feed_ok(d, concat({wire(1, DATA, text(kHead)), wire(1, END, {})}));
  // A response without body bytes yields no empty body event between its head and its end.
  EXPECT_EQ(out.events, (std::vector<Event>{head(1, 200, {{"content-type", "text/plain"}}), closed(1, CloseReason::Finished)}));
}

TEST(CarrierDemux, DataBeyondCreditResetsWithFlowControl) {
  CarrierDemux d;
  d.open_stream(1);
  d.open_stream(3);
  // 524,288 head bytes earn a WINDOW in this batch; the blank line and 548,572 body bytes then
  // leave 500,000 bytes of credit, and 600,000 more overrun it.
  const Bytes start = text("HTTP/1.1 200 OK\r\nx-pad: ");
  const Bytes head_part = concat({start, filled(524'288 - start.size())});
  // Stream 3's head arrives before the blank line that completes stream 1's head, so its event
  // comes first.
  const Bytes batch = concat({wire(1, DATA, head_part), wire(3, DATA, text(kHead)),
                              wire(1, DATA, concat({text("\r\n\r\n"), filled(548'572)})), wire(1, DATA, filled(600'000))});
  const auto out = feed_ok(d, batch);
  // Only the RESET with reason 02 is left: the WINDOW that stream 1 earned earlier in the batch is
  // withdrawn, as the stream it would feed is gone. Events from its earlier payloads are kept.
  EXPECT_EQ(out.frames_to_write, (std::vector<Bytes>{hex("00 00 00 01 08 00 00 01 02")}));
  ASSERT_EQ(out.events.size(), 4u);
  EXPECT_EQ(out.events[0].second.kind.index(), 0u);  // Head of stream 3
  EXPECT_EQ(out.events[1].first, 1u);                // Head of stream 1
  EXPECT_EQ(out.events[2].second.credit, 548'572u);  // its body
  EXPECT_EQ(out.events[3], closed(1, CloseReason::FlowControl));
  EXPECT_TRUE(out.violations.empty());
  EXPECT_FALSE(d.has_stream(1));
}

TEST(CarrierDemux, ConsumeReturnsCreditAsWindowFrames) {
  CarrierDemux d;
  d.open_stream(1);
  const auto out = feed_ok(d, concat({wire(1, DATA, text(kHead)), wire(1, DATA, filled(524'288))}));
  ASSERT_EQ(out.events.size(), 2u);
  // The head's bytes are already pending, so the body needs 524,288 minus them.
  EXPECT_EQ(d.consume(1, 524'288 - kHead.size() - 1), std::nullopt);
  // The last byte reaches the threshold, and the grant covers the whole pending sum, head
  // included: 00 08 00 00 is 524,288.
  EXPECT_EQ(d.consume(1, 1), std::optional<Bytes>(hex("00 00 00 01 10 00 00 04 00 08 00 00")));
  // Consuming for a stream that is not open gives no frame and is not an error, so a consumer may
  // report bytes after the stream has closed.
  EXPECT_EQ(d.consume(99, 5), std::nullopt);
}

TEST(CarrierDemux, OpenAndRemoveStream) {
  CarrierDemux d;
  d.open_stream(1);
  feed_ok(d, wire(1, DATA, text(kHead)));
  d.open_stream(1);  // replaced: a fresh parser expects a head again
  EXPECT_EQ(feed_ok(d, wire(1, DATA, text("HTTP/1.1 204\r\n\r\n"))).events, (std::vector<Event>{head(1, 204)}));
  // The second removal has no effect. A later frame then counts as one for a stream that is not
  // open.
  d.remove_stream(1);
  d.remove_stream(1);
  const auto out = feed_ok(d, wire(1, DATA, text("x")));
  EXPECT_TRUE(out.events.empty());
  EXPECT_EQ(out.violations.size(), 1u);
}

TEST(CarrierDemux, ByteAtATimeFeedsGiveTheSameEvents) {
  const Bytes batch = concat({wire(0, PING, filled(8)), wire(1, DATA, concat({text(kChunkedHead), text("3\r\nabc\r\n")})),
                              wire(1, DATA | END, text("0\r\n\r\n"))});
  CarrierDemux d;
  d.open_stream(1);
  std::vector<Event> events;
  std::size_t pongs = 0;
  // Each feed holds one byte, so even frame headers arrive in pieces. A payload is acted on once
  // its frame is complete, which is why "abc" stays one body event with credit 8 (3 + 3 + 2)
  // instead of three.
  for (const std::byte b : batch) {
    auto out = feed_ok(d, Bytes{b});
    pongs += out.pong_replies.size();
    for (auto& e : out.events) events.push_back(std::move(e));
  }
  EXPECT_EQ(pongs, 1u);
  EXPECT_EQ(events, (std::vector<Event>{head(1, 200, {{"transfer-encoding", "chunked"}}), body(1, "abc", 8),
                                        closed(1, CloseReason::Finished)}));
}

// A peer that honours the credit sends one chunk far larger than the stream's whole credit;
// the response still completes because large chunks are handed on in pieces.
TEST(CarrierDemux, ChunkLargerThanTheCreditCompletes) {
  constexpr std::size_t kChunk = 3 * 1'048'576;
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", kChunk);
  const Bytes response = concat({text(kChunkedHead), text(size_line), filled(kChunk, 'q'), text("\r\n0\r\n\r\n")});

  CarrierDemux d;
  d.open_stream(1);
  // The sender's view of its credit, starting at what the demuxer allows a new stream. It falls
  // with each payload byte sent and grows with each WINDOW.
  std::uint64_t credit = 1'048'576;
  std::size_t sent = 0;
  std::size_t received = 0;
  bool finished = false;
  while (!finished) {
    // If the demuxer held a chunk back until it was complete, no body event would come, nothing
    // would be consumed, and the sender would run dry after 1,048,576 of the 3,145,728 data bytes.
    ASSERT_GT(credit, 0u) << "stalled after " << sent << " bytes";
    const std::size_t n = std::min<std::size_t>({response.size() - sent, 65'536, static_cast<std::size_t>(credit)});
    const Bytes payload(response.begin() + static_cast<std::ptrdiff_t>(sent),
                        response.begin() + static_cast<std::ptrdiff_t>(sent + n));
    sent += n;
    credit -= n;
    const auto out = feed_ok(d, wire(1, sent == response.size() ? DATA | END : DATA, payload));
    // Reads the four payload bytes after the header, so each frame passed in has to be a WINDOW.
    // Grants arrive two ways: from feed() for head bytes and from consume() for body bytes.
    auto grant = [&credit](const Bytes& w) { credit += tarnwick_core_support::big_endian::read_u32(w.data() + frame::kHeaderSize); };
    for (const auto& w : out.frames_to_write) grant(w);
    for (const auto& [id, event] : out.events) {
      if (const auto* b = std::get_if<StreamEvent::Body>(&event.kind)) {
        received += b->data.size();
        // The event's credit is returned, not the data size; otherwise the size line and the line
        // ends would never be given back.
        if (const auto w = d.consume(id, event.credit)) grant(*w);
      }
      if (std::holds_alternative<StreamEvent::Closed>(event.kind)) {
        EXPECT_EQ(event, closed(1, CloseReason::Finished).second);
        finished = true;
      }
    }
  }
  // The pieces must add up to the chunk's data alone, with none of the framing around it.
  EXPECT_EQ(received, kChunk);
}

}  // namespace
}  // namespace vorn_core::mux
