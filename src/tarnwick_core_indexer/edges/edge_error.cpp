/*
 * Builds the message texts for edge extraction errors. An error carries a kind and up to two
 * strings; describe picks the fixed sentence for the kind and fills the strings in, passing those
 * that come from the input as raw keys or kinds through quoted so that odd characters show up. An
 * I/O error is worded when it is made, so describe returns it as it stands.
 */
#include "tarnwick_core_indexer/edges/edge_error.h"

#include <fmt/format.h>

#include "tarnwick_core_indexer/unicode_text.h"
#include "tarnwick_core_support/os_error.h"

namespace tarnwick_core_indexer::edges {

EdgeError io_failure(std::string_view what, std::string_view path, const std::error_code& ec) {
  return EdgeError::io(fmt::format("{} failed for {}: {}", what, path, tarnwick_core_support::os_error_message(ec.value())));
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = unicode_text::next_code_point(text, i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          // In the format string a doubled brace prints one literal brace, and the inner pair
          // holds the hex number.
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          // Copies the bytes the code point was read from instead of encoding it again.
          out.append(text.substr(start, i - start));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string describe(const EdgeError& e) {
  using K = EdgeError::Kind;
  // There is no default case, so a compiler can warn about a new kind that has no message here.
  switch (e.kind) {
    case K::InvalidPattern: return fmt::format("invalid edge pattern: {}", e.first);
    case K::Io: return e.first;
    case K::UnknownKind: return fmt::format("Unknown edge kind: {}", quoted(e.first));
    case K::EmptySrc: return "edge row requires non-empty string src";
    case K::EmptyDst: return "edge row requires non-empty string dst";
    case K::InvalidDay: return fmt::format("Invalid edge day: {}", quoted(e.first));
    case K::InvalidObservationsPath: return fmt::format("invalid observations path: {}", e.first);
    case K::MissingObservationKind: return "observation relation is missing kind";
    case K::MissingObservationTarget: return "observation relation target_entity_id must be a non-empty string";
    case K::PayloadNotObject: return fmt::format("{} payload must be a JSON object, got {}", e.first, e.second);
    case K::JsonParse: return fmt::format("edge source JSON parse failed for {}: {}", e.first, e.second);
    case K::KindNotString: return fmt::format("edge kind for {} must be a string, got {}", e.first, e.second);
    case K::UnsupportedFieldType: return fmt::format("edge field {} does not support {}", e.first, e.second);
    case K::PythonStrUnsupported:
      return fmt::format("cannot reproduce Python str() for {} value of type {}", e.first, e.second);
    case K::IntegerOutOfRange: return fmt::format("edge integer field {} is outside i64 range", e.first);
    case K::EventTimestampOutOfRange: return "event timestamp is outside i64 range";
    case K::InvalidSegmentDay: return fmt::format("Invalid segment day: {}", quoted(e.first));
    case K::InvalidSegmentKey: return fmt::format("Invalid segment key: {}", quoted(e.first));
    case K::SegmentTimestampOutOfRange: return "segment timestamp is outside i64 range";
    case K::RowBoundReached: return e.first;
  }
  // Reached only if kind holds a value outside the enumeration.
  return {};
}

}  // namespace tarnwick_core_indexer::edges
