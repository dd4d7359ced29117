// What the demultiplexer reports for one carrier stream.
#pragma once

#include <cstdint>
#include <variant>

#include "vorn_core/http.h"
#include "vorn_core/wire_bytes.h"

namespace vorn_core::mux {

// Why a stream ended, in wire-contract order.
enum class CloseReason : std::uint8_t {
  Violation = 0,    // a frame broke the stream rules (RESET 1 sent), or the peer reset with 1
  FlowControl = 1,  // DATA beyond the credit (RESET 2 sent), or the peer reset with 2
  Aborted = 2,      // the peer reset otherwise, ended a cut response, or it failed to parse (nothing sent)
  Finished = 3,     // the peer's END after a whole response (else Aborted)
};

struct StreamEvent {
  struct Head {
    std::uint16_t status = 0;
    http::Headers headers;  // names lower-case
    bool operator==(const Head&) const = default;
  };
  struct Body {
    Bytes data;  // freed of chunked framing
    bool operator==(const Body&) const = default;
  };
  struct Closed {
    CloseReason reason;
    bool operator==(const Closed&) const = default;
  };

  std::variant<Head, Body, Closed> kind;
  // Received DATA payload bytes this event accounts for, whose credit comes back when the
  // stream's user takes the event (CarrierDemux::consume). All stream bytes since the previous
  // Body, chunk framing included, for Body; 0 for Head and Closed.
  std::uint64_t credit = 0;

  bool operator==(const StreamEvent&) const = default;
};

}  // namespace vorn_core::mux
