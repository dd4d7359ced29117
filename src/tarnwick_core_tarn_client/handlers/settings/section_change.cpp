/*
 * Runs one settings change from start to finish: an optional read of the section, the caller's
 * change, one write, then the saved section printed. A failed step ends the command with its own
 * output, so nothing is sent when the read or the change fails. The save form decides both the
 * shape of the request and where the reply is searched for the saved section, so written and saved
 * must treat each form alike.
 */
#include "tarnwick_core_tarn_client/handlers/settings/section_change.h"

#include <string>
#include <utility>

#include "tarnwick_core_tarn_client/handlers/settings/conventions.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::settings {
namespace {

[[nodiscard]] std::expected<JsonValue, ZudevoError> written(const CommandInvocation& invocation,
                                                            const SectionSave& save, JsonValue data) {
  if (save.form == SaveForm::Config) return config_update(invocation, save.route, save.name, std::move(data));
  // For the name "x" and the data {"a": 1} the body is {"x": {"a": 1}}.
  JsonValue body = JsonValue::object();
  body[std::string(save.name)] = std::move(data);
  return kit::zudevo_request(invocation.transport, save.route, {}, std::move(body));
}

JsonValue saved(const JsonValue& reply, const SectionSave& save) {
  if (save.form == SaveForm::Config) return nested_object(reply, "config", save.name);
  return kit::object_or_empty(kit::member(reply, save.name));
}

}  // namespace

CommandOutput change_section(const CommandInvocation& invocation, const std::optional<kit::Route>& show,
                             const SectionSave& save, const SectionChange& change) {
  JsonValue current;
  // Without a show route `current` stays null, so the change passed with it must not depend on the
  // section, as in processing_set.
  if (show) {
    auto reply = kit::zudevo_request(invocation.transport, *show);
    if (!reply) return kit::not_running_error_output(reply.error());
    current = std::move(*reply);
  }
  auto data = change(current);
  if (!data) return std::move(data.error());
  auto reply = written(invocation, save, std::move(*data));
  if (!reply) return save.failed(reply.error());
  return kit::credential_masked_output(saved(*reply, save));
}

}  // namespace tarnwick_core_tarn_client::handlers::settings
