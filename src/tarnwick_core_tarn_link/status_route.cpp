/*
 * Builds the status answer from two sources: the tracker supplies the history of dials, the bridge
 * status says what is up right now. The hook binds the tracker, and the bridge passes in its own
 * status with each request.
 */
#include "tarnwick_core_tarn_link/status_route.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace tarnwick_core_tarn_link::status_route {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no infinity or NaN: such a value is written as null.
Json seconds_value(double seconds) { return std::isfinite(seconds) ? Json(seconds) : Json(nullptr); }

Json optional_seconds(const std::optional<double>& seconds) {
  return seconds ? seconds_value(*seconds) : Json(nullptr);
}

}  // namespace

std::optional<vorn_transport::journal_bridge::LocalResponse> status_route(
    const vorn_core::bridge::RequestHead& head, const vorn_transport::journal_bridge::JournalBridgeStatus& bridge,
    const status_tracker::StatusTracker& tracker) {
  if (head.path() != kStatusPath) return std::nullopt;
  // One snapshot serves the whole answer, so the age and the failure fields describe the same
  // moment.
  const auto [state, now] = tracker.snapshot();
  const bool connected = bridge.carrier_up;

  Json age = nullptr;
  // The tracker keeps the last connection time after a carrier drops, hence the test for
  // connected. The clock may step back: with now 100 and a connection at 103 the age is 0, not -3.
  if (connected && state.last_connected_at) age = seconds_value(std::max(now - *state.last_connected_at, 0.0));
  Json failure = nullptr;
  if (state.last_failure) {
    failure = Json::object();
    failure["at"] = seconds_value(state.last_failure->at);
    failure["detail"] = state.last_failure->detail;
    failure["reason"] = state.last_failure->reason;
  }

  // ordered_json writes keys in insertion order, so these statements fix the order of the output.
  Json body = Json::object();
  body["active_requests"] = bridge.active_requests;
  body["connected_age_seconds"] = std::move(age);
  // Health needs both flags, while state looks at the carrier first: a carrier that is up without
  // a listener reads "connected" but "unhealthy".
  body["health"] = connected && bridge.listener_active ? "healthy" : "unhealthy";
  body["last_connected_at"] = optional_seconds(state.last_connected_at);
  body["last_failure"] = std::move(failure);
  body["manager_alive"] = bridge.listener_active;
  body["next_retry_at"] = nullptr;
  body["reconnect_count"] = state.reconnect_count;
  body["state"] = connected ? "connected" : bridge.listener_active ? "disconnected" : "closed";
  // The failure texts are the dial's own ASCII words, so the replacing handler never acts.
  return vorn_transport::journal_bridge::LocalResponse{
      .content_type = "application/json",
      .body = body.dump(-1, ' ', false, Json::error_handler_t::replace),
      .status = 200};
}

// The hook shares ownership, so the tracker lives as long as the hook does.
vorn_transport::journal_bridge::LocalRouteHook status_route_hook(std::shared_ptr<status_tracker::StatusTracker> tracker) {
  return [tracker = std::move(tracker)](const vorn_core::bridge::RequestHead& head,
                                        const vorn_transport::journal_bridge::JournalBridgeStatus& bridge) {
    return status_route(head, bridge, *tracker);
  };
}

}  // namespace tarnwick_core_tarn_link::status_route
