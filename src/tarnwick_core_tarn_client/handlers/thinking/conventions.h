// What every `tarn call thinking` command shares beyond the handler kit. Commands with
// parameters parse their words (long options only, the last occurrence counts, surplus
// positionals ignored); commands without do not look at them. A missing required argument is a
// plain line with exit 1, never the usage box. Every request has timeout class Standard and at
// most one query parameter; every JSON output is pretty with non-ASCII escaped.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::thinking {

// A request printed whole as JSON, or its failure.
CommandOutput reply_output(const std::expected<JsonValue, ZudevoError>& reply);

// The provider configuration, read from `route`.
[[nodiscard]] std::expected<JsonValue, ZudevoError> fetch_providers(HttpTransport& transport, kit::Route route);
// The provider configuration's "active_lane" (a copy), or {} when it has none; request errors
// are passed on unchanged.
[[nodiscard]] std::expected<JsonValue, ZudevoError> fetch_active_lane(HttpTransport& transport, kit::Route route);

}  // namespace tarnwick_core_tarn_client::handlers::thinking
