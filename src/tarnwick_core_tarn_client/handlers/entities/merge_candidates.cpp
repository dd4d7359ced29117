// entities merge-candidates, record-merge-candidate, accept-merge-candidate and
// dismiss-merge-candidate.
#include "tarnwick_core_tarn_client/handlers/entities/merge_candidates.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"
#include "tarnwick_core_tarn_client/kit/env_defaults.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::entities {
namespace {

// SOURCE_SLUG and TARGET_SLUG of accept and dismiss, with the facet they live in.
struct CandidatePair {
  // Owned copies of the typed words, so the pair does not depend on the parsed arguments.
  std::string source;
  std::string target;
  // Already settled by facet_or_env, so accept and dismiss use it without another check.
  std::string facet;
};

// Accept and dismiss have separate generated parameter sets. The template lets both share this
// code, as long as each set has source_slug, target_slug and facet. The one failure it reports is
// a facet that can't be determined; the slugs are passed on as typed.
template <class Words>
[[nodiscard]] std::expected<CandidatePair, CommandOutput> candidate_pair(const CommandInvocation& invocation,
                                                                         const kit::Args<Words>& args) {
  const std::string& source = args.word(Words::source_slug);
  const std::string& target = args.word(Words::target_slug);
  auto facet = kit::facet_or_env(args.value(Words::facet), invocation.env);
  if (!facet) return std::unexpected(facet.error());
  return CandidatePair{source, target, *facet};
}

std::string present_text(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  // Testing for the missing member first leaves its column blank, whatever value_text makes of a
  // null pointer.
  return value == nullptr ? "" : kit::value_text(value);
}

std::vector<std::string> preview_lines(const JsonValue& reply) {
  const JsonValue* fields = kit::member(reply, "fields");
  // The counts are printed as the server sent them; nothing is added up or checked here.
  auto count = [&](std::string_view key) { return kit::value_text(kit::member(fields, key)); };
  const JsonValue* akas = kit::member(fields, "akas_added");
  // Aliases are the one change listed by name. A missing akas_added and an empty one both end as
  // "aliases added: none".
  const std::vector<std::string> aliases = akas == nullptr ? std::vector<std::string>{} : kit::string_values(*akas);
  std::vector<std::string> lines{
      "Merge preview:",
      aliases.empty() ? std::string("  aliases added: none") : fmt::format("  aliases added: {}", fmt::join(aliases, ", ")),
      fmt::format("  emails added: {}", count("emails_added_count")),
      fmt::format("  facet links: {} moved, {} merged", count("facet_moved_count"), count("facet_merged_count")),
      fmt::format("  observations moved: {}", count("observations_appended")),
      fmt::format("  speaker labels updated: {} labels, {} corrections", count("labels_rewritten"),
                  count("corrections_rewritten")),
      fmt::format("  voice samples moved: {} added, {} total", count("voiceprints_added"),
                  count("voiceprints_target_total")),
  };
  // Adds an eighth line to the seven above when the server reports segment errors. It gives the
  // number of entries, not their content.
  if (const JsonValue* errors = kit::member(fields, "segment_errors");
      errors != nullptr && errors->is_array() && !errors->empty()) {
    lines.push_back(fmt::format("  segment update errors: {}", errors->size()));
  }
  return lines;
}

std::string undo_line(std::string_view merge_id) {
  // Shared by a fresh acceptance and a repeated one, so both offer the same command. The id is
  // placed in it unchanged, for the user to copy.
  return fmt::format("Undo with: tarn call entities undo-merge {} --yes", merge_id);
}

// Takes a pointer so that it serves the nested undo object as well as the reply itself. The result
// points into that JSON, so the callers keep the reply in a local variable until their output is
// built.
const std::string* string_member(const JsonValue* object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

}  // namespace

JsonValue integer_or_text(std::string_view text) {
  // "12" is sent as the number 12. Text that parse_i64 does not accept, such as "many", is sent as
  // a string, which leaves the judgement to the server and keeps the user's input visible to it.
  if (auto number = kit::parse_i64(text)) return *number;
  return std::string(text);
}

CommandOutput result_error_output(const JsonValue& reply) {
  // For replies whose request went through but whose status is "error": map_entity_error never
  // sees those, so the reason is read from the body. A reply without that member still gets the
  // general text "operation failed".
  const JsonValue* error = kit::member(reply, "error");
  return kit::error_output("Error: " + (error == nullptr ? std::string("operation failed") : kit::value_text(error)));
}

std::string merge_candidate_line(const JsonValue& item) {
  // The two counts sit one level down, under "evidence", while the other columns are members of
  // the item itself. A row reads like "ann -> anna  [open]  facet=work  detections=3  needs=5
  // last=" followed by the last_surfaced value.
  const JsonValue* evidence = kit::member(item, "evidence");
  return fmt::format("{} -> {}  [{}]  facet={}  detections={}  needs={}  last={}", present_text(item, "source"),
                     present_text(item, "target"), present_text(item, "status"), present_text(item, "facet"),
                     kit::value_text(kit::member(evidence, "detection_count")),
                     kit::value_text(kit::member(evidence, "needs")), present_text(item, "last_surfaced"));
}

CommandOutput merge_candidates(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::merge_candidates>(invocation);
  if (!args) return args.error();
  auto reply =
      kit::zudevo_request(invocation.transport, kit::route<routes::merge_candidates>(),
                          kit::optional_query({{"facet", args->value(parameters::merge_candidates::facet)},
                                               {"status", args->value(parameters::merge_candidates::status)}}));
  if (!reply) return map_entity_error(reply.error());
  const JsonValue* items = kit::member(*reply, "items");
  // Tells a real list from a missing or wrongly typed one, so the two outputs below can treat both
  // bad cases as an empty list.
  const bool listed = items != nullptr && items->is_array();
  // Comes before the empty test on purpose: with --json an empty result prints as an empty array,
  // and a script never meets the sentence meant for people.
  if (args->flag(parameters::merge_candidates::json)) return kit::json_output(listed ? *items : JsonValue::array(), kJsonStyle);
  if (!listed || items->empty()) return kit::line_output("No merge candidates found.");
  std::vector<std::string> lines;
  for (const JsonValue& item : *items) lines.push_back(merge_candidate_line(item));
  return kit::lines_output(lines);
}

CommandOutput record_merge_candidate(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::record_merge_candidate>(invocation);
  if (!args) return args.error();
  const std::string& source = args->word(parameters::record_merge_candidate::source);
  const std::string& target = args->word(parameters::record_merge_candidate::target);
  const std::optional<std::string> evidence = args->value(parameters::record_merge_candidate::evidence);
  auto facet = kit::facet_or_env(args->value(parameters::record_merge_candidate::facet), invocation.env);
  if (!facet) return facet.error();
  // Facet and day can each come from the environment. If either can't be determined the command
  // ends here, before a request is sent.
  auto day = kit::day_or_env(args->value(parameters::record_merge_candidate::day), invocation.env);
  if (!day) return day.error();
  auto number = [&](auto option) {
    const std::optional<std::string> value = args->value(option);
    // An option left out becomes JSON null, so detections and needs are present in the body either
    // way. A given value is sent as a number or as text, by the rule of integer_or_text.
    return value ? integer_or_text(*value) : JsonValue(nullptr);
  };
  // The evidence is dereferenced without a test, so the parser must have required that option. The
  // basis needs no such rule, as it falls back to its default.
  JsonValue body = {{"facet", *facet},
                    {"day", *day},
                    {"source", source},
                    {"target", target},
                    {"evidence", *evidence},
                    {"basis", *args->value_or_default(parameters::record_merge_candidate::basis)},
                    {"detections", number(parameters::record_merge_candidate::detections)},
                    {"needs", number(parameters::record_merge_candidate::needs)}};
  auto reply =
      kit::zudevo_request(invocation.transport, kit::route<routes::record_merge_candidate>(), {}, std::move(body));
  if (!reply) return map_entity_error(reply.error());
  const JsonValue* row = kit::member(*reply, "row");
  // Checked before both forms of output, because --json prints the row itself and the text form
  // reads the status from it.
  if (row == nullptr) return kit::error_output(kit::kUnreadableReplyText);
  // Prints the row alone, so whether it was created or updated does not show in the JSON output.
  if (args->flag(parameters::record_merge_candidate::json)) return kit::json_output(*row, kJsonStyle);
  // A truthy created flag means that the pair is new. Otherwise the row's current status is shown
  // too, since the server and not this command decides it.
  if (kit::truthy(kit::member(*reply, "created"))) {
    return kit::line_output(fmt::format("merge candidate recorded: {} -> {}", source, target));
  }
  return kit::line_output(fmt::format("merge candidate updated: {} -> {} (status: {})", source, target,
                                      kit::value_text(kit::member(row, "status"))));
}

CommandOutput accept_merge_candidate(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::accept_merge_candidate>(invocation);
  if (!args) return args.error();
  auto pair = candidate_pair<parameters::accept_merge_candidate>(invocation, *args);
  if (!pair) return pair.error();
  // The commit flag is sent as false when it was not given. What gets printed below follows the
  // status in the reply and not this flag, so the user reads what the server did.
  JsonValue body = {{"facet", pair->facet},
                    {"source_slug", pair->source},
                    {"target_slug", pair->target},
                    {"commit", args->flag(parameters::accept_merge_candidate::commit)}};
  auto reply =
      kit::zudevo_request(invocation.transport, kit::route<routes::accept_merge_candidate>(), {}, std::move(body));
  if (!reply) return map_entity_error(reply.error());
  const std::string* status = string_member(&*reply, "status");
  const std::string arrow = fmt::format("{} -> {}", pair->source, pair->target);
  // Reached when the status is missing or not a string. Returning here lets the comparisons below
  // dereference the pointer freely.
  if (status == nullptr) return kit::line_output(fmt::format("accept result for {}: None", arrow));
  if (*status == "preview") return kit::lines_output(preview_lines(*reply));
  if (*status == "already_accepted") {
    std::vector<std::string> lines{"Merge candidate already accepted: " + arrow};
    // The undo object is optional; without it the heading stands alone.
    if (const JsonValue* undo = kit::member(*reply, "undo"); undo != nullptr && undo->is_object()) {
      const std::string* merge_id = string_member(undo, "merge_id");
      const std::string* reason = string_member(undo, "reason");
      // An undo is offered only when it is both available and has an id to name. If either is
      // missing the reason is printed instead, and with no reason nothing is added: available with
      // no id and reason "expired" gives "Undo unavailable: expired".
      if (kit::truthy(kit::member(undo, "available")) && merge_id != nullptr) {
        lines.push_back(undo_line(*merge_id));
      } else if (reason != nullptr) {
        lines.push_back("Undo unavailable: " + *reason);
      }
    }
    return kit::lines_output(lines);
  }
  if (*status == "accepted") {
    std::vector<std::string> lines{"Accepted merge candidate: " + arrow};
    // The undo line needs the id, so a reply without one prints just the heading.
    if (const std::string* merge_id = string_member(&*reply, "merge_id")) lines.push_back(undo_line(*merge_id));
    return kit::lines_output(lines);
  }
  // The request itself succeeded here, so the failure is found in the status and needs its own
  // path to an error output.
  if (*status == "error") return result_error_output(*reply);
  // A status not handled above is printed as the server sent it, so an unfamiliar outcome is still
  // shown to the user.
  return kit::line_output(fmt::format("accept result for {}: {}", arrow, *status));
}

CommandOutput dismiss_merge_candidate(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::dismiss_merge_candidate>(invocation);
  if (!args) return args.error();
  auto pair = candidate_pair<parameters::dismiss_merge_candidate>(invocation, *args);
  if (!pair) return pair.error();
  // There is no commit flag as in accept, so the first call already asks the server to dismiss the
  // pair.
  JsonValue body = {{"facet", pair->facet}, {"source_slug", pair->source}, {"target_slug", pair->target}};
  auto reply =
      kit::zudevo_request(invocation.transport, kit::route<routes::dismiss_merge_candidate>(), {}, std::move(body));
  if (!reply) return map_entity_error(reply.error());
  const std::string* status = string_member(&*reply, "status");
  const std::string arrow = fmt::format("{} -> {}", pair->source, pair->target);
  // Each comparison tests for null first, because a missing status is not turned away early as it
  // is in accept.
  if (status != nullptr && *status == "dismissed") return kit::line_output("Dismissed merge candidate: " + arrow);
  // Dismissing a pair twice gives a plain line and not an error, so the command can be repeated.
  if (status != nullptr && *status == "already_dismissed") {
    return kit::line_output("Merge candidate already dismissed: " + arrow);
  }
  if (status != nullptr && *status == "error") return result_error_output(*reply);
  // Takes both remaining cases: a missing status prints as "None", an unfamiliar one as it came.
  return kit::line_output(fmt::format("dismiss result for {}: {}", arrow, status == nullptr ? "None" : *status));
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
