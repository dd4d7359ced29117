#include "vorn_core/relay.h"

#include <cstdint>

#include "tarnwick_core_support/ascii.h"

namespace vorn_core::relay {
namespace {

// "wss://" or "ws://" and the origin's remainder, copied unchecked, without one trailing '/'.
std::expected<std::string, DialUrlError> websocket_base(std::string_view origin) {
  std::string base;
  if (origin.starts_with("https://")) {
    base = "wss://";
    base += origin.substr(8);
  } else if (origin.starts_with("http://")) {
    base = "ws://";
    base += origin.substr(7);
  } else {
    return std::unexpected(DialUrlError::UnsupportedScheme);
  }
  if (base.ends_with('/')) base.pop_back();
  return base;
}

void append_percent_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (tarnwick_core_support::ascii::is_url_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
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
  append_percent_encoded(*url, instance_id);
  return url;
}

std::expected<std::string, DialUrlError> pair_dial_url(std::string_view relay_origin) {
  auto url = websocket_base(relay_origin);
  if (url) *url += "/session/pair-dial";
  return url;
}

}  // namespace vorn_core::relay
