/*
 * Builds the relay's dial URLs and reads tunnel ids out of listen-session payloads. A URL starts
 * from the configured base, whose scheme is switched to its WebSocket form, and carries the
 * instance and token as encoded query values. A payload has to pass the UTF-8, JSON and shape
 * checks in turn, and one that fails gives no id instead of an error.
 */
#include "tarnwick_core_vorn/relay_control.h"

#include "tarnwick_core_support/json_reader.h"
#include "tarnwick_core_support/url_text.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_vorn::relay_control {

namespace url_text = tarnwick_core_support::url_text;

// The relay base comes from the service's own settings, which may already name a WebSocket URL:
// an unknown scheme is used as it is (the observer's dial URLs refuse one instead).
std::string websocket_endpoint(std::string_view base) {
  return url_text::websocket_url(base).value_or(std::string(base));
}

std::string relay_tunnel_url(std::string_view base, std::string_view path, std::string_view instance,
                             std::string_view token) {
  std::string url = websocket_endpoint(base);
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += path;
  url += "?instance=";
  url += url_text::form_encode(instance);
  url += "&token=";
  url += url_text::form_encode(token);
  return url;
}

std::optional<std::string> integer_tunnel_id(const nlohmann::ordered_json& number) {
  // Unsigned goes first because is_number_integer is also true for unsigned values:
  // 18446744073709551615 read as int64 would print as -1.
  if (number.is_number_unsigned()) return std::to_string(number.get<std::uint64_t>());
  if (number.is_number_integer()) return std::to_string(number.get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::string> announced_tunnel_id(std::string_view payload) {
  if (!tarnwick_core_support::utf8::is_valid(payload)) return std::nullopt;
  auto parsed = tarnwick_core_support::json_reader::parse_json_value(payload);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::ordered_json& message = *parsed;
  const auto type = message.find("type");
  if (type == message.end() || !type->is_string() || type->get_ref<const std::string&>() != "incoming") {
    return std::nullopt;
  }
  const auto id = message.find("tunnel_id");
  if (id == message.end()) return std::nullopt;
  // The id may arrive as a string or an integer, so "42" and 42 announce the same tunnel.
  if (id->is_string()) {
    const auto& text = id->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return text;
  }
  return integer_tunnel_id(*id);
}

}  // namespace tarnwick_core_vorn::relay_control
