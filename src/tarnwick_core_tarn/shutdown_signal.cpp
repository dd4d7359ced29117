/*
 * Waits for a stop request by taking one pending signal from the blocked set and returning its
 * number.
 */
#include "tarnwick_core_tarn/shutdown_signal.h"

#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_tarn {

int RealShutdownSignal::wait() {
  int signal = 0;
  if (::sigwait(&blocked_, &signal) != 0) {
    tarnwick_core_support::fatal("sigwait on a blocked SIGINT/SIGTERM set cannot fail");
  }
  return signal;
}

}  // namespace tarnwick_core_tarn
