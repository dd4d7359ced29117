#include "vorn_core/mux/mux_error.h"

namespace vorn_core::mux {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

bool MuxError::is_http_level() const {
  return std::holds_alternative<HeadIncomplete>(value) || std::holds_alternative<BadStatusLine>(value) ||
         std::holds_alternative<BodyTruncated>(value) || std::holds_alternative<Chunked>(value);
}

std::string describe(const frame::FrameError& error) {
  return std::visit(
      Overloaded{
          [](const frame::PayloadTooLarge& e) { return "frame payload too large: " + std::to_string(e.length); },
          [](const frame::ReservedFlag& e) { return "frame uses reserved flag: " + std::to_string(e.flags); },
      },
      error);
}

std::string describe(const MuxError& error) {
  return std::visit(
      Overloaded{
          [](const MuxError::HeadIncomplete&) -> std::string { return "incomplete HTTP response head"; },
          [](const MuxError::BadStatusLine& e) { return "bad HTTP status line: " + e.line; },
          [](const MuxError::BodyTruncated&) -> std::string { return "HTTP response body truncated"; },
          [](const MuxError::Chunked& e) { return "chunked: " + e.message; },
          [](const MuxError::Framing& e) { return "framing: " + describe(e.error); },
          [](const MuxError::StreamReset&) -> std::string { return "stream reset by peer"; },
          [](const MuxError::Incomplete&) -> std::string { return "response incomplete"; },
          [](const MuxError::TooLarge&) -> std::string { return "response too large"; },
          [](const MuxError::ProtocolViolation&) -> std::string { return "protocol violation"; },
          [](const MuxError::CarrierFailed& e) {
            return "carrier failed: control frame stream " + std::to_string(e.violation.stream_id) + " flags " +
                   std::to_string(e.violation.flags) + " length " + std::to_string(e.violation.length);
          },
      },
      error.value);
}

}  // namespace vorn_core::mux
