// A relay server for tests, on 127.0.0.1 and an ephemeral port, built on Boost.Beast's
// WebSocket server so the service's own client meets an independent implementation. It speaks
// the home side of the relay contract: the listen session ("/session/listen") on which the
// test announces tunnels, and one WebSocket per tunnel ("/tunnel/<id>"), each of which the
// test can refuse with a status, leave hanging, or drive message by message.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick_test {

struct RelayRequest {
  std::string target;                                        // path and query as received
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, in order
};

struct RelayMessage {
  bool closed = false;  // the home ended the socket (Close frame or TCP end)
  bool binary = false;
  std::string bytes;
};

// One accepted WebSocket, as the test sees it.
class RelayPeer {
 public:
  virtual ~RelayPeer() = default;
  virtual const RelayRequest& request() const = 0;
  virtual void send_text(const std::string& text) = 0;
  virtual void send_binary(const std::string& bytes) = 0;
  virtual void send_pings(int count) = 0;
  virtual void close() = 0;  // a Close with code 1000 (returns at once)
  virtual void drop() = 0;   // the TCP connection without a Close
  // The next message the home sent, or the end; none on time-out.
  virtual std::optional<RelayMessage> read(std::chrono::milliseconds timeout) = 0;
};

class TestRelay {
 public:
  TestRelay();
  ~TestRelay();
  TestRelay(const TestRelay&) = delete;
  TestRelay& operator=(const TestRelay&) = delete;

  std::uint16_t port() const;
  std::string base_url() const;  // "http://127.0.0.1:<port>"

  // Answer the upgrade of every later listen session, or of tunnel `id`, with `status`.
  void refuse_listen(int status);
  void refuse_tunnel(const std::string& id, int status);
  // Accept tunnel `id`'s TCP connection and read its request, but never answer.
  void hang_tunnel(const std::string& id);

  // The n-th accepted listen session (0-based).
  std::shared_ptr<RelayPeer> wait_listen(std::size_t index, std::chrono::milliseconds timeout);
  // The first accepted tunnel socket for `id`.
  std::shared_ptr<RelayPeer> wait_tunnel(const std::string& id, std::chrono::milliseconds timeout);
  // Every upgrade request received so far (refused ones included).
  std::vector<RelayRequest> requests() const;
  bool wait_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick_test
