// activities create: a synthetic activity record for one day of one facet, from the field
// options or from a JSON object on standard input.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/activities/conventions.h"
#include "tarnwick_core_tarn_client/handlers/activities/create_payload.h"
#include "tarnwick_core_tarn_client/kit/env_defaults.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/request.h"

namespace tarnwick_core_tarn_client::handlers::activities {
namespace {

// The options that choose the argument form over standard input.
constexpr std::array kFieldOptions = {parameters::create::title, parameters::create::activity,
                                      parameters::create::description, parameters::create::details};

// Builds the body of the argument form. Only the presence of title and activity is checked and the
// texts go in as given, while the stdin form trims them and refuses blank ones.
[[nodiscard]] std::expected<JsonValue, CommandOutput> payload_from_options(const kit::Args<parameters::create>& args,
                                                                           const std::string& source) {
  const auto title = args.value(parameters::create::title);
  if (!title) return std::unexpected(kit::error_output("Error: --title is required."));
  const auto activity = args.value(parameters::create::activity);
  if (!activity) return std::unexpected(kit::error_output("Error: --activity is required."));
  JsonValue body = JsonValue::object();
  body["title"] = *title;
  body["activity"] = *activity;
  body["source"] = source;
  // An absent option leaves its key out of the body instead of sending null.
  if (auto description = args.value(parameters::create::description)) body["description"] = *description;
  if (auto details = args.value(parameters::create::details)) body["details"] = *details;
  return body;
}

// The server's refusals that have texts of their own; nothing for the standard texts.
std::optional<std::string> create_refusal_text(const ZudevoError& error, std::string_view facet,
                                               std::string_view activity) {
  const auto* message = error.get_if<ZudevoError::Message>();
  // Only a server message carries a reason code and detail; for other errors the caller prints its
  // standard text.
  if (message == nullptr) return std::nullopt;
  const std::string detail = message->detail.value_or("");
  // This text names the facet and activity that were sent; the two below quote the server's
  // detail, which is empty when the reply has none.
  if (reason_code_is(error, "activity_not_found")) {
    return fmt::format("Error: unknown activity for facet '{}': {}", facet, activity);
  }
  if (reason_code_is(error, "activity_already_exists")) return "Error: activity already exists: " + detail;
  if (reason_code_is(error, "activity_invalid")) return "Error: " + detail;
  return std::nullopt;
}

}  // namespace

CommandOutput create(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::create>(invocation);
  if (!args) return std::move(args.error());
  // The dereference relies on the option having a default value, so one must stay defined for
  // --source.
  const std::string source = *args->value_or_default(parameters::create::source);
  // The option checks come before piped_json_text is called, so a bad option ends the command
  // without waiting for piped input.
  if (source != "user" && source != "cogitate") return kit::error_output("Error: --source must be 'cogitate' or 'user'.");
  auto facet = kit::facet_as_typed_or_env(args->value(parameters::create::facet), invocation.env);
  if (!facet) return std::move(facet.error());
  auto day = kit::day_as_typed_or_env(args->value(parameters::create::day), invocation.env);
  if (!day) return std::move(day.error());
  const auto since_segment = args->value(parameters::create::since_segment);
  if (since_segment && !is_segment_key(*since_segment)) {
    return kit::error_output(fmt::format("Error: invalid --since-segment '{}' (expected HHMMSS_LEN)", *since_segment));
  }

  // One field option is enough to choose the argument form: --details alone leaves standard input
  // unread and then fails for want of --title. --source and --since-segment do not count, so they
  // can accompany piped JSON.
  const bool from_options =
      std::ranges::any_of(kFieldOptions, [&](auto option) { return args->value(option).has_value(); });
  std::string piped;
  if (!from_options) {
    auto text = piped_json_text(invocation);
    if (!text) return std::move(text.error());
    piped = std::move(*text);
  }
  // Either way the source comes from the option; a "source" member in the piped object is not
  // copied.
  auto body = from_options ? payload_from_options(*args, source) : build_create_payload(piped, source);
  if (!body) return std::move(body.error());
  if (since_segment) (*body)["since_segment"] = *since_segment;
  // Copied now because the body is moved into the request, and a refusal may still need the name.
  // Both builders have stored a string here, so get cannot fail on the type.
  const std::string activity = (*body)["activity"].get<std::string>();

  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::create>({.day = *day}),
                                   {QueryParam::single("facet", *facet)}, std::move(*body));
  if (!reply) {
    if (auto text = create_refusal_text(reply.error(), *facet, activity)) return kit::error_output(*text);
    return kit::not_running_error_output(reply.error());
  }
  return record_output(*reply, args->flag(parameters::create::json));
}

}  // namespace tarnwick_core_tarn_client::handlers::activities
