// What every transcripts command shares: the not-running text for an unreachable
// server, and the day default. Each command parses its words with its own table.
#pragma once

#include <expected>
#include <string>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/env_defaults.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::transcripts {

// The day positional (`given`, nullptr when not given) when not empty, else TARN_DAY when not
// empty, else the day error.
[[nodiscard]] std::expected<std::string, CommandOutput> day_argument(const std::string* given,
                                                                     const kit::Environment& env);

// The member `key` of `object` when it is an array, else an empty array.
const JsonValue& array_member(const JsonValue& object, std::string_view key);

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
