/*
 * Switches over the transport's termination kinds without a default label, so a compiler can warn
 * when a new kind has no case.
 */
#include "tarnwick_core_tarn_link/relay_termination.h"

namespace tarnwick_core_tarn_link::relay_termination {

std::uint8_t termination_number(vorn_transport::RelayTerminationKind kind) {
  using K = vorn_transport::RelayTerminationKind;
  switch (kind) {
    case K::HomeOffline:
      return 0;
    case K::Unauthorized:
      return 1;
    case K::UnknownInstance:
      return 3;
    case K::PairWindowClosed:
      return 4;
    case K::Overflow:
      return 5;
    case K::Abnormal:
      return 6;
    case K::UpgradeRejected:
      return 7;
    case K::Stalled:
      return 8;
  }
  // Only a value outside the listed enumerators gets here; it shares 6 with Abnormal.
  return 6;
}

}  // namespace tarnwick_core_tarn_link::relay_termination
