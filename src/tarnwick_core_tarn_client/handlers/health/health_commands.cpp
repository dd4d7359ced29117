/*
 * Fetches health reports and prints them as JSON or indented text. The commands differ in how they
 * choose the day or range and in which renderer they pass on; report then makes the request and
 * picks the output form. The pipeline command passes no renderer, which makes its output JSON
 * whatever the words say.
 */
#include "tarnwick_core_tarn_client/generated/commands.h"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/handlers/health/health_report.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/dates.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::health {
namespace {

using Render = std::optional<std::vector<std::string>> (*)(const JsonValue&);

// The command's GET; the reply as pretty ASCII JSON with --json (or when there is no text
// form), else the text report.
CommandOutput report(const CommandInvocation& invocation, kit::Route route, std::vector<QueryParam> query, bool json,
                     Render render) {
  auto reply = kit::zudevo_request(invocation.transport, std::move(route), std::move(query));
  if (!reply) return kit::detail_error_output(reply.error());
  // The null test also protects the call through render below. JSON output skips the shape check,
  // so a reply that no text report can be drawn from can still be seen with --json.
  if (json || render == nullptr) return kit::json_output(*reply, kit::JsonStyle::PrettyAscii);
  const auto lines = render(*reply);
  // The renderer returns nothing when the reply lacks a required part; that is an error, not an
  // empty report.
  if (!lines) return kit::error_output(kit::kUnreadableReplyText);
  return kit::lines_output(*lines);
}

// Serves the commands that take one optional day. An absent day reaches optional_query as an empty
// optional; no default is filled in here.
template <class Words>
CommandOutput one_day_report(const CommandInvocation& invocation, Render render) {
  auto args = kit::parse<Words>(invocation);
  if (!args) return args.error();
  return report(invocation, kit::route<typename Words::route>(),
                kit::optional_query({{"day", args->value(Words::day)}}), args->flag(Words::json), render);
}

// Today's text moved back one day; a text that is no compact date is used as it is.
std::string day_before(const std::string& today) {
  const auto date = kit::parse_compact_date(today);
  if (!date) return today;
  // Calendar arithmetic crosses months and leap days: 1 March 2024 gives 29 February 2024.
  const auto yesterday = kit::add_days(*date, -1);
  // The day before 1 January of year 0 falls in year -1, so today's text is kept instead.
  if (yesterday.year() < std::chrono::year{0}) return today;
  return kit::compact_date_text(yesterday);
}

}  // namespace

CommandOutput summary(const CommandInvocation& invocation) {
  return one_day_report<parameters::summary>(invocation, &health_report::render_summary);
}

CommandOutput full(const CommandInvocation& invocation) {
  return one_day_report<parameters::full>(invocation, &health_report::render_full);
}

CommandOutput for_range(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::for_range>(invocation);
  if (!args) return args.error();
  // The two ends are independent optionals, and neither is checked against the other here.
  auto query = kit::optional_query(
      {{"day_from", args->value(parameters::for_range::day_from)}, {"day_to", args->value(parameters::for_range::day_to)}});
  return report(invocation, kit::route<routes::for_range>(), std::move(query), args->flag(parameters::for_range::json),
                &health_report::render_full);
}

CommandOutput pipeline(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::pipeline>(invocation);
  if (!args) return args.error();
  const auto day_option = args->value(parameters::pipeline::day);
  const bool yesterday = args->flag(parameters::pipeline::yesterday);
  if (day_option && yesterday) return kit::error_output("--day and --yesterday are mutually exclusive");
  // An explicit day wins and is sent as typed. Today comes from the invocation, not from a clock
  // read here.
  const std::string day = day_option ? *day_option : yesterday ? day_before(invocation.today) : invocation.today;
  return report(invocation, kit::route<routes::pipeline>(), {QueryParam::single("day", day)}, true, nullptr);
}

}  // namespace tarnwick_core_tarn_client::handlers::health
