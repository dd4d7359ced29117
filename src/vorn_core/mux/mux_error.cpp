/*
 * Tells errors in a single response's HTTP text from all the rest, and renders errors as one-line
 * log text. The split decides how far an error reaches: CarrierDemux closes just the one stream
 * for an HTTP-level error, whereas others, TooLarge aside, make its whole feed fail. Describing a
 * Framing error hands the nested frame error to the other describe overload.
 */
#include "vorn_core/mux/mux_error.h"

namespace vorn_core::mux {

bool MuxError::is_http_level() const {
  // Without a default label, a compiler that warns about unhandled enumerators points here when a
  // Kind is added; the return after the switch serves values outside the enumeration.
  switch (kind) {
    case Kind::HeadIncomplete:
    case Kind::BadStatusLine:
    case Kind::BadHeaderLine:
    case Kind::BodyTruncated:
    case Kind::BadContentLength:
    case Kind::BadTransferCoding:
    case Kind::BodyOverrun:
    case Kind::Chunked:
      return true;
    case Kind::Framing:
    case Kind::StreamReset:
    case Kind::Incomplete:
    // Not HTTP-level, yet CarrierDemux accepts this kind beside is_http_level(), so an oversized
    // head still costs only its own stream.
    case Kind::TooLarge:
    case Kind::ProtocolViolation:
    case Kind::CarrierFailed:
      return false;
  }
  return false;
}

std::string describe(const frame::FrameError& error) {
  if (const auto* e = std::get_if<frame::PayloadTooLarge>(&error)) {
    return "frame payload too large: " + std::to_string(e->length);
  }
  // std::get throws on another alternative, so one added to FrameError needs its own branch above.
  return "frame uses reserved flag: " + std::to_string(std::get<frame::ReservedFlag>(error).flags);
}

std::string describe(const MuxError& error) {
  switch (error.kind) {
    case MuxError::Kind::HeadIncomplete:
      return "incomplete HTTP response head";
    case MuxError::Kind::BadStatusLine:
      return "bad HTTP status line: " + error.text;
    case MuxError::Kind::BadHeaderLine:
      return "bad HTTP header line";
    case MuxError::Kind::BodyTruncated:
      return "HTTP response body truncated";
    case MuxError::Kind::BadContentLength:
      return "bad HTTP content-length";
    case MuxError::Kind::BadTransferCoding:
      return "bad HTTP transfer-encoding";
    case MuxError::Kind::BodyOverrun:
      return "HTTP response body longer than its content-length";
    case MuxError::Kind::Chunked:
      return "chunked: " + error.text;
    case MuxError::Kind::Framing:
      return "framing: " + describe(error.frame_error);
    case MuxError::Kind::StreamReset:
      return "stream reset by peer";
    case MuxError::Kind::Incomplete:
      return "response incomplete";
    case MuxError::Kind::TooLarge:
      return "response too large";
    case MuxError::Kind::ProtocolViolation:
      return "protocol violation";
    case MuxError::Kind::CarrierFailed:
      return "carrier failed: control frame stream " + std::to_string(error.violation.stream_id) + " flags " +
             std::to_string(error.violation.flags) + " length " + std::to_string(error.violation.length);
  }
  return "mux error";
}

}  // namespace vorn_core::mux
