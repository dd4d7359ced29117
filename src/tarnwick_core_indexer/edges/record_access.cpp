#include "tarnwick_core_indexer/edges/record_access.h"

namespace tarnwick_core_indexer::edges {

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

std::string segment_anchor(const std::vector<std::string>& pieces) {
  return pieces.at(0) + "/" + pieces.at(1) + "/" + pieces.at(2);
}

}  // namespace tarnwick_core_indexer::edges
