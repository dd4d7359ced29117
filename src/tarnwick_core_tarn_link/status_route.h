// The gateway's own route: a request for "/_tarnwick/link/status" is answered by the gateway with
// a JSON snapshot of the link (the tracker's record of dials and the bridge's status) instead of
// being forwarded to the home.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "tarnwick_core_tarn_link/status_tracker.h"
#include "vorn_core/bridge.h"
#include "vorn_transport/journal_bridge.h"

namespace tarnwick_core_tarn_link::status_route {

inline constexpr std::string_view kStatusPath = "/_tarnwick/link/status";

// The answer for the status path (compared exactly, the query left aside; any method); none for
// every other request, which the bridge then forwards.
std::optional<vorn_transport::journal_bridge::LocalResponse> status_route(
    const vorn_core::bridge::RequestHead& head, const vorn_transport::journal_bridge::JournalBridgeStatus& bridge,
    const status_tracker::StatusTracker& tracker);

// The bridge's local-route hook around `status_route`, holding the tracker.
vorn_transport::journal_bridge::LocalRouteHook status_route_hook(std::shared_ptr<status_tracker::StatusTracker> tracker);

}  // namespace tarnwick_core_tarn_link::status_route
