// The benchmark's stand-in relay: it accepts WebSocket upgrades on 127.0.0.1 and hands each
// socket, as a FrameSocket, to whoever waits for its path. Everything else a relay does is the
// benchmark's to script with prebuilt frames.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frame_socket.h"

namespace tarnwick_bench {

class FrameRelay {
 public:
  FrameRelay();
  ~FrameRelay();
  FrameRelay(const FrameRelay&) = delete;
  FrameRelay& operator=(const FrameRelay&) = delete;

  std::uint16_t port() const { return listener_.port(); }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port()); }
  // The first socket upgraded on `path` (the request target without its query) not yet taken;
  // throws when none came within `timeout`.
  std::unique_ptr<FrameSocket> wait(const std::string& path, std::chrono::milliseconds timeout);

 private:
  void accept_loop();

  Listener listener_{0};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::multimap<std::string, std::unique_ptr<FrameSocket>> upgraded_;
  bool stopping_ = false;
  std::thread acceptor_;
};

}  // namespace tarnwick_bench
