// How the relay ended a connection, by the relay's own numbers, which both link failure records
// carry (2 is unused).
#pragma once

#include <cstdint>

#include "vorn_transport/transport_error.h"

namespace tarnwick_core_tarn_link::relay_termination {

std::uint8_t termination_number(vorn_transport::RelayTerminationKind kind);

}  // namespace tarnwick_core_tarn_link::relay_termination
