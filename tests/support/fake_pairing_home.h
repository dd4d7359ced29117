// A home's link endpoint as pairing meets it, on 127.0.0.1 and an ephemeral port: TLS presenting
// the chain it is given (normally [leaf, CA]), link frames on stream 1, one pairing request whose
// token it checks, a client certificate issued from the request's CSR with its CA, and a pairing
// reply (instance id derived from its CA's public key, the issued certificate's fingerprint, an
// attestation, local endpoints). On command it misbehaves: it stalls the handshake, refuses,
// edits its reply, issues for another key, or hands the connection to a test's own script.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_certificates.h"
#include "support/tls_echo_server.h"
#include "vorn_core/frame.h"

namespace tarnwick_test {

// One request as the home read it off stream 1.
struct HomeRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string body;
};

// The server side of one framed TLS connection, for scripts that run on a thread of their own.
// Frames arrive through a queue filled by the home's reader; every call blocks for at most its
// timeout (writes for a few seconds).
class HomeConnection {
 public:
  virtual ~HomeConnection() = default;
  // The next frame the device sent; none at the end of the stream or on time-out.
  virtual std::optional<vorn_core::frame::Frame> next_frame(std::chrono::milliseconds timeout) = 0;
  // Whether the device ended the stream (close_notify or TCP end) and every frame was taken.
  virtual bool ended() = 0;
  // Writes wire bytes; false when they could not be written in time.
  virtual bool send(const vorn_core::Bytes& wire) = 0;
  // Frames of stream 1 up to END put together; none on time-out or a malformed head.
  virtual std::optional<HomeRequest> read_request(std::chrono::milliseconds timeout) = 0;
  // "HTTP/1.1 <status>" with a JSON body and its content-length as DATA frames, the last with END.
  virtual bool respond(int status, const std::string& body) = 0;
  // Ends the TCP connection without a TLS close_notify.
  virtual void close() = 0;
};

using HomeScript = std::function<void(HomeConnection&)>;

struct IssuedCertificate {
  std::string pem;
  certs::Der der;
};

// What the home does with a pairing request's CSR: a client certificate for its subject and key
// (or `other_key` when given), signed by `ca`; none when the CSR does not verify with its own key.
std::optional<IssuedCertificate> issue_from_csr(const std::string& csr_pem, const certs::Certificate& ca,
                                                evp_pkey_st* other_key = nullptr);

struct PairingHomeBehaviour {
  bool stall_handshake = false;  // accept TCP, never answer the TLS hello
  bool read = true;              // read what the device sends (else leave it in the socket)
  int status = 200;              // anything else: refuse with `refusal_body`
  std::string refusal_body = R"({"error":"pairing refused"})";
  bool issue_for_other_key = false;  // the client certificate carries a key of the home's own
  std::function<void(nlohmann::ordered_json& reply)> edit_reply;  // applied to the reply last
  // Applied to the reply's text after edit_reply: for texts no JSON value should hold.
  std::function<std::string(std::string text)> edit_reply_text;
  HomeScript script;  // replaces the pairing endpoint for every connection
};

class FakePairingHome {
 public:
  // Presents `identity` (leaf first), signs client certificates with `ca`, and accepts the
  // window token `token` (16 lowercase hex digits).
  FakePairingHome(certs::Certificate ca, TlsServerIdentity identity, std::string token);
  ~FakePairingHome();
  FakePairingHome(const FakePairingHome&) = delete;
  FakePairingHome& operator=(const FakePairingHome&) = delete;

  std::uint16_t port() const;
  void set_behaviour(PairingHomeBehaviour behaviour);

  // The journal identifier of its CA, the instance id it answers with.
  const std::string& instance_id() const;
  // TCP connections accepted, TLS handshakes completed, requests read.
  int connections() const;
  int handshakes() const;
  std::vector<HomeRequest> requests() const;
  // The client certificates it issued, PEM, in order.
  std::vector<std::string> issued() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick_test
