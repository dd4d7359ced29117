#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/kit/gates.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"

namespace tarnwick_core_tarn_client::speakers {

std::expected<std::vector<std::string>, CommandOutput> required_positionals(
    const kit::ParsedArgs& args, std::initializer_list<std::string_view> names) {
  std::vector<std::string> words;
  for (std::string_view name : names) {
    auto word = required_positional(args, words.size(), name);
    if (!word) return std::unexpected(word.error());
    words.push_back(std::move(*word));
  }
  return words;
}

std::expected<std::int64_t, CommandOutput> required_integer(const kit::ParsedArgs& args, std::size_t index,
                                                            std::string_view name) {
  const std::string* word = args.positional(index);
  const auto value = word == nullptr ? std::nullopt : kit::parse_i64(*word);
  if (!value) return std::unexpected(kit::missing_argument_bare(name));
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

std::expected<SentenceAddress, CommandOutput> sentence_address(const kit::ParsedArgs& args) {
  auto place = required_positionals(args, {"DAY", "STREAM", "SEGMENT", "SOURCE"});
  if (!place) return std::unexpected(place.error());
  auto sentence_id = required_integer(args, 4, "SENTENCE_ID");
  if (!sentence_id) return std::unexpected(sentence_id.error());
  return SentenceAddress{.day = (*place)[0],
                         .stream = (*place)[1],
                         .segment = (*place)[2],
                         .source = (*place)[3],
                         .sentence_id = *sentence_id};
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

std::expected<Job, CommandOutput> start_job(const CommandInvocation& invocation, std::string_view progress) {
  auto args = kit::parse(invocation);
  if (!args) return std::unexpected(args.error());
  const bool commit = args->flag_value("--commit");
  const bool json = args->flag_value("--json");
  Job job{.args = std::move(*args), .commit = commit, .json = json, .text = {}};
  if (!job.json) job.text = preamble(job.commit, progress);
  return job;
}

JsonValue commit_body(bool commit) {
  JsonValue body = JsonValue::object();
  body["commit"] = commit;
  return body;
}

std::expected<JsonValue, CommandOutput> send_job(const CommandInvocation& invocation, const Job& job, std::string path,
                                                 JsonValue body, OwnerCentroid owner_centroid) {
  auto reply = send(invocation, ZudevoMethod::Post, std::move(path), std::move(body));
  if (reply) return std::move(*reply);
  if (owner_centroid == OwnerCentroid::Named && has_reason(reply.error(), {kOwnerCentroidRequired})) {
    return std::unexpected(owner_centroid_error_output(job.text, reply.error()));
  }
  return std::unexpected(request_error_output_keeping(job.text, reply.error()));
}

std::expected<JsonValue, ZudevoError> send(const CommandInvocation& invocation, ZudevoMethod method,
                                           std::string path, std::optional<JsonValue> body,
                                           std::vector<QueryParam> query) {
  return kit::zudevo_request(invocation.transport, method, std::move(path), std::move(query), std::move(body));
}

CommandOutput json_get_output(const CommandInvocation& invocation, std::string path) {
  auto reply = send(invocation, ZudevoMethod::Get, std::move(path));
  return reply ? kit::pretty_ascii_output(*reply) : kit::not_running_error_output(reply.error());
}

CommandOutput json_post_output(const CommandInvocation& invocation, std::string path) {
  auto reply = send(invocation, ZudevoMethod::Post, std::move(path));
  return reply ? kit::pretty_ascii_output(*reply) : kit::not_running_error_output(reply.error());
}

}  // namespace tarnwick_core_tarn_client::speakers
