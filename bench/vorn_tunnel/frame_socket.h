// Blocking WebSocket ends for the tunnel benchmark, cheap enough per byte that they never limit
// what they measure: they write frames built before the clock starts, and read frames only to
// count their payload bytes (a masked payload is counted, never unmasked).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_bench {

// One frame with FIN set: masked with a fixed key, as a client sends it, or not, as a server does.
std::string frame(std::uint8_t opcode, std::string_view payload, bool masked);
// `count` Binary frames of `message_size` patterned payload bytes each, one after another.
std::string binary_frames(std::size_t message_size, std::size_t count, bool masked);

// A connected TCP socket, owned, with the Nagle delay off.
class StreamSocket {
 public:
  explicit StreamSocket(int fd);
  ~StreamSocket();
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;

  // Writes all of `bytes`; throws when the connection fails.
  void write_all(std::string_view bytes) const;
  // Writes `bytes` again and again until `total` bytes are written (the last copy cut short).
  void write_repeated(std::string_view bytes, std::size_t total) const;
  // Reads and drops exactly `n` bytes; throws when the connection ends first.
  void read_exactly(std::size_t n);
  // One read of up to `limit` bytes into `into`; 0 at the end of the stream.
  std::size_t read_some(char* into, std::size_t limit) const;

 private:
  int fd_;
  std::vector<char> scratch_ = std::vector<char>(256 * 1024);
};

// A socket connected to 127.0.0.1:`port`.
int connect_loopback(std::uint16_t port);

// A TCP listener on 127.0.0.1 (port 0: an ephemeral one).
class Listener {
 public:
  explicit Listener(std::uint16_t port);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::uint16_t port() const { return port_; }
  // The next connection's descriptor, or -1 when none came within `timeout`.
  int accept_fd(std::chrono::milliseconds timeout) const;

 private:
  int fd_;
  std::uint16_t port_;
};

// One WebSocket end after the opening handshake.
class FrameSocket {
 public:
  explicit FrameSocket(int fd) : stream_(fd) {}

  void write_frames(std::string_view frames) const { stream_.write_all(frames); }
  void write_frames_repeated(std::string_view frames, std::size_t total) const {
    stream_.write_repeated(frames, total);
  }
  // Reads frames until `n` payload bytes of data messages have arrived; control frames are
  // skipped. Throws at the end of the stream or on a Close.
  void read_payload(std::size_t n);

 private:
  // Makes `n` unread bytes available at `begin_`.
  void fill(std::size_t n);

  StreamSocket stream_;
  std::vector<char> pending_ = std::vector<char>(256 * 1024);
  std::size_t begin_ = 0, end_ = 0;
  std::uint64_t payload_left_ = 0;  // of the frame being read
  bool counting_ = false;           // the frame being read is a data frame
};

// Server side: reads the upgrade request on `fd`, answers 101 and returns the request target.
std::string accept_upgrade(int fd);
// Client side: sends an upgrade request for `target` and reads the answer's head.
void request_upgrade(int fd, std::string_view target);

}  // namespace tarnwick_bench
