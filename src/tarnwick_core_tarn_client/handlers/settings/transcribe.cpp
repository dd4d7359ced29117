// The transcription backend, and the server's own network status line.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/settings/conventions.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::settings {
namespace {

// The backends on offer, read by transcribe set-backend to check the one named.

// The backends, the API keys (whether each is set, never its text) and the configuration.
JsonValue transcription_of(const JsonValue& reply) {
  JsonValue out = JsonValue::object();
  out["backends"] = kit::member_or(reply, "backends", JsonValue::array());
  out["api_keys"] = kit::presence_only(kit::object_or_empty(kit::member(reply, "api_keys")));
  out["config"] = kit::object_or_empty(kit::member(reply, "config"));
  return out;
}

// The text `name` of each element that is an object holding one, in order.
std::vector<std::string> collect_names(const JsonValue& backends) {
  std::vector<std::string> names;
  if (!backends.is_array()) return names;
  for (const JsonValue& backend : backends) {
    const JsonValue* name = kit::member(backend, "name");
    if (name != nullptr && name->is_string()) names.push_back(name->get<std::string>());
  }
  return names;
}

}  // namespace

CommandOutput transcribe_show(const CommandInvocation& invocation) {
  return shown(invocation, kit::route<routes::transcribe_show>(), transcription_of);
}

CommandOutput transcribe_set_backend(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::transcribe_set_backend>(invocation);
  if (!args) return args.error();
  const std::string& backend = args->word(parameters::transcribe_set_backend::backend);
  auto current = request(invocation, ZudevoMethod::Get, kit::route<routes::transcribe_show>().path);
  if (!current) return kit::not_running_error_output(current.error());

  std::vector<std::string> names = collect_names(kit::member_or(*current, "backends", nullptr));
  std::ranges::stable_sort(names);
  if (std::ranges::find(names, backend) == names.end()) {
    return kit::error_output(fmt::format("Invalid backend: {}. Must be one of: {}", backend, fmt::join(names, ", ")));
  }
  auto reply = config_update(invocation, kit::route<routes::transcribe_set_backend>(), "transcribe",
                             JsonValue{{"backend", backend}});
  if (!reply) return kit::not_running_error_output(reply.error());
  return kit::credential_masked_output(nested_object(*reply, "config", "transcribe"));
}

CommandOutput zudevo_status(const CommandInvocation& invocation) {
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::zudevo_status>());
  if (!reply) return kit::not_running_error_output(reply.error());
  const JsonValue* text = kit::member(*reply, "status_text");
  return kit::line_output(text != nullptr && text->is_string() ? text->get_ref<const std::string&>() : "");
}

}  // namespace tarnwick_core_tarn_client::handlers::settings
