// The client side of RFC 6455 framing and the opening handshake, without I/O: bytes in,
// messages out; messages in, frame bytes out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

using Mask = std::array<std::uint8_t, 4>;

// Writes the n bytes at `from` to `to` XORed with `mask`, whose phase starts at the first byte;
// `to` may equal `from`. Works eight bytes at a time.
void mask_bytes(char* to, const char* from, std::size_t n, Mask mask);

// The longest client frame head: two bytes, an eight-byte length and the mask.
inline constexpr std::size_t kMaxClientFrameHead = 14;

// The head of a client frame with FIN set for a payload of `length` bytes masked with `mask`,
// written to `head`; its size.
std::size_t encode_client_frame_head(Opcode opcode, std::uint64_t length, Mask mask,
                                     std::span<std::uint8_t, kMaxClientFrameHead> head);

// One client frame with FIN set, masked with `mask`, in place of what `frame` held (its storage
// is reused, so a writer that keeps one string allocates only when a message outgrows it).
void encode_client_frame_into(std::string& frame, Opcode opcode, std::string_view payload, Mask mask);
std::string encode_client_frame(Opcode opcode, std::string_view payload, Mask mask);

// Reassembles server frames into messages. Control frames may arrive between the fragments
// of a data message and are returned on their own.
class MessageReader {
 public:
  void feed(std::string_view bytes);
  // Room for at least `n` more bytes, for a read to fill in place; `commit` then says how many
  // it wrote. Spares the copy that `feed` makes.
  std::span<char> prepare(std::size_t n);
  void commit(std::size_t n);
  // A whole message, none yet (feed more), or why the stream is broken.
  [[nodiscard]] std::expected<std::optional<Message>, ProtocolError> next();

 private:
  std::string_view unread() const { return {storage_.data() + begin_, end_ - begin_}; }

  // Bytes received live in storage_[begin_, end_). The unread bytes move to the front only when
  // the room behind them runs short, and the storage grows to twice a read, so the move is rare.
  std::vector<char> storage_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::optional<MessageKind> partial_kind_;
  std::string partial_;
};

// Standard Base64 with padding (RFC 4648 section 4), as the handshake's key and accept values
// are written.
std::string base64(std::string_view bytes);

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
