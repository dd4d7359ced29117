// Loopback listeners that record what their peers send: a TCP endpoint (the home's local link
// endpoint on 127.0.0.1:7657 in end-to-end tests) and a Unix-socket event bus that collects lines.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick_test {

// One accepted connection.
class RecordedConnection {
 public:
  explicit RecordedConnection(int fd, bool reading);
  ~RecordedConnection();

  std::string received() const;
  bool wait_bytes(std::size_t n, std::chrono::milliseconds timeout) const;
  // Waits until the peer has ended its side (or the connection failed).
  bool wait_eof(std::chrono::milliseconds timeout) const;
  void send(const std::string& bytes) const;
  void shutdown_write() const;

 private:
  int fd_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string received_;
  bool eof_ = false;
  std::thread reader_;
};

class SocketRecorder {
 public:
  // Listens on 127.0.0.1:`port` (SO_REUSEADDR).
  static std::unique_ptr<SocketRecorder> tcp(std::uint16_t port);
  // Listens on the Unix socket `path`; `reading` false accepts and never reads.
  static std::unique_ptr<SocketRecorder> unix_socket(const std::string& path, bool reading = true);
  ~SocketRecorder();

  std::uint16_t port() const { return port_; }
  std::size_t connection_count() const;
  std::shared_ptr<RecordedConnection> wait_connection(std::size_t index, std::chrono::milliseconds timeout) const;
  // Everything received on every connection, in connection order.
  std::string all_received() const;
  // The received text split into lines (without their "\n"), across connections.
  std::vector<std::string> lines() const;
  // Waits until `done(lines())` holds.
  bool wait_lines(const std::function<bool(const std::vector<std::string>&)>& done,
                  std::chrono::milliseconds timeout) const;

 private:
  SocketRecorder(int listen_fd, std::uint16_t port, bool reading);
  void accept_loop();

  int listen_fd_;
  std::uint16_t port_;
  bool reading_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::shared_ptr<RecordedConnection>> connections_;
  std::thread acceptor_;
};

}  // namespace tarnwick_test
