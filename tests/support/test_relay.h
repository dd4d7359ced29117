// A relay server for tests, on 127.0.0.1 and an ephemeral port, built on Boost.Beast's
// WebSocket server so our own client meets an independent implementation. It speaks both sides
// of the relay contract:
// - home side: the listen session ("/session/listen") on which the test announces tunnels, and
//   one WebSocket per tunnel ("/tunnel/<id>"), each of which the test can refuse with a status,
//   leave hanging, or drive message by message;
// - observer side: the control endpoints ("/enroll/device", "/token/refresh") answered with raw
//   scripted bytes (split, slow, unterminated, oversized) and recorded byte for byte, and the dial
//   endpoints ("/session/dial", "/session/pair-dial"), refused with a status, piped to a loopback
//   port, or driven by the test.
// Given a server identity, it also listens for TLS on a second port (control endpoints only).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/tls_echo_server.h"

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
  // A Close with `code`, or without any payload when none (returns at once).
  virtual void close_with(std::optional<std::uint16_t> code) = 0;
  virtual void drop() = 0;   // the TCP connection without a Close
  // The next message the home sent, or the end; none on time-out.
  virtual std::optional<RelayMessage> read(std::chrono::milliseconds timeout) = 0;
};

// One scripted answer of a control endpoint: raw bytes written chunk by chunk.
struct ControlReply {
  std::vector<std::string> chunks;
  std::chrono::milliseconds pause{0};  // before every chunk after the first
  bool close_after = true;             // else the connection stays open until the client goes
};

// "200" with a JSON body and its content-length, in one chunk.
ControlReply json_reply(int status, const std::string& body);

// What the dial endpoints do with an upgrade.
struct DialBehaviour {
  int refuse_status = 0;        // answer with this status instead of 101
  std::size_t refuse_first = 0;  // with refuse_status: refuse only this many dials, then go on (0: all)
  std::uint16_t pipe_port = 0;  // else: 101, then a byte pipe to 127.0.0.1:<pipe_port>
  // With neither, the accepted socket is handed to the test (wait_dial).
};

class TestRelay {
 public:
  TestRelay();
  // Also listens for TLS (control endpoints only) with this identity on tls_port().
  explicit TestRelay(TlsServerIdentity tls);
  ~TestRelay();
  TestRelay(const TestRelay&) = delete;
  TestRelay& operator=(const TestRelay&) = delete;

  std::uint16_t port() const;
  std::string base_url() const;  // "http://127.0.0.1:<port>"
  std::uint16_t tls_port() const;
  std::string tls_base_url() const;  // "https://127.0.0.1:<tls_port>"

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

  // Answers every later request to control `path` with `reply` (unscripted paths get 404).
  void script_control(const std::string& path, ControlReply reply);
  // Every control request received, byte for byte (head and body).
  std::vector<std::string> control_requests() const;

  void set_dial(DialBehaviour behaviour);
  // The n-th dial or pair-dial socket handed to the test (0-based).
  std::shared_ptr<RelayPeer> wait_dial(std::size_t index, std::chrono::milliseconds timeout);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick_test
