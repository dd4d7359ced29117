// The link client's two seams as the `tarn` front end builds them: the runner of `tarn link
// serve` and the pairing of `tarn link join`. Only the client core's seam interfaces show here,
// no Asio and no link transport type, so the front end compiles without them and only this
// component's sources see the link's I/O.
#pragma once

#include <memory>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_link {

// The gateway runner with its standard limits (serve::VornLinkServeRunner).
std::unique_ptr<tarnwick_core_tarn_client::LinkServeRunner> make_link_serve_runner();

// The pairing seam with its standard limits (pairing_entry::VornLinkJoinPairingSeam).
std::unique_ptr<tarnwick_core_tarn_client::LinkJoinPairingSeam> make_link_join_pairing();

}  // namespace tarnwick_core_tarn_link
