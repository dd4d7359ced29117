// What a resident command waits on while it serves.
#pragma once

namespace tarnwick_core_tarn_client {

// The resident command's stop request; the front end's implementation waits for SIGINT or
// SIGTERM.
class ShutdownSignal {
 public:
  virtual ~ShutdownSignal() = default;
  // Blocks until shutdown is requested; gives the number of the signal that requested it.
  virtual int wait() = 0;
};

}  // namespace tarnwick_core_tarn_client
