// The body of `activities update`: {"patch": {…}, "note": …}, from the field options or, when
// none is given, from a JSON object on standard input.
#pragma once

#include <expected>
#include <string_view>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::activities {

// True when a field option is given: the patch then comes from the options and standard input
// is not read.
bool update_from_options(const kit::Args<parameters::update>& args);

// The patch and note, or the error_output that ends the command before any request.
[[nodiscard]] std::expected<JsonValue, CommandOutput> build_update_body(const kit::Args<parameters::update>& args,
                                                                        std::string_view stdin_text);

}  // namespace tarnwick_core_tarn_client::handlers::activities
