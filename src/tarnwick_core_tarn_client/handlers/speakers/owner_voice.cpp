// The owner's own voice model: confirming the proposed candidate (then re-running attribution),
// rebuilding it from manual tags, tagging a sentence as the owner's, and bootstrapping other
// speakers' voiceprints from single-speaker segments.
#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"
#include "tarnwick_core_tarn_client/handlers/speakers/count_sections.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::speakers {
namespace {

// confirm-owner --backfill: after the confirmation, the backfill of past segments (speakers
// backfill's route).

using kit::member;

// "Next step" and "Guidance", unless the next step is "none".
void add_next_step(Lines& lines, const JsonValue& reply) {
  const JsonValue* next_step = member(reply, "next_step");
  // The string test has to come before get_ref, which demands a string. A missing next step is not
  // "none", so it falls through and both lines are printed.
  if (next_step != nullptr && next_step->is_string() && next_step->get_ref<const std::string&>() == "none") return;
  lines.push_back("Next step: " + field_text(reply, "next_step"));
  lines.push_back("Guidance: " + field_text(reply, "guidance"));
}

// The rebuild's outcome by its status; an unknown status prints the reply as JSON.
CommandOutput render_rebuild(const JsonValue& reply) {
  // An absent, null, array or object status gives an empty optional, which equals none of the
  // names below and so ends in the JSON branch.
  const auto status = scalar_field_text(reply, "status");
  Lines lines;
  if (status == "rebuilt") {
    lines.push_back("Owner centroid rebuilt " + owner_centroid_identity(reply));
    if (is_true(member(reply, "override_applied"))) lines.emplace_back("Override applied: true");
    add_next_step(lines, reply);
  } else if (status == "unchanged") {
    lines.emplace_back("Owner centroid unchanged; evidence already matches.");
    add_next_step(lines, reply);
  } else if (status == "refused" || status == "low_quality" || status == "rejected_regression") {
    // Three statuses share this branch because each means that nothing was written. It skips
    // add_next_step, so the next step and guidance are printed here even when the step is "none".
    lines.emplace_back("Owner centroid rebuild did not write.");
    // "reason" wins when both members are present, and with neither there is no Reason line at
    // all.
    if (member(reply, "reason") != nullptr) {
      lines.push_back("Reason: " + field_text(reply, "reason"));
    } else if (member(reply, "low_quality_reason") != nullptr) {
      lines.push_back("Reason: " + field_text(reply, "low_quality_reason"));
    }
    // The observed value and the threshold are tested separately, so either can appear without the
    // other.
    if (member(reply, "observed_value") != nullptr) lines.push_back("Observed: " + field_text(reply, "observed_value"));
    if (member(reply, "threshold_value") != nullptr) {
      lines.push_back("Threshold: " + field_text(reply, "threshold_value"));
    }
    lines.push_back("Next step: " + field_text(reply, "next_step"));
    lines.push_back("Guidance: " + field_text(reply, "guidance"));
  } else {
    return kit::pretty_ascii_output(reply);
  }
  return text_output(lines);
}

}  // namespace

// Makes up to two requests in a fixed order: the confirmation, then, with --backfill, a committed
// backfill. The second is sent only once the first has succeeded, and nothing here takes the
// confirmation back if the backfill fails.
CommandOutput confirm_owner(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::confirm_owner>(invocation);
  if (!args) return args.error();
  const bool backfill = args->flag(parameters::confirm_owner::backfill);
  const bool json = args->flag(parameters::confirm_owner::json);
  auto confirmed = send(invocation, kit::route<routes::confirm_owner>());
  if (!confirmed) return routed_error(confirmed.error(), {kCommandFailed});
  // With --backfill the JSON has to wait, because both replies are printed as one document at the
  // end.
  if (json && !backfill) return kit::pretty_ascii_output(*confirmed);

  Lines text;
  if (!json) {
    text.push_back("Owner centroid confirmed " + owner_centroid_identity(*confirmed));
    if (!backfill) return text_output(text);
    // This line is collected, not shown at once: it comes out with the rest of the text after the
    // second request has finished.
    text.emplace_back("Running attribution backfill...");
  }
  JsonValue body = JsonValue::object();
  body["commit"] = true;
  auto backfilled = send(invocation, kit::route<routes::backfill>(), std::move(body));
  // The confirmation has already taken effect, so its lines are handed on along with the error.
  // With --json the list is still empty at this point.
  if (!backfilled) return request_error_output_keeping(text, backfilled.error());
  if (json) {
    // Reached only with both --json and --backfill. The backfill reply is nested under "backfill"
    // in the confirmation; the object test guards the keyed assignment, and a confirmation of
    // another type is printed alone.
    JsonValue combined = std::move(*confirmed);
    if (combined.is_object()) combined["backfill"] = std::move(*backfilled);
    return kit::pretty_ascii_output(combined);
  }
  text.push_back(fmt::format("Backfill complete: {} segments processed, {} already labeled",
                             field_text(*backfilled, "processed"), field_text(*backfilled, "already_labeled")));
  return text_output(text);
}

// A rebuild that the server refuses is still a successful reply, so render_rebuild describes it on
// stdout with exit code 0. Only a failed request takes the error path.
CommandOutput rebuild_owner(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::rebuild_owner>(invocation);
  if (!args) return args.error();
  JsonValue body = JsonValue::object();
  // Sent on every call, as false when the flag was not given, so the server never has to infer it.
  body["override"] = args->flag(parameters::rebuild_owner::override);
  auto reply = send(invocation, kit::route<routes::rebuild_owner>(), std::move(body));
  if (!reply) return kit::not_running_error_output(reply.error());
  if (args->flag(parameters::rebuild_owner::json)) return kit::pretty_ascii_output(*reply);
  return render_rebuild(*reply);
}

// The request body and the printed location come from the same SentenceAddress, so the message
// names the sentence that was sent.
CommandOutput tag_owner(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::tag_owner>(invocation);
  if (!args) return args.error();
  const SentenceAddress sentence = sentence_address(*args);
  auto reply = send(invocation, kit::route<routes::tag_owner>(), sentence.body());
  if (!reply) {
    return routed_error(reply.error(), {"invalid_day", "entity_blocked", "speaker_sentence_missing",
                                        "invalid_segment_or_stream", "speaker_owner_identity_required"});
  }
  if (args->flag(parameters::tag_owner::json)) return kit::pretty_ascii_output(*reply);
  const std::string where = sentence.where();
  // Only this exact status changes the wording; any other, or none at all, is reported as a new
  // tag. With --json the status is not looked at.
  if (scalar_field_text(*reply, "status") == "already_assigned") {
    return text_output({"Owner sentence already tagged: " + where});
  }
  return text_output({"Tagged owner sentence: " + where});
}

// Like resolve_names, leaves the request to run_commit_job and supplies only the text for the
// reply.
CommandOutput bootstrap(const CommandInvocation& invocation) {
  const CommitJob job{.progress = "Bootstrapping voiceprints from single-speaker segments...",
                      .owner_centroid = OwnerCentroid::Named};
  return run_commit_job<parameters::bootstrap>(invocation, job, [](Lines& text, const JsonValue& reply) {
    text.emplace_back();
    text.push_back("Segments scanned: " + field_text(reply, "segments_scanned"));
    text.push_back("Single-speaker segments: " + field_text(reply, "single_speaker_segments"));
    // The speakers arrive as an object, so its members are counted here, giving 0 when it is
    // missing. The neighbouring totals are the server's own values.
    text.push_back(fmt::format("Unique speakers: {}", member_count(reply, "speakers_found")));
    text.push_back("Entities created: " + field_text(reply, "entities_created"));
    render_embedding_counts(text, reply, "Top speakers by embedding count:");
    render_error_list(text, member(reply, "errors"));
  });
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
