// What every `tarn call speakers` command shares beyond the handler kit: the reading of its
// arguments (integers strictly, a missing one named bare), the job skeleton of the commands that
// write (dry-run preamble, one POST), and its requests. Reply texts and failures have files of their own.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/handlers/speakers/failures.h"
#include "tarnwick_core_tarn_client/handlers/speakers/reply_text.h"
#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::speakers {

// An integer positional, which kit::parse has found given and reading as a whole number (the
// records of these commands count any other word as missing).
std::int64_t integer_word(const std::string& word);

// A sentence addressed on the command line: DAY STREAM SEGMENT SOURCE SENTENCE_ID.
struct SentenceAddress {
  std::string day, stream, segment, source;
  std::int64_t sentence_id = 0;

  // {"day", "stream", "segment_key", "source" as typed, "sentence_id" as read}
  JsonValue body() const;
  // "{day}/{stream}/{segment} #{sentence_id}"
  std::string where() const;
};
// The five positionals of the record whose parameters are `Words`.
template <class Words>
SentenceAddress sentence_address(const kit::Args<Words>& args) {
  return SentenceAddress{.day = args.word(Words::day),
                         .stream = args.word(Words::stream),
                         .segment = args.word(Words::segment),
                         .source = args.word(Words::source),
                         .sentence_id = integer_word(args.word(Words::sentence_id))};
}

// Without --commit: the preview banner and an empty line; then the progress line, if any.
Lines preamble(bool commit, std::string_view progress = {});

// A job of the commands that write: the words parsed against the command's record, its --commit
// and --json read, and, without --json, the preamble the text output starts with.
template <class Words>
struct Job {
  kit::Args<Words> args;
  bool commit = false;
  bool json = false;
  Lines text;
};
// The job of a record whose parameters (`Words`) have `commit` and `json`.
template <class Words>
[[nodiscard]] std::expected<Job<Words>, CommandOutput> start_job(const CommandInvocation& invocation,
                                                                 std::string_view progress = {}) {
  auto args = kit::parse<Words>(invocation);
  if (!args) return std::unexpected(args.error());
  const bool commit = args->flag(Words::commit);
  const bool json = args->flag(Words::json);
  Job<Words> job{.args = std::move(*args), .commit = commit, .json = json, .text = {}};
  if (!job.json) job.text = preamble(job.commit, progress);
  return job;
}

// {"commit": commit}
JsonValue commit_body(bool commit);

// Whether a job names a missing owner voiceprint itself ("Error: …") or reports it as any other
// failure.
enum class OwnerCentroid { Named, Standard };

// The job's one POST, to its command's `route`, decoded; a failure keeps the job's text so far
// (`text`, its preamble) on stdout.
[[nodiscard]] std::expected<JsonValue, CommandOutput> send_job(const CommandInvocation& invocation, kit::Route route,
                                                               const Lines& text, JsonValue body,
                                                               OwnerCentroid owner_centroid = OwnerCentroid::Standard);

// One request to `route`; the reply decoded.
[[nodiscard]] std::expected<JsonValue, ZudevoError> send(const CommandInvocation& invocation, kit::Route route,
                                                         std::optional<JsonValue> body = std::nullopt,
                                                         std::vector<QueryParam> query = {});

// The command's request to `route`, without a body, printed as JSON, or the standard failure.
CommandOutput json_reply_output(const CommandInvocation& invocation, kit::Route route);

// What a job that sends nothing but {"commit"} needs besides its table: the progress line of its
// preamble, and how it reports a missing owner voiceprint.
struct CommitJob {
  std::string_view progress{};
  OwnerCentroid owner_centroid = OwnerCentroid::Standard;
};

// Such a job whole, for the record whose parameters are `Words`: parse, preamble, the POST, then the reply as JSON with --json, else the
// preamble followed by what `render(lines, reply)` appends.
template <class Words, class Render>
CommandOutput run_commit_job(const CommandInvocation& invocation, const CommitJob& command, Render render) {
  auto job = start_job<Words>(invocation, command.progress);
  if (!job) return job.error();
  auto reply = send_job(invocation, kit::route<typename Words::route>(), job->text, commit_body(job->commit),
                        command.owner_centroid);
  if (!reply) return reply.error();
  if (job->json) return kit::pretty_ascii_output(*reply);
  render(job->text, *reply);
  return text_output(job->text);
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
