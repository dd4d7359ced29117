// A transport error of the link as the link commands' records carry it: its kind, the relay's own
// number for how it ended a connection, which control request it rejected, and the HTTP status.
// Serving and pairing both report through this one conversion.
#pragma once

#include "tarnwick_core_tarn_client/link_records.h"
#include "vorn_transport/transport_error.h"

namespace tarnwick_core_tarn_link {

tarnwick_core_tarn_client::LinkTransportFailure link_transport_failure(const vorn_transport::TransportError& error);

}  // namespace tarnwick_core_tarn_link
