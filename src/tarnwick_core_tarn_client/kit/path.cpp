/*
 * Builds a request path by copying the literal parts of the template and putting an encoded value
 * in place of each placeholder. The scan moves over the template alone, never over inserted text,
 * so braces in a value are not taken for a placeholder.
 */
#include "tarnwick_core_tarn_client/kit/path.h"

#include <algorithm>
#include <vector>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_support/url_text.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

std::string encode(const PathValue& value) {
  if (value.rule == SegmentRule::AsTyped) {
    // percent_encode keeps dots, so a whole "." or ".." must be caught before it; "a.b" passes
    // through unchanged.
    if (value.value == ".") return "%2E";
    if (value.value == "..") return "%2E%2E";
  }
  return tarnwick_core_support::url_text::percent_encode(value.value);
}

}  // namespace

std::string fill_path(std::string_view path_template, std::initializer_list<PathValue> values) {
  return fill_path(path_template, std::span<const PathValue>(values.begin(), values.size()));
}

std::string fill_path(std::string_view path_template, std::span<const PathValue> values) {
  std::vector<bool> used(values.size(), false);
  std::string out;
  std::size_t pos = 0;
  while (pos < path_template.size()) {
    const std::size_t open = path_template.find('{', pos);
    if (open == std::string_view::npos) {
      out += path_template.substr(pos);
      break;
    }
    const std::size_t close = path_template.find('}', open);
    if (close == std::string_view::npos) tarnwick_core_support::fatal("path template has an unclosed placeholder");
    out += path_template.substr(pos, open - pos);
    const std::string_view name = path_template.substr(open + 1, close - open - 1);
    auto it = std::ranges::find_if(values, [&](const PathValue& v) { return v.placeholder == name; });
    if (it == values.end()) tarnwick_core_support::fatal("path placeholder has no value");
    used[static_cast<std::size_t>(it - values.begin())] = true;
    out += encode(*it);
    pos = close + 1;
  }
  // Marks are kept by position, so a second value with the same placeholder name also ends here:
  // find_if picks the first one each time.
  if (std::ranges::find(used, false) != used.end()) tarnwick_core_support::fatal("path value fills no placeholder");
  return out;
}

}  // namespace tarnwick_core_tarn_client::kit
