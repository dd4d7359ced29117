// Texts placed into URLs: percent-encoding of path segments and query values, and the WebSocket
// form of an http(s) URL. Both the relay service and the link build relay URLs from these, and
// the `tarn` commands fill request paths and queries with them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_support::url_text {

// Every byte of `bytes` (UTF-8 or not) but ASCII letters, digits and "-._~" becomes "%XX" with
// upper-case hex digits: a slash %2F, a space %20, "é" %C3%A9.
std::string percent_encode(std::string_view bytes);

// As `percent_encode`, but a space becomes "+" (the form encoding of query values); a "+" itself
// is %2B.
std::string form_encode(std::string_view bytes);

// "http://" becomes "ws://" and "https://" becomes "wss://", the rest copied unchecked. The
// prefixes are compared exactly (lower case); for any other text there is no result, and each
// caller decides what an unknown scheme means to it.
std::optional<std::string> websocket_url(std::string_view http_url);

}  // namespace tarnwick_core_support::url_text
