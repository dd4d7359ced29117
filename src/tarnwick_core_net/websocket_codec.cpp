/*
 * Turns outgoing payloads into masked client frames, rebuilds whole messages from the bytes a
 * server sends, and checks the server's answer to the upgrade request. Received bytes enter the
 * reader through feed, or through prepare and then commit, and next takes frames from the front of
 * that same buffer. Data fragments gather in the reader's partial state until a final frame
 * completes them, while control frames bypass it. The handshake check recomputes the accept value
 * from the request's key.
 */
#include "tarnwick_core_net/websocket_codec.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/big_endian.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_net::websocket_codec {
namespace {

namespace ascii = tarnwick_core_support::ascii;
namespace big_endian = tarnwick_core_support::big_endian;

// Control opcodes are those with the top bit of the four-bit field set: 0x8, 0x9 and 0xA among the
// known ones.
bool is_control(std::uint8_t opcode) { return (opcode & 0x8) != 0; }

// Refuses, among others, 1005, 1006 and 1015, which RFC 6455 reserves for local reporting and bars
// from the wire.
bool close_code_allowed(std::uint16_t code) {
  if (code >= 3000 && code <= 4999) return true;
  switch (code) {
    case 1000: case 1001: case 1002: case 1003: case 1007: case 1008: case 1009: case 1010: case 1011:
      return true;
    default:
      return false;
  }
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// `token` must be in lower case, since only the list's items are folded: "keep-alive, Upgrade"
// holds "upgrade".
bool has_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (ascii::to_lower(trim(list.substr(0, comma))) == token) return true;
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

void mask_bytes(char* to, const char* from, std::size_t n, Mask mask) {
  // The mask twice over, in memory order: XORing a word loaded from payload offset 8k keeps
  // byte i paired with mask[i % 4].
  std::uint64_t word_mask;
  const std::uint8_t doubled[8] = {mask[0], mask[1], mask[2], mask[3], mask[0], mask[1], mask[2], mask[3]};
  std::memcpy(&word_mask, doubled, sizeof word_mask);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    // Going through memcpy allows unaligned buffers, and loading the whole word before storing it
    // allows masking in place.
    std::memcpy(&word, from + i, sizeof word);
    word ^= word_mask;
    std::memcpy(to + i, &word, sizeof word);
  }
  // i is a multiple of 8 here, so the up to seven bytes left start again at mask[0].
  for (; i < n; ++i) to[i] = static_cast<char>(from[i] ^ static_cast<char>(mask[i & 3]));
}

// The length picks the shortest form, as RFC 6455 demands: 125 gives a head of 6 bytes with the
// mask, 126 gives 8, and 65536 gives 14.
std::size_t encode_client_frame_head(Opcode opcode, std::uint64_t length, Mask mask,
                                     std::span<std::uint8_t, kMaxClientFrameHead> head) {
  std::size_t head_size = 0;
  head[head_size++] = static_cast<std::uint8_t>(0x80 | static_cast<std::uint8_t>(opcode));
  if (length < 126) {
    head[head_size++] = static_cast<std::uint8_t>(0x80 | length);
  } else if (length <= 0xFFFF) {
    head[head_size++] = 0x80 | 126;
    big_endian::write(&head[head_size], length, 2);
    head_size += 2;
  } else {
    head[head_size++] = 0x80 | 127;
    big_endian::write(&head[head_size], length, 8);
    head_size += 8;
  }
  for (const auto b : mask) head[head_size++] = b;
  return head_size;
}

// `payload` must not point into `frame`, whose storage is resized and overwritten before the
// payload is read.
void encode_client_frame_into(std::string& frame, Opcode opcode, std::string_view payload, Mask mask) {
  std::array<std::uint8_t, kMaxClientFrameHead> head;
  const std::size_t head_size = encode_client_frame_head(opcode, payload.size(), mask, head);
  // A frame the size of the last one is resized without any fill; every byte is written below.
  // (GCC 12's resize_and_overwrite keeps the old size when shrinking, so it is not used here.)
  frame.resize(head_size + payload.size());
  std::memcpy(frame.data(), head.data(), head_size);
  mask_bytes(frame.data() + head_size, payload.data(), payload.size(), mask);
}

std::string encode_client_frame(Opcode opcode, std::string_view payload, Mask mask) {
  std::string frame;
  encode_client_frame_into(frame, opcode, payload, mask);
  return frame;
}

void MessageReader::feed(std::string_view bytes) {
  // An empty view may carry a null pointer, which must not reach memcpy.
  if (bytes.empty()) return;
  std::memcpy(prepare(bytes.size()).data(), bytes.data(), bytes.size());
  commit(bytes.size());
}

// Returns the whole free tail, which may be longer than n. Moving or growing the storage
// invalidates spans handed out earlier, so fill and commit one span before preparing the next.
std::span<char> MessageReader::prepare(std::size_t n) {
  if (begin_ == end_) begin_ = end_ = 0;
  if (storage_.size() - end_ < n) {
    if (begin_ > 0) {
      std::memmove(storage_.data(), storage_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    // For n = 4096, empty storage grows to 8192 bytes; with 10000 unread bytes at the front and no
    // sufficient room behind them, it grows to 14096.
    if (storage_.size() - end_ < n) storage_.resize(std::max(2 * n, end_ + n));
  }
  return {storage_.data() + end_, storage_.size() - end_};
}

// n must not exceed the size of the span prepare returned; nothing checks it here.
void MessageReader::commit(std::size_t n) { end_ += n; }

// Each call returns at most one message, so call it until it gives none before waiting for more
// bytes. A frame is consumed only once it is complete; until then its head is parsed afresh on
// every call.
std::expected<std::optional<Message>, ProtocolError> MessageReader::next() {
  for (;;) {
    const std::string_view in = unread();
    if (in.size() < 2) return std::nullopt;
    const auto b0 = static_cast<std::uint8_t>(in[0]);
    const auto b1 = static_cast<std::uint8_t>(in[1]);
    const bool fin = (b0 & 0x80) != 0;
    const std::uint8_t opcode = b0 & 0x0F;
    if ((b0 & 0x70) != 0) return std::unexpected(ProtocolError::ReservedBits);
    if ((b1 & 0x80) != 0) return std::unexpected(ProtocolError::MaskedServerFrame);
    if (opcode != 0 && opcode != 1 && opcode != 2 && opcode != 8 && opcode != 9 && opcode != 10) {
      return std::unexpected(ProtocolError::UnknownOpcode);
    }
    std::uint64_t length = b1 & 0x7F;
    std::size_t header = 2;
    if (length == 126) {
      if (in.size() < 4) return std::nullopt;
      length = big_endian::read(&in[2], 2);
      if (length < 126) return std::unexpected(ProtocolError::BadLength);
      header = 4;
    } else if (length == 127) {
      if (in.size() < 10) return std::nullopt;
      length = big_endian::read(&in[2], 8);
      // A length of 65535 or less fits the two-byte form, so it is refused here as not minimal.
      if ((length >> 63) != 0 || length <= 0xFFFF) return std::unexpected(ProtocolError::BadLength);
      header = 10;
    }
    if (is_control(opcode) && (!fin || length > 125)) return std::unexpected(ProtocolError::BadControlFrame);
    // A control frame is not part of the message being gathered, so the fragments do not count
    // against its size.
    const std::size_t already = is_control(opcode) ? 0 : partial_.size();
    // The subtraction cannot wrap, because this same check keeps partial_ within the limit. It
    // runs before the payload has arrived, so an oversized frame is refused on its head alone.
    if (length > kMaxMessageSize - already) return std::unexpected(ProtocolError::TooLarge);
    if (in.size() - header < length) return std::nullopt;
    const std::string_view payload = in.substr(header, static_cast<std::size_t>(length));
    // Only the index moves, so `payload` still views valid bytes in the storage for the rest of
    // this pass.
    begin_ += header + static_cast<std::size_t>(length);

    if (is_control(opcode)) {
      if (opcode == 0x8) {
        // An empty Close payload is allowed, but a single byte cannot hold the two-byte code.
        if (payload.size() == 1) return std::unexpected(ProtocolError::BadClosePayload);
        if (payload.size() >= 2) {
          const std::uint16_t code = big_endian::read_u16(payload.data());
          if (!close_code_allowed(code)) return std::unexpected(ProtocolError::BadClosePayload);
          if (!tarnwick_core_support::utf8::is_valid(payload.substr(2))) return std::unexpected(ProtocolError::InvalidUtf8);
        }
        return Message{MessageKind::Close, std::string(payload)};
      }
      return Message{opcode == 0x9 ? MessageKind::Ping : MessageKind::Pong, std::string(payload)};
    }
    if (opcode == 0x0) {
      // partial_kind_, not partial_, tells whether a message is open, since its first fragment may
      // be empty.
      if (!partial_kind_) return std::unexpected(ProtocolError::UnexpectedContinuation);
    } else {
      if (partial_kind_) return std::unexpected(ProtocolError::InterleavedMessage);
      partial_kind_ = opcode == 0x1 ? MessageKind::Text : MessageKind::Binary;
    }
    if (!fin) {
      partial_.append(payload);
      continue;
    }
    // A message in one frame, the usual case, is copied out once; fragments were gathered above.
    Message message{*partial_kind_, partial_.empty() ? std::string(payload) : std::move(partial_.append(payload))};
    // A moved-from string has unspecified contents, so it is cleared before the next message.
    partial_.clear();
    partial_kind_.reset();
    // Checked on the whole message, because a character may be split between two fragments.
    if (message.kind == MessageKind::Text && !tarnwick_core_support::utf8::is_valid(message.payload)) {
      return std::unexpected(ProtocolError::InvalidUtf8);
    }
    return message;
  }
}

// A 20-byte digest takes 4 * (22 / 3) = 28 characters, plus one for the NUL, which the final
// resize drops.
std::string base64(std::string_view bytes) {
  // EVP_EncodeBlock writes the whole groups of four and a terminating NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string accept_key(std::string_view key) {
  std::string input(key);
  // The GUID follows the key in its Base64 form, as sent in the header, not the decoded bytes.
  input += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  return base64({reinterpret_cast<const char*>(digest), SHA_DIGEST_LENGTH});
}

std::optional<HandshakeResponse> parse_handshake_response(std::string_view head, std::string_view key) {
  auto line_end = head.find("\r\n");
  if (line_end == std::string_view::npos) return std::nullopt;
  const std::string_view status_line = head.substr(0, line_end);
  // The prefix takes 9 characters and the status code 3, hence the minimum of 12; a reason phrase
  // is optional.
  if (!status_line.starts_with("HTTP/1.1 ") || status_line.size() < 12) return std::nullopt;
  const std::string_view code = status_line.substr(9, 3);
  if (!tarnwick_core_support::ascii::all_digits(code)) return std::nullopt;
  if (status_line.size() > 12 && status_line[12] != ' ') return std::nullopt;
  HandshakeResponse response;
  response.status = static_cast<std::uint16_t>((code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'));
  // Any other status is returned with valid_upgrade false and its headers unread, so the caller
  // can report the refusal.
  if (response.status != 101) return response;

  bool upgrade = false, connection = false, accept = false, extras = false;
  std::string_view rest = head.substr(line_end + 2);
  while (!rest.empty()) {
    line_end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, line_end);
    rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 2);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string name = ascii::to_lower(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    // Upgrade must match as a whole and Connection may be a list, both in any case; the accept
    // value is compared exactly because Base64 is case-sensitive.
    if (name == "upgrade") upgrade = ascii::to_lower(value) == "websocket";
    else if (name == "connection") connection = has_token(value, "upgrade");
    else if (name == "sec-websocket-accept") accept = value == accept_key(key);
    else if (name == "sec-websocket-extensions" || name == "sec-websocket-protocol") extras = true;  // none offered
  }
  response.valid_upgrade = upgrade && connection && accept && !extras;
  return response;
}

}  // namespace tarnwick_core_net::websocket_codec
