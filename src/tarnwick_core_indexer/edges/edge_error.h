// The one error type of edge extraction, with its fixed messages.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace tarnwick_core_indexer::edges {

struct EdgeError {
  // In message-table order; the comments give what `first` and `second` carry.
  enum class Kind {
    InvalidPattern,              // pattern text
    Io,                          // the whole message
    UnknownKind,                 // kind (shown quoted)
    EmptySrc,                    //
    EmptyDst,                    //
    InvalidDay,                  // day (shown quoted)
    InvalidObservationsPath,     // path text
    MissingObservationKind,      //
    MissingObservationTarget,    //
    PayloadNotObject,            // label, type name
    JsonParse,                   // path, parser message
    KindNotString,               // field, type name
    UnsupportedFieldType,        // field, type name
    PythonStrUnsupported,        // field, type name
    IntegerOutOfRange,           // field
    EventTimestampOutOfRange,    //
    InvalidSegmentDay,           // day (shown quoted)
    InvalidSegmentKey,           // key (shown quoted)
    SegmentTimestampOutOfRange,  //
    RowBoundReached,             // the whole message: the file's rows stop here, with a warning
  };

  Kind kind;
  std::string first;
  std::string second;

  static EdgeError of(Kind kind, std::string first = {}, std::string second = {}) {
    return EdgeError{kind, std::move(first), std::move(second)};
  }
  static EdgeError io(std::string message) { return of(Kind::Io, std::move(message)); }

  bool operator==(const EdgeError&) const = default;
};

// `Io` "{what} failed for {path}: {the system's text for ec}".
EdgeError io_failure(std::string_view what, std::string_view path, const std::error_code& ec);

// The error's message, e.g. `Unknown edge kind: "Knows"`.
std::string describe(const EdgeError& error);

// `text` in double quotes, with a backslash before an inner quote or backslash and
// control characters written as backslash escapes (\n, \t, \r, \0, \u{1b}).
std::string quoted(std::string_view text);

}  // namespace tarnwick_core_indexer::edges
