// What the link commands tell the user when the link client fails. Serving and pairing share the
// transport failure's kinds but word them differently: serving says what to check, pairing says
// to start again with a fresh code.
#pragma once

#include <string>

#include "tarnwick_core_tarn_client/link_records.h"

namespace tarnwick_core_tarn_client::handlers::link {

std::string link_serve_error_message(const LinkServeFailure& failure);
std::string pairing_error_message(const LinkJoinFailure& failure);

}  // namespace tarnwick_core_tarn_client::handlers::link
