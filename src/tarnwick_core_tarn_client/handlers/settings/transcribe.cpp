// The transcription backend, and the server's own network status line.
#include <algorithm>
#include <expected>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/settings/conventions.h"
#include "tarnwick_core_tarn_client/handlers/settings/section_change.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::settings {
namespace {

// The backends, the API keys (whether each is set, never its text) and the configuration.
JsonValue transcription_of(const JsonValue& reply) {
  JsonValue out = JsonValue::object();
  // All three members are set whatever the reply holds: an absent list becomes [] and an absent
  // object {}.
  out["backends"] = kit::member_or(reply, "backends", JsonValue::array());
  // The reply's key object is never copied into `out` itself; only what presence_only makes of it
  // goes there.
  out["api_keys"] = kit::presence_only(kit::object_or_empty(kit::member(reply, "api_keys")));
  out["config"] = kit::object_or_empty(kit::member(reply, "config"));
  return out;
}

// The text `name` of each element that is an object holding one, in order.
std::vector<std::string> collect_names(const JsonValue& backends) {
  std::vector<std::string> names;
  // A reply without backends arrives here as null and gives no names.
  if (!backends.is_array()) return names;
  for (const JsonValue& backend : backends) {
    const JsonValue* name = kit::member(backend, "name");
    // Elements of another shape are skipped, not refused: [{"name": "b"}, {"name": 3}, {"name":
    // "a"}] gives b, a.
    if (name != nullptr && name->is_string()) names.push_back(name->get<std::string>());
  }
  return names;
}

// The backend named, when it is one of those on offer.
[[nodiscard]] std::expected<JsonValue, CommandOutput> offered(
    const kit::Args<parameters::transcribe_set_backend>& args, const JsonValue& current) {
  const std::string& backend = args.word(parameters::transcribe_set_backend::backend);
  // The choices come from the show reply, so a backend the server adds needs no change here. When
  // the reply lists none, any word is refused before a write.
  std::vector<std::string> names = collect_names(kit::member_or(current, "backends", nullptr));
  // The order matters only for the error text, since the search below is linear. With b and a on
  // offer, the word c gives "Invalid backend: c. Must be one of: a, b".
  std::ranges::stable_sort(names);
  if (std::ranges::find(names, backend) == names.end()) {
    return std::unexpected(
        kit::error_output(fmt::format("Invalid backend: {}. Must be one of: {}", backend, fmt::join(names, ", "))));
  }
  return JsonValue{{"backend", backend}};
}

}  // namespace

CommandOutput transcribe_show(const CommandInvocation& invocation) {
  return shown(invocation, kit::route<routes::transcribe_show>(), transcription_of);
}

CommandOutput transcribe_set_backend(const CommandInvocation& invocation) {
  // The show route is required here: its reply is the `current` that offered checks against, and
  // with std::nullopt every backend would be refused.
  return change_section(invocation, kit::route<routes::transcribe_show>(),
                        {.name = "transcribe", .route = kit::route<routes::transcribe_set_backend>()}, offered);
}

CommandOutput zudevo_status(const CommandInvocation& invocation) {
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::zudevo_status>());
  if (!reply) return kit::not_running_error_output(reply.error());
  // A reply without a text status still counts as success and prints an empty text; only a failed
  // request becomes an error.
  const JsonValue* text = kit::member(*reply, "status_text");
  return kit::line_output(text != nullptr && text->is_string() ? text->get_ref<const std::string&>() : "");
}

}  // namespace tarnwick_core_tarn_client::handlers::settings
