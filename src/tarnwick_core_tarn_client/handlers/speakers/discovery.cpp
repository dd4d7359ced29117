// Discovering unknown voices and who was around them, the subsystem's status, owner-voice
// detection and building from manual tags, and linking an imported participant's name.
#include <array>

#include <fmt/format.h>

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::speakers {
namespace {

using kit::member;

// Applied to the sample text alone; the day, stream and ids in front of it are printed in full.
constexpr std::size_t kSampleTextChars = 60;
// Both the check of the section argument in status and the list in its error text read this array,
// so a name added here is accepted and advertised together. The order is the order of that list.
constexpr std::array<std::string_view, 8> kStatusSections = {"embeddings", "owner",    "speakers",    "pool",
                                                             "clusters",   "imports",  "attribution", "quality"};


// The array member's elements, or none.
const JsonValue* array_member(const JsonValue* object, std::string_view key) {
  const JsonValue* value = member(object, key);
  // A member of another type counts as absent, so callers need to test for null and can then
  // iterate without checking the type again.
  return value != nullptr && value->is_array() ? value : nullptr;
}

void render_clusters(Lines& lines, const JsonValue* clusters) {
  // A missing, mistyped or empty list ends in the same single line, so the reader cannot tell a
  // reply without clusters from a malformed one.
  if (clusters == nullptr || clusters->empty()) {
    lines.emplace_back("No recurring unknown speakers found.");
    return;
  }
  lines.push_back(fmt::format("Found {} unknown speaker cluster(s):", clusters->size()));
  lines.emplace_back();
  for (const JsonValue& cluster : *clusters) {
    lines.push_back(fmt::format("  Cluster {}: {} samples across {} segments", field_text(cluster, "cluster_id"),
                                field_text(cluster, "size"), field_text(cluster, "segment_count")));
    if (const JsonValue* samples = array_member(&cluster, "samples")) {
      for (const JsonValue& sample : *samples) {
        // A sample without text still gets its line, which then ends after the sentence id, so the
        // listed samples match the array one to one.
        const std::string text = scalar_field_text(sample, "text").value_or("");
        lines.push_back(fmt::format("    - {}/{}/{} sid={}: {}", field_text(sample, "day"),
                                    field_text(sample, "stream"),
                                    field_text(sample, "segment_key"), field_text(sample, "sentence_id"),
                                    tarnwick_core_support::utf8::first_scalar_values(text, kSampleTextChars)));
      }
    }
    // Closes each cluster's block, the last one included, which also sets the warnings of
    // render_issues apart from the clusters.
    lines.emplace_back();
  }
}

void render_issues(Lines& lines, const JsonValue* issues) {
  // Unlike clusters, missing issues are passed over in silence; an empty array has the same effect
  // because the loop does not run.
  if (issues == nullptr) return;
  for (const JsonValue& issue : *issues) {
    const std::string head = fmt::format("Warning: {}: {}", scalar_field_text(issue, "reason_code").value_or(""),
                                         scalar_field_text(issue, "message").value_or(""));
    const auto count = json_i64(member(issue, "count"));
    // The suffix needs an integer other than zero: 3 gives "Warning: code: text count=3", while 0,
    // a missing count or a non-integer leaves the head as it is.
    lines.push_back(count && *count != 0 ? fmt::format("{} count={}", head, *count) : head);
  }
}

// "  {name} ({entity_id}): {label}={count}, {label}={count}, voice={yes|no}"
std::string render_presence_candidate(const JsonValue& candidate, std::string_view first_key,
                                      std::string_view second_key) {
  // The labels are derived from the keys with a fallback: a first key other than
  // "screen_conversations" prints as "setting", a second key other than "meeting_days" as
  // "speakers". The two calls in render_presence fit this; a call with a further key needs its own
  // case here, or its number appears under the wrong label.
  const std::string_view first_label = first_key == "screen_conversations" ? "screen" : "setting";
  const std::string_view second_label = second_key == "meeting_days" ? "meeting_days" : "speakers";
  return fmt::format("  {} ({}): {}={}, {}={}, voice={}", field_text(candidate, "name"),
                     field_text(candidate, "entity_id"), first_label, field_text(candidate, first_key), second_label,
                     field_text(candidate, second_key), is_true(member(candidate, "has_voice")) ? "yes" : "no");
}

Lines render_presence(const JsonValue& reply) {
  const JsonValue* facts = member(reply, "facts");
  // A fact the server left out reads "0" instead of the text field_text would give. `facts` is
  // dereferenced only once the member has been found in it.
  auto fact = [&](std::string_view key) { return member(facts, key) != nullptr ? field_text(*facts, key) : "0"; };
  Lines lines{fmt::format("Cluster {}: {} statements, {} segments, {} conversations", field_text(reply, "cluster_id"),
                          fact("statement_count"), fact("segment_count"), fact("conversation_count"))};
  // Completeness must be stated by the server. Without that the gap line is printed, even if the
  // number of gaps turns out to be 0.
  if (is_true(member(reply, "evidence_complete"))) {
    lines.emplace_back("Evidence: complete");
  } else {
    lines.push_back(fmt::format("Evidence: {} gap(s)", array_size(reply, "evidence_gaps")));
  }
  const JsonValue* candidates = member(reply, "candidates");
  const JsonValue* co_presence = array_member(candidates, "co_presence");
  const JsonValue* mentions = array_member(candidates, "mention");
  // Worked out before any printing because each flag is needed twice: for its own heading and for
  // the closing line, which appears when both lists are missing or empty.
  const bool any_co_presence = co_presence != nullptr && !co_presence->empty();
  const bool any_mentions = mentions != nullptr && !mentions->empty();
  if (any_co_presence) {
    lines.emplace_back();
    lines.emplace_back("Co-presence:");
    for (const JsonValue& c : *co_presence) {
      lines.push_back(render_presence_candidate(c, "screen_conversations", "meeting_days"));
    }
  }
  if (any_mentions) {
    lines.emplace_back();
    lines.emplace_back("Mentions:");
    for (const JsonValue& c : *mentions) {
      lines.push_back(render_presence_candidate(c, "setting_conversations", "speaker_conversations"));
    }
  }
  if (!any_co_presence && !any_mentions) lines.emplace_back("No candidate entities found.");
  return lines;
}

// Chooses the layout by the reply's status. A status other than the two handled here, or none at
// all, falls through to the whole reply as JSON, so a new server status still reaches the user
// with all its fields.
CommandOutput render_build_from_tags(const JsonValue& reply) {
  const auto status = scalar_field_text(reply, "status");
  if (status == "confirmed") {
    // "confirmed" covers two outcomes: with the next step "rebuild_owner" the centroid existed
    // before this call and the user is told how to go on; otherwise this call confirmed it and its
    // identity is printed.
    if (scalar_field_text(reply, "next_step") == "rebuild_owner") {
      return text_output({"Owner centroid already confirmed.", "Next step: " + field_text(reply, "next_step"),
                          "Guidance: " + field_text(reply, "guidance")});
    }
    return text_output({"Owner centroid confirmed from manual tags " + owner_centroid_identity(reply)});
  }
  // Tags that are not good enough are a regular answer of the server, not a failed request, so the
  // measured value, the threshold and the next step go out through text_output.
  if (status == "low_quality") {
    return text_output({"Owner manual tags are not ready.", "Reason: " + field_text(reply, "low_quality_reason"),
                        "Observed: " + field_text(reply, "observed_value"),
                        "Threshold: " + field_text(reply, "threshold_value"),
                        "Manual tags: " + field_text(reply, "manual_tags_count"),
                        "Can build from tags: " + field_text(reply, "can_build_from_tags"),
                        "Next step: " + field_text(reply, "next_step"), "Guidance: " + field_text(reply, "guidance")});
  }
  return kit::pretty_ascii_output(reply);
}

std::string valid_sections() {
  std::string out;
  // The separator is chosen while `out` is still without the new name, so the first name gets
  // none: "embeddings", then "embeddings, owner", and so on.
  for (std::string_view section : kStatusSections) out += (out.empty() ? "" : ", ") + std::string(section);
  return out;
}

}  // namespace

// Lists the clusters first and the warnings after them. With --json the reply is printed as
// received, so neither the 60-character cut nor the "none found" line applies.
CommandOutput discover(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::discover>(invocation);
  if (!args) return args.error();
  const bool json = args->flag(parameters::discover::json);
  auto reply = send(invocation, kit::route<routes::discover>());
  if (!reply) {
    const auto* message = reply.error().get_if<ZudevoError::Message>();
    // The special error form below needs a server message with a body. An error of another kind,
    // or a null body, gets the standard text even with --json.
    if (message == nullptr || message->body.is_null()) return kit::not_running_error_output(reply.error());
    // With --json the server's error body is kept as JSON but goes to stderr, so stdout stays
    // empty and a script sees exit code 1 instead of an error object among its data.
    const std::string text = json ? json_pretty_utf8(message->body) : message->message + "\ntry again";
    return CommandOutput{.stdout_text = "", .stderr_text = text + "\n", .exit_code = 1};
  }
  if (json) return kit::pretty_ascii_output(*reply);
  Lines lines;
  render_clusters(lines, array_member(&*reply, "clusters"));
  render_issues(lines, array_member(&*reply, "issues"));
  return text_output(lines);
}

CommandOutput presence(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::presence>(invocation);
  if (!args) return args.error();
  // The address of the parsed word is taken, not a copy, so `args` has to live until the not-found
  // text below has been built.
  const std::string* cluster_id = &args->word(parameters::presence::cluster_id);
  auto reply = send(invocation, kit::route<routes::presence>({.cluster_id = *cluster_id}));
  if (!reply) {
    // One reason code is translated into a hint about the cluster id; every other failure keeps
    // the standard text, so an unreachable server is not mistaken for a wrong id.
    if (!has_reason(reply.error(), {"speaker_review_unavailable"})) return kit::not_running_error_output(reply.error());
    return CommandOutput{.stdout_text = "",
                         .stderr_text = fmt::format("Cluster {} was not found.\nRun 'tarn call speakers discover' to "
                                                    "produce valid cluster ids.\n",
                                                    *cluster_id),
                         .exit_code = 1};
  }
  if (args->flag(parameters::presence::json)) return kit::pretty_ascii_output(*reply);
  return text_output(render_presence(*reply));
}

CommandOutput status(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::status>(invocation);
  if (!args) return args.error();
  auto reply = send(invocation, kit::route<routes::status>());
  if (!reply) return kit::not_running_error_output(reply.error());
  // The section is looked at after the request has succeeded: the server sends the full status and
  // the selection happens here. An unknown section therefore still costs a request, and a failed
  // request is reported ahead of it.
  const std::string* section = args->word(parameters::status::section);
  if (section == nullptr) return kit::pretty_ascii_output(*reply);
  if (std::ranges::find(kStatusSections, *section) != kStatusSections.end()) {
    const JsonValue* part = member(*reply, *section);
    // A valid section the server did not include prints as JSON null, which keeps it distinct from
    // an unknown name.
    return kit::pretty_ascii_output(part != nullptr ? *part : JsonValue());
  }
  // The unknown name is answered with a JSON object in place of the section, printed by the same
  // function as a successful reply, so the output can be parsed in both cases.
  JsonValue unknown = JsonValue::object();
  unknown["error"] = fmt::format("Unknown section '{}'. Valid: {}", *section, valid_sections());
  return kit::pretty_ascii_output(unknown);
}

CommandOutput detect(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::detect>(invocation);
  if (!args) return args.error();
  JsonValue body = JsonValue::object();
  // Sent in both cases, as false when the flag is absent, so the server does not have to assume a
  // default.
  body["force"] = args->flag(parameters::detect::force);
  auto reply = send(invocation, kit::route<routes::detect>(), std::move(body));
  return reply ? kit::pretty_ascii_output(*reply) : kit::not_running_error_output(reply.error());
}

CommandOutput build_from_tags(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::build_from_tags>(invocation);
  if (!args) return args.error();
  auto reply = send(invocation, kit::route<routes::build_from_tags>());
  if (!reply) return kit::not_running_error_output(reply.error());
  // Has to come before the rendering, which would reduce the known statuses to a few chosen
  // fields.
  if (args->flag(parameters::build_from_tags::json)) return kit::pretty_ascii_output(*reply);
  return render_build_from_tags(*reply);
}

CommandOutput link_import(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::link_import>(invocation);
  if (!args) return args.error();
  JsonValue body = JsonValue::object();
  body["name"] = args->word(parameters::link_import::name);
  body["entity_id"] = args->value(parameters::link_import::entity_id);
  auto reply = send(invocation, kit::route<routes::link_import>(), std::move(body));
  // The server's detail is shown for "speaker_command_failed" only; detect, which also posts a
  // body, gives the standard text for every failure.
  return reply ? kit::pretty_ascii_output(*reply) : routed_error(reply.error(), {kCommandFailed});
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
