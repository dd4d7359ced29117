#include "frame_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tarnwick_core_net/websocket_codec.h"
#include "tarnwick_core_support/ascii.h"

namespace tarnwick_bench {

namespace {

constexpr std::uint8_t kMask[4] = {0x37, 0xfa, 0x21, 0x3d};

void no_delay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// The head of an HTTP message, read a byte at a time so that nothing after it is consumed.
std::string read_head(int fd) {
  std::string head;
  while (!head.ends_with("\r\n\r\n")) {
    char c;
    if (::recv(fd, &c, 1, 0) != 1) throw std::runtime_error("connection ended inside an HTTP head");
    head += c;
    if (head.size() > 64 * 1024) throw std::runtime_error("HTTP head too large");
  }
  return head;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string frame(std::uint8_t opcode, std::string_view payload, bool masked) {
  std::string out;
  out += static_cast<char>(0x80 | opcode);
  const std::uint8_t mask_bit = masked ? 0x80 : 0x00;
  const std::uint64_t size = payload.size();
  if (size < 126) {
    out += static_cast<char>(mask_bit | size);
  } else if (size <= 0xFFFF) {
    out += static_cast<char>(mask_bit | 126);
    out += static_cast<char>(size >> 8);
    out += static_cast<char>(size & 0xFF);
  } else {
    out += static_cast<char>(mask_bit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xFF);
  }
  if (masked) out.append(reinterpret_cast<const char*>(kMask), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    out += static_cast<char>(masked ? static_cast<std::uint8_t>(payload[i]) ^ kMask[i & 3] : payload[i]);
  }
  return out;
}

std::string binary_frames(std::size_t message_size, std::size_t count, bool masked) {
  std::string payload(message_size, '\0');
  for (std::size_t i = 0; i < message_size; ++i) payload[i] = static_cast<char>(i * 131 + 7);
  const std::string one = frame(0x2, payload, masked);
  std::string frames;
  frames.reserve(one.size() * count);
  for (std::size_t i = 0; i < count; ++i) frames += one;
  return frames;
}

// ---- StreamSocket -------------------------------------------------------------------------

StreamSocket::StreamSocket(int fd) : fd_(fd) { no_delay(fd_); }

StreamSocket::~StreamSocket() { ::close(fd_); }

void StreamSocket::write_all(std::string_view bytes) const { send_all(fd_, bytes); }

void StreamSocket::write_repeated(std::string_view bytes, std::size_t total) const {
  for (std::size_t written = 0; written < total;) {
    const std::size_t n = std::min(bytes.size(), total - written);
    write_all(bytes.substr(0, n));
    written += n;
  }
}

std::size_t StreamSocket::read_some(char* into, std::size_t limit) const {
  for (;;) {
    const ssize_t n = ::recv(fd_, into, limit, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw std::runtime_error("recv failed");
  }
}

void StreamSocket::read_exactly(std::size_t n) {
  while (n > 0) {
    const std::size_t got = read_some(scratch_.data(), std::min(n, scratch_.size()));
    if (got == 0) throw std::runtime_error("connection ended early");
    n -= got;
  }
}

int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("connect failed");
  }
  return fd;
}

// ---- Listener -----------------------------------------------------------------------------

Listener::Listener(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr = loopback(port);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  socklen_t length = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
}

Listener::~Listener() { ::close(fd_); }

int Listener::accept_fd(std::chrono::milliseconds timeout) const {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return -1;
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

// ---- FrameSocket --------------------------------------------------------------------------

void FrameSocket::fill(std::size_t n) {
  if (end_ - begin_ >= n) return;
  if (begin_ + n > pending_.size()) {
    std::memmove(pending_.data(), pending_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ - begin_ < n) {
    const std::size_t got = stream_.read_some(pending_.data() + end_, pending_.size() - end_);
    if (got == 0) throw std::runtime_error("WebSocket ended");
    end_ += got;
  }
}

void FrameSocket::read_payload(std::size_t n) {
  while (n > 0) {
    if (payload_left_ == 0) {
      fill(2);
      const auto b0 = static_cast<std::uint8_t>(pending_[begin_]);
      const auto b1 = static_cast<std::uint8_t>(pending_[begin_ + 1]);
      const std::uint8_t opcode = b0 & 0x0F;
      if (opcode == 0x8) throw std::runtime_error("WebSocket closed");
      std::size_t header = 2 + ((b1 & 0x80) != 0 ? 4 : 0);
      std::uint64_t length = b1 & 0x7F;
      if (length == 126) header += 2;
      if (length == 127) header += 8;
      fill(header);
      const auto* h = reinterpret_cast<const std::uint8_t*>(pending_.data() + begin_);
      if (length == 126) length = (std::uint64_t{h[2]} << 8) | h[3];
      if (length == 127) {
        length = 0;
        for (int i = 2; i < 10; ++i) length = (length << 8) | h[i];
      }
      begin_ += header;
      payload_left_ = length;
      counting_ = opcode <= 0x2;
      if (length == 0) continue;
    }
    if (begin_ == end_) {
      begin_ = end_ = 0;
      fill(1);
    }
    const std::size_t available = std::min<std::uint64_t>(end_ - begin_, payload_left_);
    const std::size_t take = counting_ ? std::min(available, n) : available;
    begin_ += take;
    payload_left_ -= take;
    if (counting_) n -= take;
  }
}

// ---- Handshakes ---------------------------------------------------------------------------

std::string accept_upgrade(int fd) {
  const std::string head = read_head(fd);
  const auto target_start = head.find(' ') + 1;
  const std::string target = head.substr(target_start, head.find(' ', target_start) - target_start);
  std::string key;
  for (std::size_t at = head.find("\r\n"); at != std::string::npos && key.empty();) {
    const std::size_t next = head.find("\r\n", at + 2);
    const std::string_view line = std::string_view(head).substr(at + 2, next - at - 2);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos &&
        tarnwick_core_support::ascii::iequals(line.substr(0, colon), "Sec-WebSocket-Key")) {
      key = std::string(line.substr(colon + 2));
    }
    at = next;
    if (line.empty()) break;
  }
  send_all(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Accept: " + tarnwick_core_net::websocket_codec::accept_key(key) + "\r\n\r\n");
  return target;
}

void request_upgrade(int fd, std::string_view target) {
  std::string request = "GET ";
  request += target;
  request += " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
             "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  send_all(fd, request);
  if (!read_head(fd).starts_with("HTTP/1.1 101")) throw std::runtime_error("upgrade refused");
}

}  // namespace tarnwick_bench
