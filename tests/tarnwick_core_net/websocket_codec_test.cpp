/*
 * Checks the client side of the WebSocket protocol byte by byte: the masked frames it sends, the
 * server frames it reads and the HTTP upgrade before them. Hand-written bytes pin
 * encode_client_frame, which then serves as the reference for the encoder that splits off the head
 * and the one that reuses a string. Reader input comes mainly from server_frame and enters through
 * feed, or through prepare and commit. Messages leave through next, whose result is an error, an
 * empty optional while bytes are lacking, or a message.
 */
#include "tarnwick_core_net/websocket_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick_core_net::websocket_codec {
namespace {

// Builds an unmasked frame, as a server sends it, with `first` as the raw FIN, reserved and opcode
// bits, so tests can also form illegal ones. The shortest length form is picked: 125 fits the
// second byte, 126 to 65535 follow a 126 marker in two bytes, and longer payloads follow a 127
// marker in eight. A size of 70000 is 0x11170, giving 127, five zero bytes, then 01 11 70.
std::string server_frame(std::uint8_t first, std::string_view payload) {
  std::string f(1, static_cast<char>(first));
  if (payload.size() < 126) {
    f += static_cast<char>(payload.size());
  } else if (payload.size() <= 0xFFFF) {
    f += static_cast<char>(126);
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xFF);
  } else {
    f += static_cast<char>(127);
    for (int s = 56; s >= 0; s -= 8) f += static_cast<char>((payload.size() >> s) & 0xFF);
  }
  return f + std::string(payload);
}

TEST(EncodeClientFrame, MasksAndPicksTheLengthForm) {
  const std::array<std::uint8_t, 4> mask{1, 2, 3, 4};
  // The second byte is the mask bit 0x80 plus length 2. Masking gives 'a' 0x61 ^ 1 = 0x60 and 'b'
  // 0x62 ^ 2 = 0x60.
  EXPECT_EQ(encode_client_frame(Opcode::Binary, "ab", mask), std::string("\x82\x82\x01\x02\x03\x04\x60\x60", 8));
  // An empty payload still carries the mask bit and the four mask bytes.
  EXPECT_EQ(encode_client_frame(Opcode::Close, "", mask), std::string("\x88\x80\x01\x02\x03\x04", 6));
  const std::string big(70000, 'x');
  const std::string framed = encode_client_frame(Opcode::Binary, big, mask);
  // Two fixed bytes, eight of extended length as 70000 exceeds 0xFFFF, and four of mask.
  EXPECT_EQ(framed.size(), 2 + 8 + 4 + big.size());
  EXPECT_EQ(static_cast<unsigned char>(framed[1]), 0x80 | 127);
  EXPECT_EQ(encode_client_frame(Opcode::Text, std::string(200, 'y'), mask).size(), 2 + 2 + 4 + 200u);
}

TEST(EncodeClientFrame, HeadThenPayloadMaskedInPlaceIsTheWholeFrame) {
  const Mask mask{0x5A, 0x01, 0xFE, 0x33};
  // Each length form at its edges.
  for (const std::size_t size : {0u, 1u, 125u, 126u, 65535u, 65536u, 70001u}) {
    std::string original(size, '\0');
    // 13 is odd, so the pattern repeats only after 256 bytes, and a payload shifted or masked out
    // of step shows up.
    for (std::size_t i = 0; i < size; ++i) original[i] = static_cast<char>(i * 13 + 1);
    std::array<std::uint8_t, kMaxClientFrameHead> head;
    // The array starts uninitialised and the head varies in length, so only the first head_size
    // bytes may be compared.
    const std::size_t head_size = encode_client_frame_head(Opcode::Binary, size, mask, head);
    std::string payload = original;
    // Source and destination are the same buffer, which mask_bytes has to allow.
    mask_bytes(payload.data(), payload.data(), size, mask);
    const std::string frame = std::string(reinterpret_cast<const char*>(head.data()), head_size) + payload;
    EXPECT_EQ(frame, encode_client_frame(Opcode::Binary, original, mask)) << "payload " << size;
  }
}

TEST(MaskBytes, MatchesTheByteRuleAtEveryLengthAndStart) {
  const Mask mask{0xA1, 0x3C, 0x07, 0xF0};
  std::string source(77, '\0');
  // 37 is odd, so the 77 bytes all differ and a byte taken from the wrong place is noticed.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 37 + 5);
  // Every length around the word size, from starts that leave the words unaligned.
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t n = 0; start + n <= source.size(); ++n) {
      std::string expected(n, '\0');
      // The mask index counts from the start of the piece, not of the source: with start 3,
      // source[3] still meets mask[0].
      for (std::size_t i = 0; i < n; ++i) expected[i] = static_cast<char>(source[start + i] ^ mask[i % 4]);
      std::string masked(n, '\0');
      mask_bytes(masked.data(), source.data() + start, n, mask);
      ASSERT_EQ(masked, expected) << "start " << start << ", length " << n;
      std::string in_place = source.substr(start, n);
      mask_bytes(in_place.data(), in_place.data(), n, mask);
      ASSERT_EQ(in_place, expected) << "in place, start " << start << ", length " << n;
    }
  }
}

TEST(EncodeClientFrame, ReusedFrameHoldsOnlyTheNewFrame) {
  // Frames that grow and shrink in a seeded order, every one encoded into the same string.
  std::mt19937 random(5);
  std::string frame;
  for (int i = 0; i < 200; ++i) {
    // Every third frame stays under 200 bytes while the others may reach 69999, so a short frame
    // often follows a long one.
    const std::size_t size = i % 3 == 0 ? random() % 200 : random() % 70000;
    const std::string payload(size, static_cast<char>(random()));
    const Mask mask{static_cast<std::uint8_t>(random()), 8, 7, static_cast<std::uint8_t>(random())};
    // Bytes left over from a longer earlier frame would make the comparison below fail.
    encode_client_frame_into(frame, Opcode::Binary, payload, mask);
    ASSERT_EQ(frame, encode_client_frame(Opcode::Binary, payload, mask)) << "frame " << i << ", payload " << size;
  }
}

TEST(MessageReader, ReadsInPlaceAcrossMessagesOfEverySize) {
  // Frames of many sizes, delivered in reads that end anywhere, into the room the reader offers.
  std::vector<std::string> payloads;
  std::string bytes;
  for (std::size_t i = 0; i < 60; ++i) {
    // Sizes jump about: i = 0 gives an empty payload, i = 17 gives 134623, and i = 18 wraps from
    // 142542 to 2542.
    const std::size_t size = (i * 7919) % 140000;
    payloads.push_back(std::string(size, static_cast<char>('a' + i % 26)));
    bytes += server_frame(0x82, payloads.back());
  }
  MessageReader reader;
  std::vector<std::string> got;
  // Read sizes run 1, 4, 13, 40 and so on, wrapping below 100004. The added 1 keeps them above
  // zero, so the loop always advances.
  for (std::size_t at = 0, read = 1; at < bytes.size(); read = read * 3 % 100003 + 1) {
    // The room may be larger than asked for, and commit then tells the reader how much of it was
    // really filled.
    const auto room = reader.prepare(64 * 1024);
    ASSERT_GE(room.size(), 64u * 1024);
    const std::size_t n = std::min({read, room.size(), bytes.size() - at});
    std::copy_n(bytes.data() + at, n, room.data());
    reader.commit(n);
    at += n;
    // One read can complete several messages, so next is called until it reports that more bytes
    // are needed.
    for (;;) {
      auto m = reader.next();
      ASSERT_TRUE(m.has_value());
      if (!*m) break;
      got.push_back((*m)->payload);
    }
  }
  EXPECT_EQ(got, payloads);
}

TEST(MessageReader, AssemblesFragmentsAroundControlFrames) {
  MessageReader reader;
  // A binary message in three fragments (0x02, 0x00, then 0x80 with FIN) with a ping between the
  // first two, followed by a whole text message.
  const std::string bytes = server_frame(0x02, "ab") + server_frame(0x89, "ping") + server_frame(0x00, "cd") +
                            server_frame(0x80, "ef") + server_frame(0x81, "text");
  // Fed one byte at a time: frames may arrive in any pieces.
  std::vector<Message> got;
  for (const char c : bytes) {
    reader.feed(std::string_view(&c, 1));
    for (;;) {
      auto m = reader.next();
      ASSERT_TRUE(m.has_value());
      if (!*m) break;
      got.push_back(**m);
    }
  }
  // The ping comes out first because it completes while the binary message is still open, and it
  // must not disturb the fragments gathered so far.
  EXPECT_EQ(got, (std::vector<Message>{{MessageKind::Ping, "ping"}, {MessageKind::Binary, "abcdef"},
                                       {MessageKind::Text, "text"}}));
}

TEST(MessageReader, LargeFramesAndClose) {
  MessageReader reader;
  const std::string big(100000, 'z');
  // The close payload is status 1000 (0x03E8) and a reason. The literal is split because "\xE8b"
  // would be read as one hex escape, 'b' being a hex digit.
  reader.feed(server_frame(0x82, big) + server_frame(0x88, std::string("\x03\xE8" "bye", 5)));
  auto first = reader.next();
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_EQ(**first, (Message{MessageKind::Binary, big}));
  auto second = reader.next();
  ASSERT_TRUE(second.has_value() && second->has_value());
  EXPECT_EQ(**second, (Message{MessageKind::Close, std::string("\x03\xE8" "bye", 5)}));
}

struct BrokenCase {
  std::string bytes;
  ProtocolError error;
};

TEST(MessageReader, BrokenStreams) {
  // Each stream breaks one rule. 0xC2 sets a reserved bit, 0x09 is a ping without FIN, and 126
  // bytes exceed a control frame's 125. The bytes 7E 00 05 put length 5 in the two-byte form
  // although it fits the short one, and 7F 80 sets the top bit of the eight-byte length. The
  // TooLarge length is 16777217, one above 16 MiB, and is refused from the head alone, with no
  // payload present.
  const BrokenCase cases[] = {
      {std::string("\x82\x81\x00\x00\x00\x00x", 7), ProtocolError::MaskedServerFrame},
      {server_frame(0xC2, "x"), ProtocolError::ReservedBits},
      {server_frame(0x83, "x"), ProtocolError::UnknownOpcode},
      {server_frame(0x09, "x"), ProtocolError::BadControlFrame},
      {server_frame(0x89, std::string(126, 'p')), ProtocolError::BadControlFrame},
      {server_frame(0x80, "x"), ProtocolError::UnexpectedContinuation},
      {server_frame(0x02, "x") + server_frame(0x82, "y"), ProtocolError::InterleavedMessage},
      {std::string("\x82\x7E\x00\x05", 4), ProtocolError::BadLength},
      {std::string("\x82\x7F\x80\x00\x00\x00\x00\x00\x00\x00", 10), ProtocolError::BadLength},
      {std::string("\x82\x7F\x00\x00\x00\x00\x01\x00\x00\x01", 10), ProtocolError::TooLarge},
      {server_frame(0x81, "\xFF"), ProtocolError::InvalidUtf8},
      {server_frame(0x88, "\x03"), ProtocolError::BadClosePayload},
      {server_frame(0x88, std::string("\x03\xED", 2)), ProtocolError::BadClosePayload},  // 1005 is never sent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.error));
    MessageReader reader;
    reader.feed(c.bytes);
    auto m = reader.next();
    // An empty result is allowed once before the error, so a case may need a second call.
    if (m && !*m) m = reader.next();
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error(), c.error);
  }
}

TEST(Handshake, Base64OfRfc4648Vectors) {
  // Covers two, one and no padding characters. The bytes 00 FF FE split into the six-bit values 0,
  // 15, 63 and 62, which reaches both symbols, '/' and '+'.
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {std::string_view("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& [bytes, text] : vectors) EXPECT_EQ(base64(bytes), text);
}

TEST(Handshake, AcceptKeyOfRfc6455Example) {
  // The Responses test sends this same value for the same key.
  EXPECT_EQ(accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(Handshake, Responses) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  // Header names and the upgrade token vary in case, and Connection is a list, so matching must
  // fold case and look at single list items.
  const std::string ok = "HTTP/1.1 101 Switching Protocols\r\nupgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n"
                         "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
  EXPECT_TRUE(parse_handshake_response(ok, key)->valid_upgrade);
  // The accept value belongs to one key: the same response fails for another.
  EXPECT_FALSE(parse_handshake_response(ok, "other")->valid_upgrade);
  // Status and accept value are right here, so the missing Upgrade header alone makes it invalid.
  const std::string no_upgrade = "HTTP/1.1 101 OK\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
  EXPECT_FALSE(parse_handshake_response(no_upgrade, key)->valid_upgrade);
  // A refusal is still a parsed response, so the caller can see its status, while text that is not
  // HTTP gives nullopt.
  const auto refused = parse_handshake_response("HTTP/1.1 409 Conflict\r\nContent-Length: 0\r\n\r\n", key);
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(parse_handshake_response("SSH-2.0\r\n\r\n", key), std::nullopt);
}

}  // namespace
}  // namespace tarnwick_core_net::websocket_codec
