// The one error type of the link transport, and the short codes by which logs, status records
// and the link client name its failures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "vorn_core/mux/mux_error.h"

namespace vorn_transport {

// The I/O failure kinds the transport distinguishes; `Other` covers the rest.
enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  BrokenPipe,
  WouldBlock,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  Interrupted,
  UnexpectedEof,
  Other,
};

// The kind's name as diagnostics print it, such as "AddrInUse".
std::string_view io_error_kind_name(IoErrorKind kind);

// The kind of an operating-system error code; `Other` when none fits.
IoErrorKind io_error_kind_from(std::error_code code);

enum class RelayTerminationKind {
  HomeOffline,
  Unauthorized,
  UnknownInstance,
  PairWindowClosed,
  Overflow,
  Abnormal,
  UpgradeRejected,
  Stalled,
};

// "relay_home_offline", "relay_unauthorized", ...
std::string_view relay_termination_code(RelayTerminationKind kind);

enum class RelayControlOperation { EnrollDevice, Refresh };

namespace transport_error {

struct Io {
  IoErrorKind kind;
  std::string message;
  bool operator==(const Io&) const = default;
};
struct Tls {
  std::string message;
  bool operator==(const Tls&) const = default;
};
struct Crypto {
  std::string message;
  bool operator==(const Crypto&) const = default;
};
// A frame or multiplexer failure.
struct Mux {
  vorn_core::mux::MuxError error;
  bool operator==(const Mux&) const = default;
};
// A reply that does not parse as HTTP: one of the HTTP-level kinds of MuxError.
struct Http {
  vorn_core::mux::MuxError error;
  bool operator==(const Http&) const = default;
};
struct Json {
  std::string message;  // the JSON reader's or writer's own words
  bool operator==(const Json&) const = default;
};
struct PairLink {
  std::string message;
  bool operator==(const PairLink&) const = default;
};
struct Pairing {
  std::string message;
  bool operator==(const Pairing&) const = default;
};
struct HttpStatus {
  std::uint16_t status;
  std::string detail;
  bool operator==(const HttpStatus&) const = default;
};
struct RelayTermination {
  RelayTerminationKind kind;
  bool operator==(const RelayTermination&) const = default;
};
struct RelayControl {
  RelayControlOperation operation;
  std::uint16_t status;
  bool operator==(const RelayControl&) const = default;
};
struct NoEndpoint {
  bool operator==(const NoEndpoint&) const = default;
};
struct NotPaired {
  bool operator==(const NotPaired&) const = default;
};
// Reserved: nothing raises it yet, but its code is part of what status records may carry.
struct LocalOffset {
  bool operator==(const LocalOffset&) const = default;
};

}  // namespace transport_error

// The alternatives' order is their kind index (0 io ... 13 local_offset), which status records
// carry: new kinds go at the end.
using TransportError =
    std::variant<transport_error::Io, transport_error::Tls, transport_error::Crypto, transport_error::Mux,
                 transport_error::Http, transport_error::Json,
                 transport_error::PairLink, transport_error::Pairing, transport_error::HttpStatus,
                 transport_error::RelayTermination, transport_error::RelayControl, transport_error::NoEndpoint,
                 transport_error::NotPaired, transport_error::LocalOffset>;

// "io", "tls", "mux", "http", "http_409", "relay_enroll_device_http_409", "relay_stalled", "no_endpoint", ...
std::string transport_error_code(const TransportError& error);

}  // namespace vorn_transport
