// The bulk voiceprint jobs. Each runs on the server as a preview unless --commit is given, and
// prints a fixed-layout summary of the server's report (or the report itself with --json).
#include <chrono>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"
#include "tarnwick_core_tarn_client/handlers/speakers/count_sections.h"
#include "tarnwick_core_tarn_client/kit/command_clock.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::speakers {
namespace {

using kit::member;

// Limits the lines, not the number in the heading: with 25 speakers the heading says 25 and 20 are
// listed, without a remainder line.
constexpr std::size_t kSpeakersSeenShown = 20;
constexpr std::size_t kBackfillErrorsShown = 10;

std::string padded(std::string_view label, std::size_t width, const std::string& value) {
  // The width comes from the second argument, and a longer label is not cut but pushes its value
  // to the right. Callers therefore pass one more than their longest label: "Already labeled
  // (skipped):" has 26 characters, so 27 leaves one space.
  return fmt::format("{:<{}}{}", label, width, value);
}

// The monotonic reading of the command's clock in seconds; 0 without a clock.
double monotonic_seconds(const Clock* clock) {
  if (clock == nullptr) return 0.0;
  // A single reading has no meaning by itself; backfill subtracts two of them. Without a clock
  // both are 0 and the summary shows "0.0s".
  return std::chrono::duration<double>(clock->monotonic()).count();
}

// Appends to text that may already hold the job's opening lines, which is why two empty lines come
// first. The elapsed time is measured by the caller, not taken from the reply.
void render_backfill(Lines& lines, const JsonValue& reply, double elapsed_seconds) {
  lines.emplace_back();
  lines.emplace_back();
  lines.push_back(padded("Total segments scanned:", 27, field_text(reply, "total_segments")));
  lines.push_back(padded("With embeddings:", 27, field_text(reply, "total_eligible")));
  lines.push_back(padded("Without embeddings:", 27, field_text(reply, "skipped_no_embed")));
  lines.push_back(padded("Already labeled (skipped):", 27, field_text(reply, "already_labeled")));
  lines.push_back(padded("Processed this run:", 27, field_text(reply, "processed")));
  lines.push_back(padded("Elapsed:", 27, fmt::format("{:.1f}s", elapsed_seconds)));

  const JsonValue* seen = member(reply, "speakers_seen");
  if (seen != nullptr && seen->is_object() && !seen->empty()) {
    lines.emplace_back();
    lines.push_back(fmt::format("Speakers identified ({}):", seen->size()));
    // Ranked before the cut, so the speakers left out are those with the lowest counts or with
    // counts that are not integers.
    const auto members = members_by_count(seen);
    for (std::size_t i = 0; i < members.size() && i < kSpeakersSeenShown; ++i) {
      lines.push_back(fmt::format("  {}: {} attributions", members[i].first, kit::value_text_json_bools(members[i].second)));
    }
  }
  const JsonValue* errors = member(reply, "errors");
  if (errors != nullptr && errors->is_array() && !errors->empty()) {
    lines.emplace_back();
    lines.push_back(fmt::format("Errors ({}):", errors->size()));
    // Capped here, whereas render_error_list prints every element. The errors keep the server's
    // order, so the first ten are shown.
    for (std::size_t i = 0; i < errors->size() && i < kBackfillErrorsShown; ++i) {
      lines.push_back("  " + kit::value_text_json_bools(&(*errors)[i]));
    }
    // The subtraction is on unsigned sizes, so it must stay behind this test. With 13 errors, 10
    // are listed and the line reads "... and 3 more"; with exactly 10 there is no such line.
    if (errors->size() > kBackfillErrorsShown) {
      lines.push_back(fmt::format("  ... and {} more", errors->size() - kBackfillErrorsShown));
    }
  }
}

}  // namespace

CommandOutput seed_from_imports(const CommandInvocation& invocation) {
  const CommitJob job{.progress = "Seeding voiceprints from import segments...",
                      .owner_centroid = OwnerCentroid::Named};
  // The callback only appends the summary to `lines`; parsing, sending and the choice of output
  // are left to run_commit_job.
  return run_commit_job<parameters::seed_from_imports>(invocation, job, [](Lines& lines, const JsonValue& reply) {
    lines.emplace_back();
    lines.push_back("Segments scanned: " + field_text(reply, "segments_scanned"));
    lines.push_back("Segments with speakers: " + field_text(reply, "segments_with_speakers"));
    lines.push_back(fmt::format("Unique speakers: {}", member_count(reply, "speakers_found")));
    render_embedding_counts(lines, reply, "Speakers by embedding count:");
    const JsonValue* unmatched = member(reply, "speakers_unmatched");
    // Unmatched names form an array without counts, so they are listed in the server's order and
    // without a limit, between the speaker counts and the errors.
    if (unmatched != nullptr && unmatched->is_array() && !unmatched->empty()) {
      lines.emplace_back();
      lines.push_back(fmt::format("Unmatched speakers ({}):", unmatched->size()));
      for (const JsonValue& name : *unmatched) lines.push_back("  " + kit::value_text_json_bools(&name));
    }
    render_error_list(lines, member(reply, "errors"));
  });
}

// Goes through start_job and send_job itself instead of run_commit_job, because it adds a field to
// the body and reads the clock around the request. job->text collects the output across these
// steps.
CommandOutput backfill(const CommandInvocation& invocation) {
  auto job = start_job<parameters::backfill>(invocation, "Scanning journal for segments with embeddings...");
  if (!job) return job.error();
  JsonValue body = commit_body(job->commit);
  body["reattribute"] = job->args.flag(parameters::backfill::reattribute);

  const Clock* clock = kit::command_clock(invocation);
  // Read after the arguments are parsed and the body is built, and again as soon as the reply is
  // in, so the elapsed time covers the request but not the rendering.
  const double started = monotonic_seconds(clock);
  auto reply = send_job(invocation, kit::route<routes::backfill>(), job->text, std::move(body));
  // The error is already a finished CommandOutput, unlike that of send, and is returned as it is.
  if (!reply) return reply.error();
  const double finished = monotonic_seconds(clock);
  // Returns before the summary is added, so the measured time does not appear in the JSON output.
  if (job->json) return kit::pretty_ascii_output(*reply);
  render_backfill(job->text, *reply, finished - started);
  return text_output(job->text);
}

CommandOutput backfill_last_seen(const CommandInvocation& invocation) {
  // No progress line or centroid mode is set; the job runs with the defaults of CommitJob.
  const CommitJob job{};
  return run_commit_job<parameters::backfill_last_seen>(invocation, job, [](Lines& lines, const JsonValue& reply) {
    lines.push_back(padded("Speaker label files read:", 26, field_text(reply, "labels_read")));
    lines.push_back(padded("Entities seen:", 26, field_text(reply, "entities_seen")));
    lines.push_back(padded("Voiceprint rows scanned:", 26, field_text(reply, "rows_scanned")));
    lines.push_back(padded("Rows pending:", 26, field_text(reply, "rows_pending")));
    lines.push_back(padded("Rows written:", 26, field_text(reply, "rows_written")));
    const JsonValue* pending = member(reply, "pending");
    if (pending != nullptr && pending->is_object() && !pending->empty()) {
      lines.emplace_back();
      lines.emplace_back("Pending by entity:");
      for (auto it = pending->begin(); it != pending->end(); ++it) {
        // Each pending member is itself an object, and its "rows" is printed: {"e1": {"rows": 4}}
        // gives "  e1: 4". The entries are not ranked or limited.
        lines.push_back(fmt::format("  {}: {}", it.key(), field_text(it.value(), "rows")));
      }
    }
    render_error_list(lines, member(reply, "errors"));
  });
}

CommandOutput wipe(const CommandInvocation& invocation) {
  const CommitJob job{};
  return run_commit_job<parameters::wipe>(invocation, job, [](Lines& lines, const JsonValue& reply) {
    // This list fixes both the selection and the order of the lines. The width 19 below equals the
    // length of "speaker_corrections", the longest name, so the colons line up; a longer category
    // needs a wider field in both formats.
    for (std::string_view category : {"segment_embeddings", "speaker_labels", "speaker_corrections",
                                      "entity_voiceprints", "owner_centroids", "owner_candidate"}) {
      const JsonValue* counts = member(reply, category);
      lines.push_back(fmt::format("{:<19}: {} files ({} B)", category, kit::value_text_json_bools(member(counts, "count")),
                                  kit::value_text_json_bools(member(counts, "bytes"))));
    }
    // The totals are the server's own figures, not sums of the lines above.
    lines.push_back(fmt::format("{:<19}: {} files ({} B)", "total", field_text(reply, "total_files"),
                                field_text(reply, "total_bytes")));
  });
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
