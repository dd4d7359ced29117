// The one error type of the multiplexer and of the HTTP codec under it.
#pragma once

#include <string>
#include <variant>

#include "vorn_core/frame.h"

namespace vorn_core::mux {

struct MuxError {
  // The response holds no blank line ending its head (or is shorter than 4 bytes).
  struct HeadIncomplete {
    bool operator==(const HeadIncomplete&) const = default;
  };
  // The status line has no status code that parses as u16.
  struct BadStatusLine {
    std::string line;
    bool operator==(const BadStatusLine&) const = default;
  };
  // The body is shorter than its content-length.
  struct BodyTruncated {
    bool operator==(const BodyTruncated&) const = default;
  };
  // Malformed chunked transfer coding.
  struct Chunked {
    std::string message;
    bool operator==(const Chunked&) const = default;
  };
  // A frame failed to decode or encode.
  struct Framing {
    frame::FrameError error;
    bool operator==(const Framing&) const = default;
  };
  // The peer reset the exchange's stream.
  struct StreamReset {
    bool operator==(const StreamReset&) const = default;
  };
  // The exchange's stream has not ended.
  struct Incomplete {
    bool operator==(const Incomplete&) const = default;
  };
  // A response head or an exchange's response exceeds 4 MiB.
  struct TooLarge {
    bool operator==(const TooLarge&) const = default;
  };
  // The exchange broke flow control, or the assembler had already failed.
  struct ProtocolViolation {
    bool operator==(const ProtocolViolation&) const = default;
  };
  // The control stream broke its rules; the demultiplexer is dead.
  struct CarrierFailed {
    frame::FrameViolation violation;
    bool operator==(const CarrierFailed&) const = default;
  };

  using Value = std::variant<HeadIncomplete, BadStatusLine, BodyTruncated, Chunked, Framing, StreamReset, Incomplete,
                             TooLarge, ProtocolViolation, CarrierFailed>;
  Value value;

  bool operator==(const MuxError&) const = default;

  // The four errors of one response that failed to parse as HTTP.
  bool is_http_level() const;
};

// A one-line description for logs, e.g. "chunked: missing chunk terminator".
std::string describe(const MuxError& error);
std::string describe(const frame::FrameError& error);

}  // namespace vorn_core::mux
