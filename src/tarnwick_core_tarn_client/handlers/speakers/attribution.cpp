// Reviewing and correcting which speaker said each sentence: the segments of a day up for
// review, the sentences of one source, curation suggestions, attribution of one segment, the
// correction of one sentence and its propagation.
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::speakers {
namespace {

using kit::member;



// The elements of an array member; nothing when it is absent or not an array.
const JsonValue& elements(const JsonValue& object, std::string_view key) {
  // Static because the function returns a reference, which must outlive the call. When the array
  // exists, the reference points into `object`, so callers have to keep the reply alive while they
  // use it.
  static const JsonValue kNone = JsonValue::array();
  const JsonValue* value = member(object, key);
  return value != nullptr && value->is_array() ? *value : kNone;
}

// Joins the elements of an array as text: ["a", "b"] gives "a, b". A null pointer or a value that
// is not an array gives an empty text, so the result of member can be passed in unchecked.
std::string joined_scalars(const JsonValue* list) {
  std::string out;
  if (list == nullptr || !list->is_array()) return out;
  for (const JsonValue& element : *list) {
    if (!out.empty()) out += ", ";
    out += kit::value_text_json_bools(&element);
  }
  return out;
}

// The switches exactly as attribute_segment sends them. The text is rendered from the same values,
// so it reports a write or an accumulation only when one was asked for.
struct AttributionFlags {
  bool commit, save, accumulate;
};

// The summary of one segment's attribution: counts, labels by method, and with --commit what
// was written and accumulated.
Lines render_attribution(const JsonValue& reply, const AttributionFlags& flags) {
  // Stands in for an absent result, so that `result` can be a reference and the lookups below need
  // no separate branch.
  static const JsonValue kNull;
  const JsonValue* result_member = member(reply, "result");
  const JsonValue& result = result_member != nullptr ? *result_member : kNull;
  const JsonValue& labels = elements(result, "labels");
  std::size_t resolved = 0;
  std::map<std::string, std::size_t> by_method;  // byte order of the method texts
  for (const JsonValue& label : labels) {
    const JsonValue* speaker = member(label, "speaker");
    // A speaker of any type but null counts as resolved, and the method is tallied either way.
    // Three labels, one with a speaker and method "x", one with a null speaker and "x", one with
    // neither, give 1 resolved, "x" 2 and "unmatched" 1.
    if (speaker != nullptr && !speaker->is_null()) ++resolved;
    ++by_method[scalar_field_text(label, "method").value_or("unmatched")];
  }
  // The unmatched count is the size of the result's own list, not sentences minus resolved, so the
  // three numbers need not add up.
  Lines lines{fmt::format("Sentences: {}", labels.size()), fmt::format("Resolved:  {}", resolved),
              fmt::format("Unmatched: {}", array_size(result, "unmatched")), "", "By method:"};
  for (const auto& [method, count] : by_method) lines.push_back(fmt::format("  {}: {}", method, count));
  // A dry run ends here: what follows describes things written, which only a commit does.
  if (!flags.commit) return lines;
  if (flags.save) {
    lines.emplace_back();
    lines.push_back("Wrote: " + field_text(reply, "written_path"));
  }
  const JsonValue* source = member(result, "source");
  const JsonValue* accumulated = member(reply, "accumulated");
  // The heading appears only with at least one entry under it. The result must also name a source,
  // even when --accumulate was given.
  if (flags.accumulate && source != nullptr && !source->is_null() && accumulated != nullptr &&
      accumulated->is_object() && !accumulated->empty()) {
    lines.emplace_back();
    lines.emplace_back("Accumulated voiceprints:");
    for (auto it = accumulated->begin(); it != accumulated->end(); ++it) {
      lines.push_back(fmt::format("  {}: {} embeddings", it.key(), kit::value_text_json_bools(&it.value())));
    }
  }
  return lines;
}

// A count of the propagation reply: 0 unless it is a signed 64-bit JSON integer.
std::int64_t reply_count(const JsonValue& reply, std::string_view key) {
  return json_i64(member(reply, key)).value_or(0);
}

}  // namespace

// Asks for one day's segments, with the day in the route and the limit in the query, and prints
// one line for each segment. With --json the reply is printed whole before any of its members is
// read.
CommandOutput day_segments(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::day_segments>(invocation);
  if (!args) return args.error();
  const std::string& day = args->word(parameters::day_segments::day);
  // The limit is dereferenced unchecked, so the record has to supply a default for it.
  auto reply = send(invocation, kit::route<routes::day_segments>({.day = day}), std::nullopt,
                    {QueryParam::single("limit", *args->value_or_default(parameters::day_segments::limit))});
  if (!reply) return kit::not_running_error_output(reply.error());
  if (args->flag(parameters::day_segments::json)) return kit::pretty_ascii_output(*reply);
  // These numbers are the server's own; the lines printed below are not counted.
  Lines lines{fmt::format("Showing {} of {} segments (limit {})", field_text(*reply, "returned"),
                          field_text(*reply, "total"), field_text(*reply, "limit"))};
  for (const JsonValue& segment : elements(*reply, "segments")) {
    lines.push_back(fmt::format("{}/{}: {}", field_text(segment, "stream"), field_text(segment, "key"),
                                joined_scalars(member(segment, "sources"))));
  }
  return text_output(lines);
}

// Addresses one source by four words that all go into the route. The heading repeats the words as
// typed, not as the reply has them.
CommandOutput sentences(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::sentences>(invocation);
  if (!args) return args.error();
  const std::string& day = args->word(parameters::sentences::day);
  const std::string& stream = args->word(parameters::sentences::stream);
  const std::string& segment = args->word(parameters::sentences::segment);
  const std::string& source = args->word(parameters::sentences::source);
  auto reply =
      send(invocation,
           kit::route<routes::sentences>({.day = day, .stream = stream, .segment_key = segment, .source = source}));
  if (!reply) return kit::not_running_error_output(reply.error());
  if (args->flag(parameters::sentences::json)) return kit::pretty_ascii_output(*reply);
  Lines lines{fmt::format("Sentences for {}/{}/{}/{}:", day, stream, segment, source)};
  for (const JsonValue& sentence : elements(*reply, "sentences")) {
    // A star marks a sentence that has an embedding; an absent flag gets the dash.
    const char* mark = is_true(member(sentence, "has_embedding")) ? "*" : "-";
    lines.push_back(
        fmt::format("{} {}: {}", mark, field_text(sentence, "sentence_id"), field_text(sentence, "text")));
  }
  return text_output(lines);
}

CommandOutput suggest(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::suggest>(invocation);
  if (!args) return args.error();
  auto reply = send(invocation, kit::route<routes::suggest>(), std::nullopt,
                    {QueryParam::single("limit", *args->value_or_default(parameters::suggest::limit))});
  if (!reply) return kit::not_running_error_output(reply.error());
  if (args->flag(parameters::suggest::json)) return kit::pretty_ascii_output(*reply);
  // The server has already laid out the text, so it is printed as it is, and a reply without it
  // prints an empty text.
  return text_output({scalar_field_text(*reply, "markdown").value_or("")});
}

// Sends the request with send, not send_job, since its failures are reported differently: a
// missing owner voiceprint keeps the preamble, while any other failure prints the standard error
// without it.
CommandOutput attribute_segment(const CommandInvocation& invocation) {
  auto job = start_job<parameters::attribute_segment>(invocation);
  if (!job) return job.error();
  const AttributionFlags flags{job->commit, job->args.flag(parameters::attribute_segment::save), job->args.flag(parameters::attribute_segment::accumulate)};

  JsonValue body = JsonValue::object();
  body["day"] = job->args.word(parameters::attribute_segment::day);
  body["stream"] = job->args.word(parameters::attribute_segment::stream);
  body["segment"] = job->args.word(parameters::attribute_segment::segment);
  // All three switches are sent even in a dry run, so --save without --commit still reaches the
  // server as save true, commit false.
  body["commit"] = flags.commit;
  body["save"] = flags.save;
  body["accumulate"] = flags.accumulate;
  auto reply = send(invocation, kit::route<routes::attribute_segment>(), std::move(body));
  // A reference, so the preamble already in the job stays in front of the lines added later.
  Lines& text = job->text;
  if (!reply) {
    if (has_reason(reply.error(), {kOwnerCentroidRequired})) return owner_centroid_error_output(text, reply.error());
    return kit::not_running_error_output(reply.error());
  }
  if (job->json) {
    // Only the result is printed, or null when it is absent. The written path and the accumulated
    // counts sit beside it in the reply and so appear in the text output alone.
    const JsonValue* result = member(*reply, "result");
    return kit::pretty_ascii_output(result != nullptr ? *result : JsonValue());
  }
  for (std::string& line : render_attribution(*reply, flags)) text.push_back(std::move(line));
  return text_output(text);
}

// Reassigns one sentence, then reports the old and new speaker, what happened to the voiceprint,
// and whether the same correction could be applied elsewhere. It only points to
// propagate_correction and never starts it.
CommandOutput correct(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::correct>(invocation);
  if (!args) return args.error();
  const SentenceAddress sentence = sentence_address(*args);
  const std::string& new_speaker = args->word(parameters::correct::new_speaker);

  JsonValue body = sentence.body();
  body["new_speaker"] = new_speaker;
  auto reply = send(invocation, kit::route<routes::correct>(), std::move(body));
  if (!reply) return kit::not_running_error_output(reply.error());
  if (args->flag(parameters::correct::json)) return kit::pretty_ascii_output(*reply);

  const std::string where = sentence.where();
  // This must come before the lines below, which would otherwise report a correction that did not
  // take place.
  if (scalar_field_text(*reply, "status") == "already_correct") return text_output({"Already correct: " + where});
  // Both speakers are taken from the reply, so the line shows the server's names and not the word
  // typed. A sentence that had no speaker reads "unassigned".
  Lines lines{
      fmt::format("Corrected {}: {} -> {}", where, scalar_field_text(*reply, "old_speaker").value_or("unassigned"),
                  field_text(*reply, "new_speaker")),
      "Voiceprint removal: " + kit::value_text_json_bools(member(member(*reply, "voiceprint_removal"), "outcome"))};
  const JsonValue* offer = member(*reply, "propagation_offer");
  // The offer has to be an object and say it is available; in any other case the text says nothing
  // else would change.
  if (offer != nullptr && offer->is_object() && is_true(member(*offer, "available"))) {
    auto count = [&](std::string_view key) { return member(*offer, key) ? field_text(*offer, key) : "0"; };
    lines.push_back(fmt::format("Propagation available: {} statements in {} segments would change",
                                count("statement_count"), count("segment_count")));
    // The suggested command has no --commit, so running it as printed gives a dry run.
    lines.push_back(fmt::format("Preview with: tarn call speakers propagate-correction {} {}",
                                field_text(*reply, "old_speaker"), field_text(*reply, "new_speaker")));
  } else {
    lines.emplace_back("Propagation: nothing else would change");
  }
  return text_output(lines);
}

// Applies a speaker correction to the other statements it affects, or previews that without
// --commit. start_job prepares the preamble and send_job turns a failure into finished output that
// keeps it, so both errors are returned as they are.
CommandOutput propagate_correction(const CommandInvocation& invocation) {
  auto job = start_job<parameters::propagate_correction>(invocation);
  if (!job) return job.error();
  const bool commit = job->commit;

  JsonValue body = JsonValue::object();
  body["old_speaker"] = job->args.word(parameters::propagate_correction::old_speaker);
  body["new_speaker"] = job->args.word(parameters::propagate_correction::new_speaker);
  body["commit"] = commit;
  auto reply = send_job(invocation, kit::route<routes::propagate_correction>(), job->text, std::move(body));
  if (!reply) return reply.error();
  if (job->json) return kit::pretty_ascii_output(*reply);
  Lines& text = job->text;

  const std::int64_t statements = reply_count(*reply, "statement_count");
  // A count that is absent or not an integer reads as 0 and takes the second branch. With 12
  // statements in 3 segments the line is "Applied: 12 statements in 3 segments" after a commit and
  // "Would change: 12 statements in 3 segments" before one.
  if (statements != 0) {
    text.push_back(fmt::format("{}: {} statements in {} segments", commit ? "Applied" : "Would change", statements,
                               reply_count(*reply, "segment_count")));
  } else {
    text.emplace_back("Nothing else would change.");
  }
  // Errors are listed whatever the count was, since a reply can carry both. An absent list reads
  // as empty and prints no heading.
  if (const JsonValue& errors = elements(*reply, "errors"); !errors.empty()) {
    text.emplace_back();
    text.emplace_back("Errors:");
    for (const JsonValue& error : errors) text.push_back("  " + kit::value_text_json_bools(&error));
  }
  const JsonValue* reversal = member(*reply, "reversal");
  // There is something to reverse only after a commit. The verb and both names come from the
  // reply, so {"verb": "v", "old_speaker": "B", "new_speaker": "A"} prints "Reverse with: tarn
  // call v B A --commit".
  if (commit && reversal != nullptr && reversal->is_object() && !reversal->empty()) {
    text.push_back(fmt::format("Reverse with: tarn call {} {} {} --commit", field_text(*reversal, "verb"),
                               field_text(*reversal, "old_speaker"), field_text(*reversal, "new_speaker")));
  }
  return text_output(text);
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
