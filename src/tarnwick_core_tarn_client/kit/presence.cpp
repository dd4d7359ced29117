#include "tarnwick_core_tarn_client/kit/presence.h"

namespace tarnwick_core_tarn_client::kit {

JsonValue presence_only(const JsonValue& value) {
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_object()) {
    JsonValue out = JsonValue::object();
    for (const auto& [key, member] : value.items()) out[key] = presence_only(member);
    return out;
  }
  if (value.is_array()) {
    JsonValue out = JsonValue::array();
    for (const JsonValue& element : value) out.push_back(presence_only(element));
    return out;
  }
  return value;
}

void mask_member(JsonValue& object, std::string_view key) {
  if (!object.is_object()) return;
  auto it = object.find(key);
  if (it != object.end()) *it = presence_only(*it);
}

}  // namespace tarnwick_core_tarn_client::kit
