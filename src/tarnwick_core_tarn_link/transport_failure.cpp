/*
 * Flattens the transport's error variant into a small record of kind, detail and status. A visitor
 * picks the branch for the alternative held, and nothing else of the error is passed on.
 */
#include "tarnwick_core_tarn_link/transport_failure.h"

#include <cstdint>
#include <type_traits>
#include <variant>

namespace tarnwick_core_tarn_link {
namespace {

namespace client = tarnwick_core_tarn_client;
namespace transport_error = vorn_transport::transport_error;
using Kind = client::LinkTransportKind;

// The relay's own numbers (2 is unused).
std::uint8_t termination_number(vorn_transport::RelayTerminationKind kind) {
  using K = vorn_transport::RelayTerminationKind;
  // Spelled out case by case, the numbers do not depend on the enum's order. The same table stands
  // in relay_termination.cpp, and the two have to change together.
  switch (kind) {
    case K::HomeOffline:
      return 0;
    case K::Unauthorized:
      return 1;
    case K::UnknownInstance:
      return 3;
    case K::PairWindowClosed:
      return 4;
    case K::Overflow:
      return 5;
    case K::Abnormal:
      return 6;
    case K::UpgradeRejected:
      return 7;
    case K::Stalled:
      return 8;
  }
  // A value outside the enumerators counts as Abnormal.
  return 6;
}

// Zero is the filler for both fields but also a real detail, such as HomeOffline, so detail means
// something only together with its kind.
client::LinkTransportFailure failure(Kind kind, std::uint8_t detail = 0, std::uint16_t status = 0) {
  return client::LinkTransportFailure{.kind = kind, .detail = detail, .status = status};
}

}  // namespace

client::LinkTransportFailure link_transport_failure(const vorn_transport::TransportError& error) {
  // Each alternative of the variant needs its own branch: without one the lambda would run off its
  // end with no value, which a compiler need not reject.
  return std::visit(
      [](const auto& e) -> client::LinkTransportFailure {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, transport_error::Io>) return failure(Kind::Io);
        if constexpr (std::is_same_v<E, transport_error::Tls>) return failure(Kind::Tls);
        if constexpr (std::is_same_v<E, transport_error::Crypto>) return failure(Kind::Crypto);
        if constexpr (std::is_same_v<E, transport_error::Mux>) return failure(Kind::Mux);
        if constexpr (std::is_same_v<E, transport_error::Http>) return failure(Kind::Http);
        if constexpr (std::is_same_v<E, transport_error::Json>) return failure(Kind::Json);
        if constexpr (std::is_same_v<E, transport_error::PairLink>) return failure(Kind::PairLink);
        if constexpr (std::is_same_v<E, transport_error::Pairing>) return failure(Kind::Pairing);
        if constexpr (std::is_same_v<E, transport_error::HttpStatus>) return failure(Kind::HttpStatus, 0, e.status);
        if constexpr (std::is_same_v<E, transport_error::RelayTermination>) {
          return failure(Kind::RelayTermination, termination_number(e.kind));
        }
        // Detail tells the control operations apart: a refresh answered with 401 gives detail 1
        // and status 401, any other operation detail 0.
        if constexpr (std::is_same_v<E, transport_error::RelayControl>) {
          return failure(Kind::RelayControlRejected,
                         e.operation == vorn_transport::RelayControlOperation::Refresh ? 1 : 0, e.status);
        }
        if constexpr (std::is_same_v<E, transport_error::NoEndpoint>) return failure(Kind::NoEndpoint);
        if constexpr (std::is_same_v<E, transport_error::NotPaired>) return failure(Kind::NotPaired);
        if constexpr (std::is_same_v<E, transport_error::LocalOffset>) return failure(Kind::LocalOffset);
      },
      error);
}

}  // namespace tarnwick_core_tarn_link
