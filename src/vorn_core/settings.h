// Constants of the link that its peers must agree on, kept in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn_core::settings {

// ---- Link frames, streams and the HTTP carried on them ----------------------------------

// The one DNS name every connection to a home presents as its TLS server name, whatever
// address was dialled; the requests carried to the home name it as their host too. The
// verifiers pin the home's CA and never check names, so no certificate needs to carry it.
inline constexpr std::string_view pinned_server_name = "home.vorn.internal";

// A chunk of a carrier stream's chunked response is handed on whole when it is smaller than
// this; a larger one is handed on in pieces of at least this many bytes as they arrive. Without
// it a chunk longer than the stream's 1 MiB receive credit could never complete, since the
// credit of bytes not yet handed on is not returned.
inline constexpr std::size_t chunk_partial_release_bytes = 65'536;

}  // namespace vorn_core::settings
