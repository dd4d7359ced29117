#include "tarnwick_core_net/websocket_codec.h"

#include <gtest/gtest.h>

namespace tarnwick_core_net::websocket_codec {
namespace {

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
  EXPECT_EQ(encode_client_frame(Opcode::Binary, "ab", mask), std::string("\x82\x82\x01\x02\x03\x04\x60\x60", 8));
  EXPECT_EQ(encode_client_frame(Opcode::Close, "", mask), std::string("\x88\x80\x01\x02\x03\x04", 6));
  const std::string big(70000, 'x');
  const std::string framed = encode_client_frame(Opcode::Binary, big, mask);
  EXPECT_EQ(framed.size(), 2 + 8 + 4 + big.size());
  EXPECT_EQ(static_cast<unsigned char>(framed[1]), 0x80 | 127);
  EXPECT_EQ(encode_client_frame(Opcode::Text, std::string(200, 'y'), mask).size(), 2 + 2 + 4 + 200u);
}

TEST(MessageReader, AssemblesFragmentsAroundControlFrames) {
  MessageReader reader;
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
  EXPECT_EQ(got, (std::vector<Message>{{MessageKind::Ping, "ping"}, {MessageKind::Binary, "abcdef"},
                                       {MessageKind::Text, "text"}}));
}

TEST(MessageReader, LargeFramesAndClose) {
  MessageReader reader;
  const std::string big(100000, 'z');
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
    if (m && !*m) m = reader.next();
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error(), c.error);
  }
}

TEST(Handshake, AcceptKeyOfRfc6455Example) {
  EXPECT_EQ(accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(Handshake, Responses) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  const std::string ok = "HTTP/1.1 101 Switching Protocols\r\nupgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n"
                         "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
  EXPECT_TRUE(parse_handshake_response(ok, key)->valid_upgrade);
  EXPECT_FALSE(parse_handshake_response(ok, "other")->valid_upgrade);
  const std::string no_upgrade = "HTTP/1.1 101 OK\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
  EXPECT_FALSE(parse_handshake_response(no_upgrade, key)->valid_upgrade);
  const auto refused = parse_handshake_response("HTTP/1.1 409 Conflict\r\nContent-Length: 0\r\n\r\n", key);
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(parse_handshake_response("SSH-2.0\r\n\r\n", key), std::nullopt);
}

}  // namespace
}  // namespace tarnwick_core_net::websocket_codec
