/*
 * Looks up members of JSON records without throwing on a missing key, joins path pieces into an
 * anchor, and words the warning for_each_pair adds when a list is cut short.
 */
#include "tarnwick_core_indexer/edges/record_access.h"

#include <fmt/format.h>

namespace tarnwick_core_indexer::edges {

// The pointer refers into `object`, so it is valid only while that object lives unchanged.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string stripped_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return {};
  return std::string(python_strip(value->get_ref<const std::string&>()));
}

// Throws std::out_of_range for fewer than three pieces, so callers check the count first.
std::string segment_anchor(const std::vector<std::string>& pieces) {
  return pieces.at(0) + "/" + pieces.at(1) + "/" + pieces.at(2);
}

std::string pairs_left_out(const EdgeFileContext& context, std::string_view kind, const PairBound& bound,
                           std::size_t written, std::size_t names) {
  // For example, 1,000 names give 499,500 pairs; with 250,000 written, 249,500 are reported as
  // left out.
  const std::size_t pairs = names * (names - 1) / 2;
  // A list stopped by the bytes of its rows says so; one stopped by their number reads as ever.
  const std::string text_bound =
      written == bound.rows ? std::string() : fmt::format(", its rows' text at the bound of {} bytes", bound.bytes);
  return fmt::format("{} edges of {} stop at {} rows for one list of {} names{}: {} of its {} pairs were left out",
                     kind, context.rel, written, names, text_bound, pairs - written, pairs);
}

}  // namespace tarnwick_core_indexer::edges
