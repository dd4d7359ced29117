#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/kit/gates.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"

namespace tarnwick_core_tarn_client::handlers::speakers {

std::int64_t integer_word(const kit::ParsedArgs& args, kit::PositionalKey key) {
  const auto value = kit::parse_i64(args.required_word(key));
  if (!value) tarnwick_core_support::fatal("an integer positional passed the kit's check unread");
  return *value;
}

JsonValue SentenceAddress::body() const {
  JsonValue body = JsonValue::object();
  body["day"] = day;
  body["stream"] = stream;
  body["segment_key"] = segment;
  body["source"] = source;
  body["sentence_id"] = sentence_id;
  return body;
}

std::string SentenceAddress::where() const { return fmt::format("{}/{}/{} #{}", day, stream, segment, sentence_id); }

SentenceAddress sentence_address(const kit::ParsedArgs& args, const SentenceKeys& keys) {
  return SentenceAddress{.day = args.required_word(keys.day),
                         .stream = args.required_word(keys.stream),
                         .segment = args.required_word(keys.segment),
                         .source = args.required_word(keys.source),
                         .sentence_id = integer_word(args, keys.sentence_id)};
}

Lines preamble(bool commit, std::string_view progress) {
  Lines lines;
  if (!commit) {
    lines.emplace_back(kit::kPreviewBanner);
    lines.emplace_back();
  }
  if (!progress.empty()) lines.emplace_back(progress);
  return lines;
}

std::expected<Job, CommandOutput> start_job(const CommandInvocation& invocation, JobFlags flags,
                                            std::string_view progress) {
  auto args = kit::parse(invocation);
  if (!args) return std::unexpected(args.error());
  const bool commit = args->flag(flags.commit);
  const bool json = args->flag(flags.json);
  Job job{.args = std::move(*args), .commit = commit, .json = json, .text = {}};
  if (!job.json) job.text = preamble(job.commit, progress);
  return job;
}

JsonValue commit_body(bool commit) {
  JsonValue body = JsonValue::object();
  body["commit"] = commit;
  return body;
}

std::expected<JsonValue, CommandOutput> send_job(const CommandInvocation& invocation, const Job& job, JsonValue body,
                                                 OwnerCentroid owner_centroid) {
  auto reply = send(invocation, kit::record_route(invocation), std::move(body));
  if (reply) return std::move(*reply);
  if (owner_centroid == OwnerCentroid::Named && has_reason(reply.error(), {kOwnerCentroidRequired})) {
    return std::unexpected(owner_centroid_error_output(job.text, reply.error()));
  }
  return std::unexpected(request_error_output_keeping(job.text, reply.error()));
}

std::expected<JsonValue, ZudevoError> send(const CommandInvocation& invocation, kit::Route route,
                                           std::optional<JsonValue> body, std::vector<QueryParam> query) {
  return kit::zudevo_request(invocation.transport, std::move(route), std::move(query), std::move(body));
}

CommandOutput json_reply_output(const CommandInvocation& invocation) {
  auto reply = send(invocation, kit::record_route(invocation));
  return reply ? kit::pretty_ascii_output(*reply) : kit::not_running_error_output(reply.error());
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
