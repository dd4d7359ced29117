/*
 * Builds the requests and JSON values that the settings commands share. config_update sends a
 * change, while shown fetches a reply and prints what a shape function such as key_status makes of
 * it. Neither keeps state, and request errors are returned or printed without calling the shape.
 */
#include "tarnwick_core_tarn_client/handlers/settings/conventions.h"

#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::settings {

std::expected<JsonValue, ZudevoError> config_update(const CommandInvocation& invocation, kit::Route route,
                                                    std::string_view section, std::optional<JsonValue> data,
                                                    std::optional<std::string> key, JsonValue value) {
  JsonValue body = JsonValue::object();
  body["section"] = section;
  if (data) body["data"] = std::move(*data);
  // Storing a key in "env" without data sends section, key and value only. A null value given with
  // a key is still sent as null.
  if (key) {
    body["key"] = std::move(*key);
    body["value"] = std::move(value);
  }
  return kit::zudevo_request(invocation.transport, std::move(route), {}, std::move(body));
}

JsonValue key_status(const JsonValue& config) {
  const JsonValue* env = kit::member(config, "env");
  JsonValue status = JsonValue::object();
  for (const key_commands::Key& key : kSupportedKeys) {
    // Each supported key gets an entry, so one that is not set is still listed.
    status[std::string(key.name)] = kit::truthy_floats_true(kit::member(env, key.name));
  }
  return status;
}

CommandOutput shown(const CommandInvocation& invocation, kit::Route route, JsonValue (*shape)(const JsonValue& reply)) {
  auto reply = kit::zudevo_request(invocation.transport, std::move(route));
  return reply ? kit::credential_masked_output(shape(*reply)) : kit::not_running_error_output(reply.error());
}

JsonValue nested_object(const JsonValue& reply, std::string_view outer, std::string_view inner) {
  // The outer lookup may give null, which the inner lookup takes as its object.
  return kit::object_or_empty(kit::member(kit::member(reply, outer), inner));
}

}  // namespace tarnwick_core_tarn_client::handlers::settings
