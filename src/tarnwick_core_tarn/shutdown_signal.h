// Resident mode's stop request: SIGINT or SIGTERM, taken synchronously with sigwait.
#pragma once

#include <csignal>

#include "tarnwick_core_tarn_client/resident.h"

namespace tarnwick_core_tarn {

class RealShutdownSignal final : public tarnwick_core_tarn_client::ShutdownSignal {
 public:
  // `blocked` must already be blocked in every thread of the process.
  explicit RealShutdownSignal(const sigset_t& blocked) : blocked_(blocked) {}
  int wait() override;

 private:
  sigset_t blocked_;
};

}  // namespace tarnwick_core_tarn
