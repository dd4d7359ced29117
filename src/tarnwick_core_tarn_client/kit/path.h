// Filling a command's path template. Every value placed into a request path goes through
// `fill_path`, and every one becomes exactly one path segment: values come from the command
// line and from agents that call `tarn`, so a "/", "?", "#", space or line break in them must
// not change the route or split the request.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick_core_tarn_client::kit {

enum class SegmentRule {
  // A value the command inserts as typed: percent-encoded as one segment, and a whole "." or ".."
  // (which would climb the path) encoded too, as %2E and %2E%2E.
  AsTyped,
  // A value encoded exactly as tarnwick_core_support::url_text::percent_encode does (ASCII
  // letters, digits and "-._~" kept, every other byte "%XX"), so a whole "." or ".." stays.
  PercentEncoded,
};

struct PathValue {
  std::string_view placeholder;  // "day" fills "{day}"
  std::string_view value;
  SegmentRule rule = SegmentRule::AsTyped;
};

// The value of one placeholder of a record's route (a member of the generated
// `routes::{handler}::Path`), and how it is encoded. It has no default, so a route filled
// without one of its placeholders does not compile.
struct PathSegment {
  PathSegment(std::string_view text, SegmentRule how = SegmentRule::AsTyped) : value(text), rule(how) {}
  PathSegment(const std::string& text, SegmentRule how = SegmentRule::AsTyped) : value(text), rule(how) {}
  PathSegment(const char* text, SegmentRule how = SegmentRule::AsTyped) : value(text), rule(how) {}

  std::string_view value;
  SegmentRule rule;
};

// `path_template` with each "{placeholder}" replaced by its encoded value. A placeholder
// without a value, or a value for no placeholder, is a broken table invariant (fatal).
std::string fill_path(std::string_view path_template, std::span<const PathValue> values);
std::string fill_path(std::string_view path_template, std::initializer_list<PathValue> values);

}  // namespace tarnwick_core_tarn_client::kit
