// Which AI provider, lane and model answer for the whole product.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"
#include "tarnwick_core_tarn_client/kit/config_errors.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::thinking {
namespace {

// In the order error texts list them; the last is the local runtime.
constexpr std::array<std::string_view, 4> kKnownProviders = {"anthropic", "google", "openai", "local"};
constexpr std::string_view kLocalProvider = "local";

// The members printed, in order, each with what stands in when the reply lacks it.
JsonValue provider_configuration(const JsonValue& reply) {
  JsonValue out = JsonValue::object();
  out["providers"] = kit::member_or(reply, "providers", JsonValue::array());
  for (std::string_view name : {"provider_status", "active_lane", "active", "local_override", "api_keys",
                                "key_validation"}) {
    out[std::string(name)] = kit::member_or(reply, name, JsonValue::object());
  }
  // Whether each key is set, never its text (the local override's credential is shown the
  // same way by kit::credential_masked_output).
  out["api_keys"] = kit::presence_only(out["api_keys"]);
  return out;
}

// A provider's state: its first issue, else ready or not ready by its readiness members.
std::string provider_state(const JsonValue& status) {
  const JsonValue* issues = kit::member(status, "issues");
  if (issues != nullptr && issues->is_array() && !issues->empty()) return kit::value_text(&issues->front());
  const bool ready = kit::truthy(kit::member(status, "cogitate_ready")) || kit::truthy(kit::member(status, "generate_ready"));
  return ready ? "ready" : "not ready";
}

std::vector<std::string> human_lines(const JsonValue& reply) {
  std::vector<std::string> lines = {
      "active lane: " + kit::value_text(kit::member(kit::member(reply, "active_lane"), "lane"))};
  const JsonValue* statuses = kit::member(reply, "provider_status");
  if (statuses == nullptr || !statuses->is_object()) return lines;
  std::vector<std::string> names = kit::object_keys(*statuses);
  std::ranges::sort(names);
  for (const std::string& name : names) lines.push_back(name + ": " + provider_state(statuses->at(name)));
  return lines;
}

}  // namespace

CommandOutput providers_show(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::providers_show>(invocation);
  if (!args) return args.error();
  auto reply = fetch_providers(invocation.transport, kit::route<routes::providers_show>());
  if (!reply) return kit::not_running_error_output(reply.error());
  if (args->flag(parameters::providers_show::human)) return kit::lines_output(human_lines(*reply));
  return kit::credential_masked_output(provider_configuration(*reply));
}

CommandOutput providers_set_active(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::providers_set_active>(invocation);
  if (!args) return args.error();
  const std::optional<std::string> provider = args->value(parameters::providers_set_active::provider);
  if (std::ranges::find(kKnownProviders, std::string_view(*provider)) == kKnownProviders.end()) {
    return kit::error_output(
        fmt::format("Invalid provider: {}. Must be one of: {}", *provider, fmt::join(kKnownProviders, ", ")));
  }
  const auto model = args->value(parameters::providers_set_active::model);

  // A cloud provider always takes the BYO lane; the local one only while its override is on.
  std::string lane = "byo";
  if (*provider == kLocalProvider) {
    if (model) return kit::error_output("--model is only valid for cloud providers.");
    auto providers = fetch_providers(invocation.transport, kit::route<routes::providers_show>());
    if (!providers) return kit::not_running_error_output(providers.error());
    if (!kit::truthy(kit::member(kit::member(*providers, "local_override"), "enabled"))) lane = "local";
  }

  JsonValue body = JsonValue::object();
  body["lane"] = lane;
  body["provider"] = *provider;
  if (model) body["model"] = *model;
  auto reply =
      kit::zudevo_request(invocation.transport, kit::route<routes::providers_set_active>(), {}, std::move(body));
  if (!reply) return kit::config_update_error_output(reply.error());
  const JsonValue* active = kit::member(*reply, "active");
  return kit::credential_masked_output(active != nullptr ? *active : *reply);
}

}  // namespace tarnwick_core_tarn_client::handlers::thinking
