/*
 * Creates the two concrete seams with default-constructed limits and returns them as interface
 * pointers that the caller owns.
 */
#include "tarnwick_core_tarn_link/link_seams.h"

#include "tarnwick_core_tarn_link/pairing_entry.h"
#include "tarnwick_core_tarn_link/serve.h"

namespace tarnwick_core_tarn_link {

std::unique_ptr<tarnwick_core_tarn_client::LinkServeRunner> make_link_serve_runner() {
  return std::make_unique<serve::VornLinkServeRunner>();
}

std::unique_ptr<tarnwick_core_tarn_client::LinkJoinPairingSeam> make_link_join_pairing() {
  return std::make_unique<pairing_entry::VornLinkJoinPairingSeam>();
}

}  // namespace tarnwick_core_tarn_link
