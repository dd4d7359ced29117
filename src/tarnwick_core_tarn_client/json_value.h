// The JSON value every command works with: objects keep the order their members arrived in.
#pragma once

#include <nlohmann/json.hpp>

namespace tarnwick_core_tarn_client {

using JsonValue = nlohmann::ordered_json;

}  // namespace tarnwick_core_tarn_client
