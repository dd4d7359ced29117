// The TLS client configurations of connections to a home. A home proves itself with its own
// certificate authority, known to the device only by a fingerprint prefix (the pin), so these
// never consult public roots or check names and dates:
// - pinned: the home CA pinned, the device's client certificate presented (every carrier);
// - pairing: the home CA pinned, no client certificate (direct pairing over the LAN);
// - relay pairing: the home CA pinned by its public key's digest, the pin a relay pair link
//   carries, no client certificate; the peer is bound to the home CA again after the handshake
//   (see spki_pin.h);
// - trust-all pairing: any chain, no client certificate (kept for tests and callers that check
//   the peer only afterwards).
// All offer TLS 1.3 and 1.2 only and no ALPN. A configuration is immutable once built and is
// shared between connections and threads.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/system/error_code.hpp>

#include "vorn_core/settings.h"
#include "vorn_transport/transport_error.h"

namespace boost::asio::ssl {
class context;
}  // namespace boost::asio::ssl

struct ssl_st;  // OpenSSL's SSL

namespace vorn_transport::tls {

using Der = std::vector<std::uint8_t>;

// A private key as read from PEM: its DER and the form it is in.
struct PrivateKey {
  enum class Form { Pkcs8, Sec1, Pkcs1 };
  Form form;
  Der der;
  bool operator==(const PrivateKey&) const = default;
};

// A built client configuration (an Asio SSL context), shared by reference counting. Streams made
// from it must not outlive it: keep a reference beside each stream.
using ClientConfig = std::shared_ptr<boost::asio::ssl::context>;

// The one server name every connection to a home presents.
inline constexpr std::string_view pinned_server_name = vorn_core::settings::pinned_server_name;

// The text a handshake fails with when no presented certificate leads to the pin.
inline constexpr std::string_view kPinMismatch = "journal CA fingerprint pin mismatch";

// The text a relay pairing handshake fails with when no presented certificate leads to the
// SubjectPublicKeyInfo pin.
inline constexpr std::string_view kSpkiPinMismatch = "journal CA SPKI pin mismatch";

// The DER of every certificate section, in order; other sections are skipped. Text without a
// certificate gives an empty list. Tls "bad certificate PEM: ..." for malformed PEM.
[[nodiscard]] std::expected<std::vector<Der>, TransportError> parse_certs(std::string_view pem);

// The first PKCS#8, SEC1 or PKCS#1 private key section, sections of other kinds before it
// skipped. Tls "bad private key PEM: no items found" without one, "bad private key PEM: ..." for
// malformed PEM or an encrypted key (which is never decrypted, so nothing ever prompts).
[[nodiscard]] std::expected<PrivateKey, TransportError> parse_private_key(std::string_view pem);

// The CA pinned by `pin` (1 to 32 leading bytes of a certificate's SHA-256; any other length
// matches nothing), presenting `chain` (leaf first) with `key`. Tls with OpenSSL's words when
// the certificate and key are refused.
[[nodiscard]] std::expected<ClientConfig, TransportError> pinned_config(std::span<const std::uint8_t> pin, std::span<const Der> chain,
                                                                        const PrivateKey& key);
[[nodiscard]] std::expected<ClientConfig, TransportError> pairing_config(std::span<const std::uint8_t> pin);
[[nodiscard]] std::expected<ClientConfig, TransportError> trust_all_pairing_config();
// The chain-walk rule below with `spki_pin` a prefix of the SHA-256 of a presented certificate's
// SubjectPublicKeyInfo instead of the whole certificate: the inner handshake of relay pairing
// fails with kSpkiPinMismatch before anything is sent to a peer that cannot show the home CA.
[[nodiscard]] std::expected<ClientConfig, TransportError> relay_pairing_config(std::span<const std::uint8_t> spki_pin);

// The chain-walk rule of the pinned configurations, on the certificates as the server presented
// them (leaf first): a certificate matches when its SHA-256 starts with `pin`; otherwise the next
// one must have signed it. Names, dates, key usages and revocation are not examined.
bool presented_chain_reaches_pin(std::span<const Der> presented, std::span<const std::uint8_t> pin);

// Sets the TLS server name (SNI) of a connection to a home; no name is checked.
bool set_server_name(ssl_st* ssl, std::string_view server_name);

// What a failed client handshake under these configurations says: kPinMismatch (kSpkiPinMismatch
// under the relay pairing configuration) when the verifier refused the chain, else OpenSSL's words.
std::string handshake_failure_text(const ssl_st* ssl, const boost::system::error_code& code);

}  // namespace vorn_transport::tls
