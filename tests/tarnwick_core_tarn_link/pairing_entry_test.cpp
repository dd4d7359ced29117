// The pairing seam's own rules: what it refuses before any network activity, that a pairing
// request goes to the first endpoint only, and how transport failures become pairing codes.
#include "tarnwick_core_tarn_link/pairing_entry.h"

#include <sys/socket.h>

#include <stdexcept>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "support/closed_port.h"
#include "support/fake_pairing_home.h"
#include "support/test_certificates.h"
#include "tarnwick_core_support/hex.h"

namespace tarnwick_core_tarn_link::pairing_entry {
namespace {

namespace client = tarnwick_core_tarn_client;
namespace certs = tarnwick_test::certs;
namespace te = vorn_transport::transport_error;
namespace hex = tarnwick_core_support::hex;
using Kind = client::LinkJoinFailure::Kind;
using TransportKind = client::LinkTransportKind;
using namespace std::chrono_literals;

using CredentialProcedure =
    boost::asio::awaitable<std::expected<vorn_transport::credential::DeviceCredential, vorn_transport::TransportError>>;

// Expected value for a failure of kind Transport. Detail and status stay zero unless given, and
// detail comes first, so a row with only a status must pass a zero before it, as in HttpStatus, 0,
// 410.
client::LinkJoinFailure transported(TransportKind kind, std::uint8_t detail = 0, std::uint16_t status = 0) {
  return client::LinkJoinFailure{.kind = Kind::Transport, .transport = {.kind = kind, .detail = detail, .status = status}};
}

// The fake home and the request's token both take the lower-case hex of these sixteen bytes, so
// the two sides agree on the secret and a failed pairing must have another cause.
constexpr std::array<std::uint8_t, 16> kSecret = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Three seconds for each direct phase and for the relay's dial and handshake, so that a peer that
// never answers fails a test soon. Limits not set here keep their defaults.
PairingLimits short_limits() {
  PairingLimits limits;
  limits.direct = {.connect = 3s, .handshake = 3s, .exchange = {.write = 3s, .read = 3s}};
  limits.relay.dial = 3s;
  limits.relay.handshake = 3s;
  return limits;
}

TEST(VornLinkJoinPairingSeam, RefusesBadRequestsWithoutTouchingTheNetwork) {
  VornLinkJoinPairingSeam seam(short_limits());
  // Seven and nine lie on either side of eight, so a check with only a lower or only an upper
  // bound would let one of them through. The secret is the same in both rounds, which leaves the
  // seed length as the only thing that varies.
  for (const std::size_t seed_bytes : {7u, 9u}) {
    client::LinkJoinRelayRequest request;
    request.relay_origin = "http://127.0.0.1:9";
    request.window_seed = std::string(seed_bytes, 'x');
    request.pair_secret = std::string(16, 'p');
    EXPECT_EQ(seam.pair_relay(request).error(), transported(TransportKind::PairLink));
  }
  // A default request has no endpoints, and its token and pin were not filled in either; the
  // missing endpoint is what must be reported.
  EXPECT_EQ(seam.pair_direct(client::LinkJoinDirectRequest{}).error(), transported(TransportKind::NoEndpoint));
}

TEST(VornLinkJoinPairingSeam, OnlyTheFirstEndpointIsTried) {
  const auto ca = certs::home_ca();
  const auto leaf = certs::server_leaf(ca);
  // The home presents its leaf followed by the CA that signed it, in that order, together with the
  // leaf's key.
  tarnwick_test::FakePairingHome home(ca, {leaf.pem + ca.pem, leaf.key.pkcs8_pem()}, hex::encode_lower(kSecret));
  const auto digest = certs::sha256(ca.der);

  client::LinkJoinDirectRequest request;
  request.token = hex::encode_lower(kSecret);
  // The pin is the first 16 raw bytes of the CA's 32-byte SHA-256 digest, not hex text. The token
  // above, by contrast, is hex.
  request.ca_pin = std::string(digest.begin(), digest.begin() + 16);
  request.device_label = "desk";
  const tarnwick_test::ClosedPort closed;
  // The closed port comes first and the working home second, so falling back to the second entry
  // would make pairing succeed and show up in the home's connection count.
  request.endpoints = {{"127.0.0.1", closed.port()}, {"127.0.0.1", home.port()}};
  VornLinkJoinPairingSeam seam(short_limits());
  EXPECT_EQ(seam.pair_direct(request).error(), transported(TransportKind::Io));
  EXPECT_EQ(home.connections(), 0);

  // Only the order changes. Success now proves that the token, pin and label were good all along
  // and that the earlier Io failure came from the first endpoint alone.
  std::swap(request.endpoints[0], request.endpoints[1]);
  const auto paired = seam.pair_direct(request);
  // The streamed text is evaluated only when the assertion fails, so error() is not read on a
  // result that holds a value.
  ASSERT_TRUE(paired.has_value()) << static_cast<int>(paired.error().kind);
  // The fingerprint carries the whole digest in hex, while the pin sent in the request was only
  // its first half.
  EXPECT_EQ(paired->fingerprint, "sha256:" + hex::encode_lower(digest));
  EXPECT_EQ(paired->instance_id, home.instance_id());
  // Just the CA is kept from what the home presented; the leaf must not end up in the stored
  // chain.
  EXPECT_EQ(paired->ca_chain, std::vector<std::string>{ca.pem});
}

// The co_return makes this a coroutine, so the call only creates the awaitable and the exception
// leaves when run_pairing runs it. Without that line the function would throw while the argument
// is being built, before run_pairing is entered.
CredentialProcedure breaking_procedure() {
  throw std::logic_error("pairing state out of step");
  co_return std::unexpected(te::NoEndpoint{});
}

TEST(RunPairing, AProcedureThatThrowsIsRuntimeUnavailableWithTheText) {
  const auto outcome = run_pairing(breaking_procedure());
  ASSERT_FALSE(outcome.has_value());
  // The outer parentheses keep the macro from splitting the braced initialiser at its comma.
  EXPECT_EQ(outcome.error(),
            (client::LinkJoinFailure{.kind = Kind::RuntimeUnavailable, .reason = "pairing state out of step"}));
}

TEST(PairingErrorCode, Table) {
  using vorn_transport::RelayTerminationKind;
  // One Pairing text has a kind of its own, and it is matched exactly: an added full stop or a
  // capital R gives the plain Pairing transport failure. A relay termination puts its number in
  // detail, such as 8 for Stalled, and a rejected relay control puts the operation there, 0 for
  // EnrollDevice or 1 for Refresh, with the HTTP status beside it.
  const std::pair<vorn_transport::TransportError, client::LinkJoinFailure> cases[] = {
      {te::Io{vorn_transport::IoErrorKind::TimedOut, "t"}, transported(TransportKind::Io)},
      {te::Tls{"x"}, transported(TransportKind::Tls)},
      {te::Crypto{"x"}, transported(TransportKind::Crypto)},
      {te::Json{"x"}, transported(TransportKind::Json)},
      {te::PairLink{"x"}, transported(TransportKind::PairLink)},
      {te::Pairing{"relay response missing home attestation"}, {Kind::MissingAttestation}},
      {te::Pairing{"relay response missing home attestation."}, transported(TransportKind::Pairing)},
      {te::Pairing{"Relay response missing home attestation"}, transported(TransportKind::Pairing)},
      {te::HttpStatus{410, ""}, transported(TransportKind::HttpStatus, 0, 410)},
      {te::RelayTermination{RelayTerminationKind::HomeOffline}, transported(TransportKind::RelayTermination, 0)},
      {te::RelayTermination{RelayTerminationKind::UnknownInstance}, transported(TransportKind::RelayTermination, 3)},
      {te::RelayTermination{RelayTerminationKind::PairWindowClosed}, transported(TransportKind::RelayTermination, 4)},
      {te::RelayTermination{RelayTerminationKind::Stalled}, transported(TransportKind::RelayTermination, 8)},
      {te::RelayControl{vorn_transport::RelayControlOperation::EnrollDevice, 403}, transported(TransportKind::RelayControlRejected, 0, 403)},
      {te::RelayControl{vorn_transport::RelayControlOperation::Refresh, 401}, transported(TransportKind::RelayControlRejected, 1, 401)},
      {te::NoEndpoint{}, transported(TransportKind::NoEndpoint)},
      {te::NotPaired{}, transported(TransportKind::NotPaired)},
      {te::LocalOffset{}, transported(TransportKind::LocalOffset)},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(pairing_error_code(error), expected);
}

TEST(PairingOutcomeFromCredential, FingerprintOfTheFirstCaEntry) {
  const auto ca = certs::home_ca();
  const auto other = certs::home_ca();
  vorn_transport::credential::DeviceCredential credential;
  // The fingerprint is taken over the decoded certificate, so an entry without its final line feed
  // must give the same digest as the original DER bytes.
  std::string without_newline = ca.pem;
  while (without_newline.ends_with('\n')) without_newline.pop_back();
  credential.ca_chain_pem = {without_newline, other.pem};
  credential.instance_id = "home-1";
  credential.home_attestation = "a.b.c";
  const auto outcome = pairing_outcome_from_credential(credential);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->fingerprint, "sha256:" + hex::encode_lower(certs::sha256(ca.der)));
  EXPECT_TRUE(outcome->local_endpoints.is_null());

  // Text with no PEM block in it must come back as a Pairing failure, not as an outcome with an
  // empty fingerprint.
  credential.ca_chain_pem = {"no certificate here"};
  EXPECT_EQ(pairing_outcome_from_credential(credential).error(), transported(TransportKind::Pairing));
}

}  // namespace
}  // namespace tarnwick_core_tarn_link::pairing_entry
