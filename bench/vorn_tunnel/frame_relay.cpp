/*
 * Accepts WebSocket connections on a background thread and hands them to callers by request path.
 * The accept loop stores each upgraded socket in a map under the mutex and signals; wait blocks
 * until its path appears, then moves the socket out, so the caller owns it. The destructor sets a
 * flag and joins the thread.
 */
#include "frame_relay.h"

#include <unistd.h>

#include <stdexcept>

namespace tarnwick_bench {

FrameRelay::FrameRelay() : acceptor_([this] { accept_loop(); }) {}

FrameRelay::~FrameRelay() {
  {
    // The lock must be released before the join, because the loop takes it to read the flag.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  acceptor_.join();
}

void FrameRelay::accept_loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    // The short timeout lets the loop see the flag even when nobody connects.
    const int fd = listener_.accept_fd(std::chrono::milliseconds(50));
    if (fd < 0) continue;
    try {
      std::string target = accept_upgrade(fd);
      // The query is dropped from the key: "/a?x=1" is found under "/a".
      std::string path = target.substr(0, target.find('?'));
      std::lock_guard lock(mutex_);
      upgraded_.emplace(std::move(path), std::make_unique<FrameSocket>(fd));
    } catch (const std::exception&) {
      ::close(fd);
      continue;
    }
    arrived_.notify_all();
  }
}

std::unique_ptr<FrameSocket> FrameRelay::wait(const std::string& path, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_for(lock, timeout, [&] { return upgraded_.contains(path); })) {
    throw std::runtime_error("no WebSocket upgraded on " + path);
  }
  auto found = upgraded_.find(path);
  auto socket = std::move(found->second);
  upgraded_.erase(found);
  return socket;
}

}  // namespace tarnwick_bench
