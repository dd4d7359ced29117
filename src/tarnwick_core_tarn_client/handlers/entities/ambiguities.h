// Names the server could not settle on one entity: the review listing's pieces.
#pragma once

#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::handlers::entities {

// The non-empty `lane` texts of an array's objects, in array order.
std::vector<std::string> collect_lanes(const JsonValue& origins);

// The lines of one ambiguity: its head, where it was seen (each lane once, in byte order) and
// its ranked candidates.
std::vector<std::string> ambiguity_lines(const JsonValue& item);

}  // namespace tarnwick_core_tarn_client::handlers::entities
