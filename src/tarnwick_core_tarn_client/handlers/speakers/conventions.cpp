/*
 * Builds the requests and the opening text shared by the speaker commands. Requests pass through
 * send, and send_job and json_reply_output add how a failure is printed. A job's preamble is made
 * before its request and handed to send_job, so that a failure can still show it.
 */
#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/kit/gates.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::speakers {

std::int64_t integer_word(const std::string& word) {
  const auto value = kit::parse_i64(word);
  // Call this only after kit::parse has succeeded: a word that does not parse here is a broken
  // precondition, not a user's mistake, so there is no error output for it.
  if (!value) tarnwick_core_support::fatal("an integer positional passed the kit's check unread");
  return *value;
}

JsonValue SentenceAddress::body() const {
  JsonValue body = JsonValue::object();
  body["day"] = day;
  body["stream"] = stream;
  // The key is "segment_key" here, while attribute_segment sends "segment"; the two bodies are not
  // interchangeable.
  body["segment_key"] = segment;
  body["source"] = source;
  body["sentence_id"] = sentence_id;
  return body;
}

// The source is left out, so sentences of two sources in one segment can read alike: "d/s/k #4".
std::string SentenceAddress::where() const { return fmt::format("{}/{}/{} #{}", day, stream, segment, sentence_id); }

// With commit and no progress text the result is empty, and the output starts with the reply's own
// lines.
Lines preamble(bool commit, std::string_view progress) {
  Lines lines;
  if (!commit) {
    lines.emplace_back(kit::kPreviewBanner);
    lines.emplace_back();
  }
  if (!progress.empty()) lines.emplace_back(progress);
  return lines;
}

JsonValue commit_body(bool commit) {
  JsonValue body = JsonValue::object();
  body["commit"] = commit;
  return body;
}

std::expected<JsonValue, CommandOutput> send_job(const CommandInvocation& invocation, kit::Route route,
                                                 const Lines& text, JsonValue body, OwnerCentroid owner_centroid) {
  auto reply = send(invocation, std::move(route), std::move(body));
  if (reply) return std::move(*reply);
  // Both conditions are needed: a Standard job reports even a missing owner voiceprint as a
  // general request failure.
  if (owner_centroid == OwnerCentroid::Named && has_reason(reply.error(), {kOwnerCentroidRequired})) {
    return std::unexpected(owner_centroid_error_output(text, reply.error()));
  }
  return std::unexpected(request_error_output_keeping(text, reply.error()));
}

std::expected<JsonValue, ZudevoError> send(const CommandInvocation& invocation, kit::Route route,
                                           std::optional<JsonValue> body, std::vector<QueryParam> query) {
  // The kit takes the query before the body, the reverse of this function's order.
  return kit::zudevo_request(invocation.transport, std::move(route), std::move(query), std::move(body));
}

CommandOutput json_reply_output(const CommandInvocation& invocation, kit::Route route) {
  auto reply = send(invocation, std::move(route));
  return reply ? kit::pretty_ascii_output(*reply) : kit::not_running_error_output(reply.error());
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
