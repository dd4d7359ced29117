// The one error type of the multiplexer and of the HTTP codec under it.
#pragma once

#include <cstdint>
#include <string>

#include "vorn_core/frame.h"

namespace vorn_core::mux {

struct MuxError {
  enum class Kind : std::uint8_t {
    HeadIncomplete,     // the response holds no blank line ending its head (or is under 4 bytes)
    BadStatusLine,      // the status line has no status code that parses as u16; `text` is the line
    BadHeaderLine,      // a header name or value holds CR, LF or NUL
    BodyTruncated,      // the body is shorter than its content-length
    BadContentLength,   // content-length is not digits within u64, or its values disagree
    BadTransferCoding,  // a transfer-encoding other than chunked alone
    BodyOverrun,        // a stream's body runs past its content-length
    Chunked,            // malformed chunked transfer coding; `text` is the message
    Framing,            // a frame failed to decode or encode; `frame_error` says how
    StreamReset,        // the peer reset the exchange's stream
    Incomplete,         // the exchange's stream has not ended
    TooLarge,           // a response head or an exchange's response exceeds 4 MiB
    ProtocolViolation,  // the exchange broke flow control, or the assembler had already failed
    CarrierFailed,      // the control stream broke its rules; `violation` is the frame
  };

  // One constructor argument per kind, so errors read as MuxError{MuxError::Chunked{"..."}}.
  struct HeadIncomplete {};
  struct BadStatusLine {
    std::string line;
  };
  struct BadHeaderLine {};
  struct BodyTruncated {};
  struct BadContentLength {};
  struct BadTransferCoding {};
  struct BodyOverrun {};
  struct Chunked {
    std::string message;
  };
  struct Framing {
    frame::FrameError error;
  };
  struct StreamReset {};
  struct Incomplete {};
  struct TooLarge {};
  struct ProtocolViolation {};
  struct CarrierFailed {
    frame::FrameViolation violation;
  };

  MuxError(HeadIncomplete) : kind(Kind::HeadIncomplete) {}
  MuxError(BadStatusLine e) : kind(Kind::BadStatusLine), text(std::move(e.line)) {}
  MuxError(BadHeaderLine) : kind(Kind::BadHeaderLine) {}
  MuxError(BodyTruncated) : kind(Kind::BodyTruncated) {}
  MuxError(BadContentLength) : kind(Kind::BadContentLength) {}
  MuxError(BadTransferCoding) : kind(Kind::BadTransferCoding) {}
  MuxError(BodyOverrun) : kind(Kind::BodyOverrun) {}
  MuxError(Chunked e) : kind(Kind::Chunked), text(std::move(e.message)) {}
  MuxError(Framing e) : kind(Kind::Framing), frame_error(e.error) {}
  MuxError(StreamReset) : kind(Kind::StreamReset) {}
  MuxError(Incomplete) : kind(Kind::Incomplete) {}
  MuxError(TooLarge) : kind(Kind::TooLarge) {}
  MuxError(ProtocolViolation) : kind(Kind::ProtocolViolation) {}
  MuxError(CarrierFailed e) : kind(Kind::CarrierFailed), violation(e.violation) {}

  Kind kind;
  std::string text;
  frame::FrameError frame_error{};
  frame::FrameViolation violation{};

  bool operator==(const MuxError&) const = default;

  // The errors of one response that failed to parse as HTTP.
  bool is_http_level() const;
};

// A one-line description for logs, e.g. "chunked: missing chunk terminator".
std::string describe(const MuxError& error);
std::string describe(const frame::FrameError& error);

}  // namespace vorn_core::mux
