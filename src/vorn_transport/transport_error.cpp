/*
 * Turns the transport's error values into stable text and sorts operating-system codes into the
 * transport's own I/O kinds. The enum functions are plain switches with a fallback after them, and
 * transport_error_code visits the error variant, calling on two of them to build the codes that
 * depend on a relay operation or termination kind. Nothing here keeps state, and the messages held
 * in the errors never enter the codes.
 */
#include "vorn_transport/transport_error.h"

#include <fmt/format.h>

#include "tarnwick_core_support/overloaded.h"

namespace vorn_transport {
namespace {

using tarnwick_core_support::Overloaded;

// The middle part of the relay control codes, so a changed spelling changes what
// transport_error_code returns.
std::string_view operation_name(RelayControlOperation operation) {
  switch (operation) {
    case RelayControlOperation::EnrollDevice: return "enroll_device";
    case RelayControlOperation::Refresh: return "refresh";
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets the
  // compiler warn when a new enumerator is left out.
  return "refresh";
}

}  // namespace

std::string_view io_error_kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return "NotFound";
    case IoErrorKind::PermissionDenied: return "PermissionDenied";
    case IoErrorKind::ConnectionRefused: return "ConnectionRefused";
    case IoErrorKind::ConnectionReset: return "ConnectionReset";
    case IoErrorKind::ConnectionAborted: return "ConnectionAborted";
    case IoErrorKind::NotConnected: return "NotConnected";
    case IoErrorKind::AddrInUse: return "AddrInUse";
    case IoErrorKind::AddrNotAvailable: return "AddrNotAvailable";
    case IoErrorKind::BrokenPipe: return "BrokenPipe";
    case IoErrorKind::WouldBlock: return "WouldBlock";
    case IoErrorKind::InvalidInput: return "InvalidInput";
    case IoErrorKind::InvalidData: return "InvalidData";
    case IoErrorKind::TimedOut: return "TimedOut";
    case IoErrorKind::WriteZero: return "WriteZero";
    case IoErrorKind::Interrupted: return "Interrupted";
    case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::Other: return "Other";
  }
  // A value outside the enumerators reads the same as Other.
  return "Other";
}

// Works on the portable condition rather than the raw code: a system ECONNREFUSED maps to the
// generic connection_refused and so to ConnectionRefused. InvalidData, WriteZero and UnexpectedEof
// never come from here; code that means them has to set them itself.
IoErrorKind io_error_kind_from(std::error_code code) {
  const std::error_condition c = code.default_error_condition();
  // The numbers mean errno values only in the generic category. Without this check, a code from
  // another library that happened to share a number would be given an unrelated kind.
  if (c.category() != std::generic_category()) return IoErrorKind::Other;
  switch (static_cast<std::errc>(c.value())) {
    case std::errc::no_such_file_or_directory: return IoErrorKind::NotFound;
    case std::errc::permission_denied:
    // Both the access-rights error and the not-permitted error become one kind, so the difference
    // is lost to callers.
    case std::errc::operation_not_permitted: return IoErrorKind::PermissionDenied;
    case std::errc::connection_refused: return IoErrorKind::ConnectionRefused;
    case std::errc::connection_reset: return IoErrorKind::ConnectionReset;
    case std::errc::connection_aborted: return IoErrorKind::ConnectionAborted;
    case std::errc::not_connected: return IoErrorKind::NotConnected;
    case std::errc::address_in_use: return IoErrorKind::AddrInUse;
    case std::errc::address_not_available: return IoErrorKind::AddrNotAvailable;
    case std::errc::broken_pipe: return IoErrorKind::BrokenPipe;
    // On Linux this has the same value as resource_unavailable_try_again, so EAGAIN lands here
    // too, and a separate case for it would be a duplicate label.
    case std::errc::operation_would_block: return IoErrorKind::WouldBlock;
    case std::errc::invalid_argument: return IoErrorKind::InvalidInput;
    case std::errc::timed_out: return IoErrorKind::TimedOut;
    case std::errc::interrupted: return IoErrorKind::Interrupted;
    // Also takes a code of zero: success has no kind of its own, so callers should test for an
    // error before asking.
    default: return IoErrorKind::Other;
  }
}

std::string_view relay_termination_code(RelayTerminationKind kind) {
  switch (kind) {
    case RelayTerminationKind::HomeOffline: return "relay_home_offline";
    case RelayTerminationKind::Unauthorized: return "relay_unauthorized";
    case RelayTerminationKind::UnknownInstance: return "relay_unknown_instance";
    case RelayTerminationKind::PairWindowClosed: return "relay_pair_window_closed";
    case RelayTerminationKind::Overflow: return "relay_overflow";
    case RelayTerminationKind::Abnormal: return "relay_abnormal";
    case RelayTerminationKind::UpgradeRejected: return "relay_upgrade_rejected";
    case RelayTerminationKind::Stalled: return "relay_stalled";
  }
  // A value outside the enumerators is reported as an abnormal end.
  return "relay_abnormal";
}

// Most codes depend on the alternative alone, so every Io error gives "io" whatever its kind.
// Three carry more: an HttpStatus its number, a RelayTermination its kind, and a RelayControl both
// operation and number, as Refresh with 401 gives "relay_refresh_http_401".
std::string transport_error_code(const TransportError& error) {
  namespace e = transport_error;
  // There is one handler for each alternative and no catch-all, so adding an alternative without a
  // code here fails to compile. std::visit needs the same return type from all handlers, which is
  // why those returning a literal spell out std::string.
  return std::visit(
      Overloaded{
          [](const e::Io&) -> std::string { return "io"; },
          [](const e::Tls&) -> std::string { return "tls"; },
          [](const e::Crypto&) -> std::string { return "crypto"; },
          [](const e::Mux&) -> std::string { return "mux"; },
          [](const e::Http&) -> std::string { return "http"; },
          [](const e::Json&) -> std::string { return "json"; },
          [](const e::PairLink&) -> std::string { return "pair_link"; },
          [](const e::Pairing&) -> std::string { return "pairing"; },
          [](const e::HttpStatus& s) { return fmt::format("http_{}", s.status); },
          [](const e::RelayTermination& t) { return std::string(relay_termination_code(t.kind)); },
          [](const e::RelayControl& c) { return fmt::format("relay_{}_http_{}", operation_name(c.operation), c.status); },
          [](const e::NoEndpoint&) -> std::string { return "no_endpoint"; },
          [](const e::NotPaired&) -> std::string { return "not_paired"; },
          [](const e::LocalOffset&) -> std::string { return "local_offset"; },
      },
      error);
}

}  // namespace vorn_transport
