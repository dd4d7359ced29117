// get, mute, unmute and update: one request about one record, addressed by day and span id,
// with the facet as the query parameter "facet".
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/activities/conventions.h"
#include "tarnwick_core_tarn_client/handlers/activities/update_body.h"
#include "tarnwick_core_tarn_client/kit/env_defaults.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/request.h"

namespace tarnwick_core_tarn_client::handlers::activities {
namespace {

// The request body, built once the record is addressed; an error ends the command.
template <class Words>
using BodyBuilder = std::function<std::expected<std::optional<JsonValue>, CommandOutput>(const kit::Args<Words>&)>;

// Runs the steps the four commands share, with Words supplying the option keys and the route. The
// first failing step ends the command, so with both facet and day unusable only the facet error is
// shown.
template <class Words>
CommandOutput run_record_command(const CommandInvocation& invocation, const BodyBuilder<Words>& body_of) {
  auto args = kit::parse<Words>(invocation);
  if (!args) return std::move(args.error());
  const std::string& span_id = args->word(Words::span_id);
  auto facet = kit::facet_as_typed_or_env(args->value(Words::facet), invocation.env);
  if (!facet) return std::move(facet.error());
  auto day = kit::day_as_typed_or_env(args->value(Words::day), invocation.env);
  if (!day) return std::move(day.error());
  // Built after facet and day are settled, so update does not read standard input for a command
  // that has already failed.
  auto body = body_of(*args);
  if (!body) return std::move(body.error());

  auto reply =
      kit::zudevo_request(invocation.transport, kit::route<typename Words::route>({.day = *day, .span_id = span_id}),
                          {QueryParam::single("facet", *facet)}, std::move(*body));
  if (!reply) {
    // This one reason code gets a message naming the span id; other failures go through the
    // general error text.
    if (reason_code_is(reply.error(), "activity_not_found")) {
      return kit::error_output(fmt::format("activity not found: {}", span_id));
    }
    return kit::not_running_error_output(reply.error());
  }
  return record_output(*reply, args->flag(Words::json));
}

template <class Words>
CommandOutput mute_or_unmute(const CommandInvocation& invocation) {
  return run_record_command<Words>(
      invocation, [](const kit::Args<Words>& args) -> std::expected<std::optional<JsonValue>, CommandOutput> {
        // The body has a "reason" member either way: null when the option is absent, and "" when
        // it is given as an empty string, since only presence is tested.
        auto reason = args.value(Words::reason);
        JsonValue body = JsonValue::object();
        body["reason"] = reason ? JsonValue(*reason) : JsonValue(nullptr);
        return body;
      });
}

}  // namespace

CommandOutput get(const CommandInvocation& invocation) {
  // No body is sent with a get, so the builder returns nullopt and cannot fail.
  return run_record_command<parameters::get>(
      invocation, [](const kit::Args<parameters::get>&) -> std::expected<std::optional<JsonValue>, CommandOutput> {
        return std::nullopt;
      });
}

CommandOutput mute(const CommandInvocation& invocation) {
  return mute_or_unmute<parameters::mute>(invocation);
}

CommandOutput unmute(const CommandInvocation& invocation) {
  return mute_or_unmute<parameters::unmute>(invocation);
}

CommandOutput update(const CommandInvocation& invocation) {
  // Capturing the invocation by reference is sound because run_record_command calls the builder
  // before it returns.
  return run_record_command<parameters::update>(
      invocation,
      [&](const kit::Args<parameters::update>& args) -> std::expected<std::optional<JsonValue>, CommandOutput> {
        // Stays empty when a field option is given. That is harmless, because build_update_body
        // repeats the update_from_options test and then ignores this text; the two decisions must
        // stay the same.
        std::string piped;
        if (!update_from_options(args)) {
          auto text = piped_json_text(invocation);
          if (!text) return std::unexpected(std::move(text.error()));
          piped = std::move(*text);
        }
        auto body = build_update_body(args, piped);
        if (!body) return std::unexpected(std::move(body.error()));
        return std::optional<JsonValue>(std::move(*body));
      });
}

}  // namespace tarnwick_core_tarn_client::handlers::activities
