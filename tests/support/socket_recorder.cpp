/*
 * Accepts connections on a loopback TCP or Unix stream socket and keeps the bytes each peer sends,
 * for a test to inspect or wait for. One thread per listener accepts, and with reading on each
 * connection has its own thread that appends to its buffer. Both levels work alike: the thread
 * changes state under a mutex and notifies a condition variable on which the wait methods sleep
 * with a timeout. Destructors shut the socket down to wake the blocked thread, join it, and only
 * then close the descriptor.
 */
#include "support/socket_recorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fmt/core.h>

namespace tarnwick_test {

// Takes ownership of `fd`, which the destructor closes. With `reading` false no thread starts, so
// nothing is ever recorded and `wait_eof` runs out its timeout.
RecordedConnection::RecordedConnection(int fd, bool reading) : fd_(fd) {
  if (!reading) return;
  reader_ = std::thread([this] {
    char buffer[65536];
    for (;;) {
      // Called without the lock, so a silent peer does not block `received` or the waits.
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard lock(mutex_);
      // Zero is the peer's orderly end, a negative value a failed connection; bytes recorded
      // before stay readable.
      if (n <= 0) {
        eof_ = true;
        changed_.notify_all();
        return;
      }
      received_.append(buffer, static_cast<std::size_t>(n));
      changed_.notify_all();
    }
  });
}

RecordedConnection::~RecordedConnection() {
  ::shutdown(fd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  ::close(fd_);
}

std::string RecordedConnection::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// Counts everything since the connection began: after 10 recorded bytes, `n` = 12 waits for two
// more.
bool RecordedConnection::wait_bytes(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return received_.size() >= n; });
}

bool RecordedConnection::wait_eof(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return eof_; });
}

void RecordedConnection::send(const std::string& bytes) const {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // The kernel may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
    // peer into an error return instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Half-close: the peer reads end of stream, while its own bytes are still recorded.
void RecordedConnection::shutdown_write() const { ::shutdown(fd_, SHUT_WR); }

SocketRecorder::SocketRecorder(int listen_fd, std::uint16_t port, bool reading)
    : listen_fd_(listen_fd), port_(port), reading_(reading) {
  acceptor_ = std::thread([this] { accept_loop(); });
}

std::unique_ptr<SocketRecorder> SocketRecorder::tcp(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    ::close(fd);
    throw std::runtime_error(fmt::format("cannot listen on 127.0.0.1:{}: {}", port, std::strerror(errno)));
  }
  // With `port` 0 the system picks a free port, so the real one is read back.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return std::unique_ptr<SocketRecorder>(new SocketRecorder(fd, ntohs(addr.sin_port), true));
}

std::unique_ptr<SocketRecorder> SocketRecorder::unix_socket(const std::string& path, bool reading) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for its terminating NUL, which the copy below includes.
  if (path.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on " + path);
  }
  return std::unique_ptr<SocketRecorder>(new SocketRecorder(fd, 0, reading));
}

SocketRecorder::~SocketRecorder() {
  ::shutdown(listen_fd_, SHUT_RDWR);
  // After this join no connection can be added. Clearing the list drops only the recorder's share;
  // a connection the test still holds lives on.
  acceptor_.join();
  ::close(listen_fd_);
  std::lock_guard lock(mutex_);
  connections_.clear();
}

void SocketRecorder::accept_loop() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted call or a peer that gave up before being accepted does not end the
      // listener.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    auto connection = std::make_shared<RecordedConnection>(fd, reading_);
    std::lock_guard lock(mutex_);
    connections_.push_back(std::move(connection));
    changed_.notify_all();
  }
}

std::size_t SocketRecorder::connection_count() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

std::shared_ptr<RecordedConnection> SocketRecorder::wait_connection(std::size_t index,
                                                                    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return connections_.size() > index; })) return nullptr;
  return connections_[index];
}

std::string SocketRecorder::all_received() const {
  std::vector<std::shared_ptr<RecordedConnection>> connections;
  {
    // Copies the pointers only, so no connection's lock is taken while the list is locked.
    std::lock_guard lock(mutex_);
    connections = connections_;
  }
  std::string all;
  for (const auto& c : connections) all += c->received();
  return all;
}

// Text after the last newline is left out: "a\nb" gives just "a".
std::vector<std::string> SocketRecorder::lines() const {
  std::vector<std::string> out;
  const std::string all = all_received();
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(all.substr(start, end - start));
  }
  return out;
}

// Polls every 10 ms, because new bytes notify the connection's condition variable, not the
// recorder's. `done` runs at least once, even with a zero timeout.
bool SocketRecorder::wait_lines(const std::function<bool(const std::vector<std::string>&)>& done,
                                std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done(lines())) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tarnwick_test
