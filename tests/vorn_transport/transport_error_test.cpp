/*
 * Pins the three mappings that callers of the transport errors see: a text code for an error, the
 * position of its alternative inside the TransportError variant, and the IoErrorKind a
 * std::error_code is reduced to. The first two tests walk tables of sample errors and trace the
 * row by its code, so a failure names the error that caused it. The tests share no state and need
 * no order.
 */
#include "vorn_transport/transport_error.h"

#include <gtest/gtest.h>

namespace {

using namespace vorn_transport;
namespace e = vorn_transport::transport_error;

TEST(TransportErrorCode, Table) {
  // Codes with a number are composed from the error's fields: HttpStatus 503 gives "http_503"
  // whatever its body text, status 0 still gives "http_0", and a RelayControl joins operation and
  // status, so Refresh with 401 gives "relay_refresh_http_401".
  const std::pair<TransportError, const char*> cases[] = {
      {e::Io{IoErrorKind::TimedOut, "relay ws dial timed out"}, "io"},
      {e::Tls{"bad certificate"}, "tls"},
      {e::Crypto{"keygen"}, "crypto"},
      {e::Mux{vorn_core::mux::MuxError{vorn_core::mux::MuxError::StreamReset{}}}, "mux"},
      {e::Http{vorn_core::mux::MuxError{vorn_core::mux::MuxError::BodyTruncated{}}}, "http"},
      {e::Json{"missing field `ca_chain`"}, "json"},
      {e::PairLink{"relay secret length"}, "pair_link"},
      {e::Pairing{"fingerprint mismatch"}, "pairing"},
      {e::HttpStatus{503, "busy"}, "http_503"},
      {e::HttpStatus{409, ""}, "http_409"},
      {e::HttpStatus{0, ""}, "http_0"},
      {e::RelayControl{RelayControlOperation::Refresh, 401}, "relay_refresh_http_401"},
      {e::RelayControl{RelayControlOperation::EnrollDevice, 409}, "relay_enroll_device_http_409"},
      {e::RelayTermination{RelayTerminationKind::HomeOffline}, "relay_home_offline"},
      {e::RelayTermination{RelayTerminationKind::Unauthorized}, "relay_unauthorized"},
      {e::RelayTermination{RelayTerminationKind::UnknownInstance}, "relay_unknown_instance"},
      {e::RelayTermination{RelayTerminationKind::PairWindowClosed}, "relay_pair_window_closed"},
      {e::RelayTermination{RelayTerminationKind::Overflow}, "relay_overflow"},
      {e::RelayTermination{RelayTerminationKind::Abnormal}, "relay_abnormal"},
      {e::RelayTermination{RelayTerminationKind::UpgradeRejected}, "relay_upgrade_rejected"},
      {e::RelayTermination{RelayTerminationKind::Stalled}, "relay_stalled"},
      {e::NoEndpoint{}, "no_endpoint"},
      {e::NotPaired{}, "not_paired"},
      {e::LocalOffset{}, "local_offset"},
  };
  for (const auto& [error, code] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(transport_error_code(error), code);
  }
}

// The variant's index is the kind index that status records carry.
TEST(TransportErrorKind, IndexOfEveryVariant) {
  // Reordering the alternatives changes these numbers. RelayTermination is 9 and RelayControl 10,
  // the reverse of their order in the code table above.
  const std::pair<TransportError, std::size_t> cases[] = {
      {e::Io{IoErrorKind::Other, ""}, 0},
      {e::Tls{""}, 1},
      {e::Crypto{""}, 2},
      {e::Mux{vorn_core::mux::MuxError{vorn_core::mux::MuxError::Incomplete{}}}, 3},
      {e::Http{vorn_core::mux::MuxError{vorn_core::mux::MuxError::HeadIncomplete{}}}, 4},
      {e::Json{""}, 5},
      {e::PairLink{""}, 6},
      {e::Pairing{""}, 7},
      {e::HttpStatus{500, ""}, 8},
      {e::RelayTermination{RelayTerminationKind::Stalled}, 9},
      {e::RelayControl{RelayControlOperation::Refresh, 500}, 10},
      {e::NoEndpoint{}, 11},
      {e::NotPaired{}, 12},
      {e::LocalOffset{}, 13},
  };
  // A new alternative stops the build here until the count is raised, a reminder to add its row
  // too.
  static_assert(std::variant_size_v<TransportError> == 14);
  for (const auto& [error, index] : cases) {
    SCOPED_TRACE(transport_error_code(error));
    EXPECT_EQ(error.index(), index);
  }
}

TEST(IoErrorKind, FromSystemErrors) {
  EXPECT_EQ(io_error_kind_from(std::make_error_code(std::errc::address_in_use)), IoErrorKind::AddrInUse);
  EXPECT_EQ(io_error_kind_from(std::make_error_code(std::errc::timed_out)), IoErrorKind::TimedOut);
  // This code carries the system category, while make_error_code uses the generic one; both must
  // be recognised.
  EXPECT_EQ(io_error_kind_from(std::error_code(ECONNREFUSED, std::system_category())), IoErrorKind::ConnectionRefused);
  // An error without a kind of its own falls back to Other.
  EXPECT_EQ(io_error_kind_from(std::make_error_code(std::errc::no_space_on_device)), IoErrorKind::Other);
  EXPECT_EQ(io_error_kind_name(IoErrorKind::AddrInUse), "AddrInUse");
  EXPECT_EQ(io_error_kind_name(IoErrorKind::BrokenPipe), "BrokenPipe");
}

}  // namespace
