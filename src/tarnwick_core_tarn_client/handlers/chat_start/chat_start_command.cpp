/*
 * Checks the arguments of a start request, posts them as one JSON object and prints the reply as
 * JSON. The checks run in a fixed order and the first one that fails returns its message, so
 * nothing is sent until all have passed. Lengths and blankness are judged on trimmed text, but the
 * body carries the text as it was given.
 */
#include "tarnwick_core_tarn_client/generated/commands.h"

#include <optional>
#include <string>

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::chat_start {
namespace {

// The error messages below spell out 80 and 500, so they must change together with these limits.
constexpr std::size_t kSummaryLimit = 80;
constexpr std::size_t kMessageLimit = 500;

// Arguments reach handlers as UTF-8; the lossy form only guards the measuring.
std::string trimmed(const std::string& text) {
  const std::string valid = tarnwick_core_support::utf8::to_lossy(text);
  return std::string(tarnwick_core_support::trim_unicode_white_space(valid));
}

// Missing and all-white-space values count alike, so a false result also means that the optional
// holds a value.
bool blank(const std::optional<std::string>& text) { return !text || trimmed(*text).empty(); }

// Counts characters and not bytes: " né " has length 2, though its trimmed text takes three bytes.
std::size_t trimmed_length(const std::string& text) {
  return tarnwick_core_support::utf8::count_scalar_values(trimmed(text));
}

// Keeps the key in the body with an explicit null when the argument was not given.
JsonValue text_or_null(const std::optional<std::string>& text) { return text ? JsonValue(*text) : JsonValue(nullptr); }

}  // namespace

CommandOutput start(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::start>(invocation);
  if (!args) return args.error();
  const auto summary = args->value(parameters::start::summary);
  const auto message = args->value(parameters::start::message);
  const auto category = args->value(parameters::start::category);
  const auto dedupe = args->value(parameters::start::dedupe);
  const auto dedupe_window = args->value(parameters::start::dedupe_window);
  const auto trigger_talent = args->value(parameters::start::trigger_talent);
  // Anything that is not a signed 64-bit decimal counts as 0 and fails the positive check.
  const std::int64_t since_ts = kit::parse_i64(args->value(parameters::start::since_ts).value_or("")).value_or(0);

  // Must stay ahead of the length check, which dereferences `summary`. A trimmed length of 80
  // passes there and 81 is refused.
  if (blank(summary)) return kit::error_output("Error: summary is required");
  if (trimmed_length(*summary) > kSummaryLimit) return kit::error_output("Error: summary must be 80 characters or fewer");
  // The message is optional, so only its length is checked; a blank one passes and is sent as
  // given.
  if (message && trimmed_length(*message) > kMessageLimit) {
    return kit::error_output("Error: message must be 500 characters or fewer");
  }
  if (blank(dedupe)) return kit::error_output("Error: dedupe is required");
  if (blank(trigger_talent)) return kit::error_output("Error: trigger_talent is required");
  // Refuses a missing, unreadable, zero or negative value alike, since the first two have become 0
  // by now.
  if (since_ts < 1) return kit::error_output("Error: since_ts must be positive");

  JsonValue body = JsonValue::object();
  body["summary"] = *summary;
  body["message"] = text_or_null(message);
  // A missing category is sent as an empty string, whereas a missing message or dedupe_window is
  // sent as null.
  body["category"] = category.value_or("");
  body["dedupe"] = *dedupe;
  body["dedupe_window"] = text_or_null(dedupe_window);
  body["since_ts"] = since_ts;
  body["trigger_talent"] = *trigger_talent;

  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::start>(), {}, std::move(body));
  if (!reply) return kit::map_zudevo_error(reply.error(), kit::Unreachable::NotRunning);
  return kit::json_output(*reply, kit::JsonStyle::CompactAscii);
}

}  // namespace tarnwick_core_tarn_client::handlers::chat_start
