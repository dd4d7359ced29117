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

// ---- Pair links, relay URLs and journal identifiers ----------------------------------------
namespace vorn_core::settings {

// The product's pair-link page: `tarn link join` accepts codes that begin with this origin
// followed by "/p#".
inline constexpr std::string_view kPairLinkOrigin = "https://tarnwick.app";

// HKDF labels shared with the home and the relay: journal identifiers and pair-window keys are
// compared across all three, so these must be byte-identical to theirs. The values below are
// placeholders of the required lengths (19, 22 and 18 ASCII characters) until the shared values
// are supplied; their lengths are checked at compile time. Until then, relay pairing against a
// real relay ends with a refused pair dial or "relay instance mismatch"; only peers built with
// these same values (the test relay and the fake home) agree.
inline constexpr std::string_view kJournalIdSalt = "tarnwick-jid-salt-1";
inline constexpr std::string_view kJournalIdInfo = "tarnwick-jid-info-v1.0";
inline constexpr std::string_view kPairWindowInfo = "tarnwick-pw-key-v1";

static_assert(kJournalIdSalt.size() == 19);
static_assert(kJournalIdInfo.size() == 22);
static_assert(kPairWindowInfo.size() == 18);

}  // namespace vorn_core::settings
