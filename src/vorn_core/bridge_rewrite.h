// Header rewriting across the journal bridge. Local clients see the home journal under the
// bridge's loopback origin: request headers lose what belongs to the bridge (its capability
// cookie, its attribution headers, credentials, hop-by-hop framing) and the journal's cookies come
// back out of the bridge's cookie namespace; response headers pass an allow-list, with redirects
// to the journal's own origins and cookies moved onto the bridge. Values are valid UTF-8, as
// `RequestHead` and the HTTP codec guarantee.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorn_core/bridge.h"

namespace vorn_core::bridge {

// The headers of a local request to send on to the journal, in request order. `allowed`, when
// given, limits the forwarded names (ASCII case ignored); it never applies to `cookie`.
Headers upstream_request_headers(const RequestHead& head, const BridgeSettings& settings,
                                 std::optional<std::span<const std::string>> allowed);

// The journal's response headers a local client may see, in response order, names lower-cased.
// `upstream_origins` name the journal as redirects may mention it: absolute http(s) URLs or bare
// authorities.
Headers response_headers(const Headers& response, std::span<const std::string> upstream_origins,
                         std::string_view local_origin, const BridgeSettings& settings);

// A redirect to one of the upstream origins, moved onto the local origin; any other location
// (relative, scheme-relative, another host or port, another scheme) unchanged.
std::string rewrite_redirect(std::string_view location, std::span<const std::string> upstream_origins,
                             std::string_view local_origin);

// The cookie named under the bridge's prefix, without Domain and Secure attributes.
std::string rewrite_set_cookie(std::string_view value, const BridgeSettings& settings);

}  // namespace vorn_core::bridge
