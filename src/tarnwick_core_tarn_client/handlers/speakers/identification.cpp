// Naming a discovered voice cluster, following and undoing those identify operations, and
// dismissing a cluster from the listings.
#include <array>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::speakers {
namespace {

// The reason codes of an identify operation that needs the user's attention.
constexpr std::array<std::string_view, 4> kIdentifyCodes = {
    "speaker_identify_conflict", "speaker_identify_recoverable", "speaker_identify_repair_required",
    "speaker_identify_operation_not_found"};

// The error, how to retry it with the same request id when one is known (the command line's,
// else the server's), and where to inspect the operations.
CommandOutput identify_error_output(const ZudevoError& error, const std::optional<std::string>& given_request_id) {
  // The Message is dereferenced without a test, so `error` must hold one. Callers ensure this by
  // calling only after has_reason matched an identify code, which is false for other kinds of
  // error.
  const JsonValue& body = error.get_if<ZudevoError::Message>()->body;
  Lines lines{detail_or_message(error)};
  // The id from the command line wins over the one in the reply body. With neither, the retry line
  // is left out, as there is no id to repeat.
  const auto request_id = given_request_id ? given_request_id : scalar_field_text(body, "request_id");
  if (request_id) lines.push_back(fmt::format("Retry with the same --request-id {}.", *request_id));
  lines.emplace_back("Inspect operations with: tarn call speakers identify-operations");
  // Added just when the body names an operation; the general listing hint above it appears in
  // every case.
  if (const auto operation_id = scalar_field_text(body, "operation_id")) {
    lines.push_back(
        fmt::format("Inspect this operation with: tarn call speakers identify-operation {}", *operation_id));
  }
  return CommandOutput{.stdout_text = "", .stderr_text = joined_lines(lines), .exit_code = 1};
}

// identify and identify-undo: the identify codes, then the detail code, then the standard text.
CommandOutput identify_failure(const ZudevoError& error, const std::optional<std::string>& given_request_id) {
  // The identify codes and "speaker_command_failed" do not overlap, so an error takes exactly one
  // of the three forms.
  if (has_reason(error, kIdentifyCodes)) return identify_error_output(error, given_request_id);
  return routed_error(error, {kCommandFailed});
}

// An option that was not given becomes an explicit JSON null, so the key stays in the body and an
// absent value differs from an empty text.
JsonValue optional_text(const std::optional<std::string>& value) { return value ? JsonValue(*value) : JsonValue(); }

}  // namespace

CommandOutput identify(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::identify>(invocation);
  if (!args) return args.error();
  // Converted so that the server receives the cluster id as a JSON number, not as the text typed.
  const std::int64_t cluster_id = integer_word(args->word(parameters::identify::cluster_id));
  const std::string* name = args->word(parameters::identify::name);
  const auto entity_id = args->value(parameters::identify::entity_id);
  // Either of the two is enough, so neither can be required on its own and the rule is checked
  // here. It fails with a usage text before anything is sent.
  if (name == nullptr && !entity_id) {
    return kit::usage_box("Usage: call speakers identify [OPTIONS] CLUSTER_ID [NAME]", "call speakers identify",
                          "Invalid value: name or --entity-id is required");
  }
  // Kept in a variable because it is used twice: in the body and, after a failure, in the retry
  // hint. If the user gave "r1", that hint repeats "r1" whatever id the server reports.
  const auto request_id = args->value(parameters::identify::request_id);
  const auto reviewed = args->values(parameters::identify::reviewed_near_match_entity_id);

  JsonValue body = JsonValue::object();
  body["cluster_id"] = cluster_id;
  body["name"] = name ? JsonValue(*name) : JsonValue();
  body["entity_id"] = optional_text(entity_id);
  body["create_new"] = args->flag(parameters::identify::create);
  // Dereferenced without a test, which relies on this parameter having a default; removing the
  // default would make this line invalid.
  body["entity_type"] = *args->value_or_default(parameters::identify::entity_type);
  body["resolve_only"] = args->flag(parameters::identify::resolve_only);
  body["request_id"] = optional_text(request_id);
  // No reviewed ids are sent as null, not as an empty array.
  body["reviewed_near_match_entity_ids"] = reviewed.empty() ? JsonValue() : JsonValue(reviewed);

  auto reply = send(invocation, kit::route<routes::identify>(), std::move(body));
  return reply ? kit::pretty_ascii_output(*reply) : identify_failure(reply.error(), request_id);
}

CommandOutput identify_undo(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::identify_undo>(invocation);
  if (!args) return args.error();
  const std::string* operation_id = &args->word(parameters::identify_undo::operation_id);
  JsonValue body = JsonValue::object();
  body["operation_id"] = *operation_id;
  auto reply = send(invocation, kit::route<routes::identify_undo>(), std::move(body));
  // This command passes no request id of its own, so a retry hint appears only if the server's
  // error body contains one.
  return reply ? kit::pretty_ascii_output(*reply) : identify_failure(reply.error(), std::nullopt);
}

CommandOutput identify_operation(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::identify_operation>(invocation);
  if (!args) return args.error();
  const std::string* operation_id = &args->word(parameters::identify_operation::operation_id);
  // The id travels in the route and no body is sent, unlike identify_undo, which posts it.
  auto reply = send(invocation, kit::route<routes::identify_operation>({.operation_id = *operation_id}));
  if (reply) return kit::pretty_ascii_output(*reply);
  // Skips identify_failure on purpose of output: "speaker_command_failed" gets the standard text
  // here, while identify and identify_undo print its detail.
  if (has_reason(reply.error(), kIdentifyCodes)) return identify_error_output(reply.error(), std::nullopt);
  return kit::not_running_error_output(reply.error());
}

CommandOutput dismiss_cluster(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::dismiss_cluster>(invocation);
  if (!args) return args.error();
  const std::int64_t cluster_id = integer_word(args->word(parameters::dismiss_cluster::cluster_id));
  JsonValue body = JsonValue::object();
  body["cluster_id"] = cluster_id;
  body["disposition"] = args->value(parameters::dismiss_cluster::disposition);
  auto reply = send(invocation, kit::route<routes::dismiss_cluster>(), std::move(body));
  // A cluster that cannot be dismissed is reported with the detail alone; the operation hints of
  // identify_error_output do not apply, as the identify codes are not checked here.
  return reply ? kit::pretty_ascii_output(*reply) : routed_error(reply.error(), {kCommandFailed});
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
