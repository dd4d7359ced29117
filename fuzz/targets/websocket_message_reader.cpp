// Feeds arbitrary server bytes (what a relay sends) to the WebSocket message reader in pieces of
// varying size. Every message it gives must keep the protocol's bounds; once it reports a broken
// stream it is not asked again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tarnwick_core_net/websocket_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick_core_net::websocket_codec;
  if (size == 0) return 0;
  // The first byte picks the piece size, so one input exercises many split points.
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  MessageReader reader;
  std::size_t delivered = 0;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    reader.feed(bytes.substr(at, piece));
    for (;;) {
      auto message = reader.next();
      if (!message) return 0;
      if (!*message) break;
      const Message& m = **message;
      const bool control = m.kind == MessageKind::Close || m.kind == MessageKind::Ping || m.kind == MessageKind::Pong;
      if (control && m.payload.size() > 125) std::abort();
      if (m.kind == MessageKind::Close && m.payload.size() == 1) std::abort();
      if (m.payload.size() > kMaxMessageSize) std::abort();
      delivered += m.payload.size();
      // Payload bytes never exceed what was fed.
      if (delivered > bytes.size()) std::abort();
    }
  }
  return 0;
}
