// Filling a command's path template. Every value placed into a request path goes through
// `fill_path`, and every one becomes exactly one path segment: values come from the command
// line and from agents that call `tarn`, so a "/", "?", "#", space or line break in them must
// not change the route or split the request.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnwick_core_tarn_client::kit {

// Keeps ASCII letters, digits and "-._~"; every other byte of the UTF-8 text becomes "%XX"
// (upper-case hex): a slash %2F, a space %20.
std::string percent_encode_segment(std::string_view text);

enum class SegmentRule {
  // A value the command inserts as typed: encoded as one segment, and a whole "." or ".."
  // (which would climb the path) encoded too, as %2E and %2E%2E.
  AsTyped,
  // A value the command encodes itself with percent_encode_segment: exactly that rule.
  PercentEncoded,
};

struct PathValue {
  std::string_view placeholder;  // "day" fills "{day}"
  std::string_view value;
  SegmentRule rule = SegmentRule::AsTyped;
};

// `path_template` with each "{placeholder}" replaced by its encoded value. A placeholder
// without a value, or a value for no placeholder, is a broken table invariant (fatal).
std::string fill_path(std::string_view path_template, std::initializer_list<PathValue> values);

}  // namespace tarnwick_core_tarn_client::kit
