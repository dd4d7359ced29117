// A TLS server on 127.0.0.1 and an ephemeral port that echoes every byte back, for tests and
// benchmarks of TLS clients. It presents the chain and key it is given and, when asked, requests a
// client certificate (without judging it) and records whether one came.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarnwick_test {

struct TlsServerIdentity {
  std::string chain_pem;  // the leaf first, then any further certificates to present
  std::string key_pem;
  bool request_client_certificate = false;
};

class TlsEchoServer {
 public:
  explicit TlsEchoServer(TlsServerIdentity identity);
  ~TlsEchoServer();
  TlsEchoServer(const TlsEchoServer&) = delete;
  TlsEchoServer& operator=(const TlsEchoServer&) = delete;

  std::uint16_t port() const;
  // How many handshakes completed, and how many of them came with a client certificate.
  int handshakes() const;
  int client_certificates() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick_test
