#include "vorn_core/relay.h"

#include <utility>

#include "tarnwick_core_support/url_text.h"

namespace vorn_core::relay {
namespace {

// "wss://" or "ws://" and the origin's remainder, copied unchecked, without one trailing '/'.
// A relay origin is always http(s): any other scheme is refused, and a second trailing '/'
// stays (the relay service's listen URLs differ on both points, from their own settings).
[[nodiscard]] std::expected<std::string, DialUrlError> websocket_base(std::string_view origin) {
  auto base = tarnwick_core_support::url_text::websocket_url(origin);
  if (!base) return std::unexpected(DialUrlError::UnsupportedScheme);
  if (base->ends_with('/')) base->pop_back();
  return std::move(*base);
}

}  // namespace

std::string_view describe(DialUrlError e) {
  switch (e) {
    case DialUrlError::UnsupportedScheme: return "unsupported relay origin scheme";
  }
  return "unsupported relay origin scheme";
}

std::expected<std::string, DialUrlError> dial_url(std::string_view relay_origin, std::string_view instance_id) {
  auto url = websocket_base(relay_origin);
  if (!url) return url;
  *url += "/session/dial?instance=";
  *url += tarnwick_core_support::url_text::percent_encode(instance_id);
  return url;
}

std::expected<std::string, DialUrlError> pair_dial_url(std::string_view relay_origin) {
  auto url = websocket_base(relay_origin);
  if (url) *url += "/session/pair-dial";
  return url;
}

}  // namespace vorn_core::relay
