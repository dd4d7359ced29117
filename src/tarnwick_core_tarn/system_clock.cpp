/*
 * Blocks the calling thread for at least the given duration.
 */
#include "tarnwick_core_tarn/system_clock.h"

#include <thread>

namespace tarnwick_core_tarn {

void SystemClock::sleep(std::chrono::nanoseconds duration) const { std::this_thread::sleep_for(duration); }

}  // namespace tarnwick_core_tarn
