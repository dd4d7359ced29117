// A loopback TCP port that refuses connections for as long as the test holds it. Picking a free
// port and closing it leaves the port to whichever program binds it next, and a listener there
// turns an expected refusal into a connection; held bound (and never listening), no other socket
// can take it.
#pragma once

#include <cstdint>

namespace tarnwick_test {

class ClosedPort {
 public:
  ClosedPort();  // throws when no loopback port can be had
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

}  // namespace tarnwick_test
