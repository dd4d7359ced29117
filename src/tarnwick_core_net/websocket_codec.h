// The client side of RFC 6455 framing and the opening handshake, without I/O: bytes in,
// messages out; messages in, frame bytes out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_net::websocket_codec {

// The largest message the reader assembles; a larger one breaks the stream.
inline constexpr std::size_t kMaxMessageSize = 16 * 1024 * 1024;

enum class Opcode : std::uint8_t { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

enum class MessageKind { Text, Binary, Close, Ping, Pong };

struct Message {
  MessageKind kind;
  std::string payload;  // for Close: the raw close payload (code and reason)
  bool operator==(const Message&) const = default;
};

enum class ProtocolError {
  MaskedServerFrame,    // servers never mask
  ReservedBits,         // no extension was negotiated
  UnknownOpcode,
  BadControlFrame,      // fragmented or longer than 125 bytes
  UnexpectedContinuation,
  InterleavedMessage,   // a new data frame inside a fragmented message
  BadLength,            // a 64-bit length with its top bit set, or not minimal
  TooLarge,
  InvalidUtf8,          // a Text message or a close reason
  BadClosePayload,      // one byte, or a code no endpoint may send
};

// One client frame with FIN set, masked with `mask`.
std::string encode_client_frame(Opcode opcode, std::string_view payload, std::array<std::uint8_t, 4> mask);

// Reassembles server frames into messages. Control frames may arrive between the fragments
// of a data message and are returned on their own.
class MessageReader {
 public:
  void feed(std::string_view bytes);
  // A whole message, none yet (feed more), or why the stream is broken.
  std::expected<std::optional<Message>, ProtocolError> next();

 private:
  std::string buffer_;
  std::size_t offset_ = 0;            // consumed bytes of buffer_, compacted on feed
  std::optional<MessageKind> partial_kind_;
  std::string partial_;
};

// Sec-WebSocket-Accept for a key: base64(SHA-1(key + the RFC 6455 GUID)).
std::string accept_key(std::string_view key);

struct HandshakeResponse {
  std::uint16_t status = 0;
  bool valid_upgrade = false;  // 101 with Upgrade, Connection and Sec-WebSocket-Accept as RFC 6455 asks
};

// Judges a response head (through the blank line) to a request with `key`; none when the head
// is not an HTTP/1.1 response.
std::optional<HandshakeResponse> parse_handshake_response(std::string_view head, std::string_view key);

}  // namespace tarnwick_core_net::websocket_codec
