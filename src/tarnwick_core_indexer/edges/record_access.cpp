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

const char* json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "float";
    case Json::value_t::string: return "str";
    case Json::value_t::array: return "array";
    default: return "object";
  }
}

}  // namespace tarnwick_core_indexer::edges
