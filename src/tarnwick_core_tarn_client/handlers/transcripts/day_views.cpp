// transcripts scan, segments and stats: what the journal holds for a day or a month, without
// the transcripts themselves.
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/handlers/transcripts/conventions.h"
#include "tarnwick_core_tarn_client/handlers/transcripts/scan_view.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/path.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::transcripts {
namespace {

// stats' second request, one per day of the month: what each day holds.
kit::Route day_ranges(const std::string& day) {
  // The day is a key of the month's reply, not a word the user typed.
  return kit::Route{.method = ZudevoMethod::Get,
                    .path = kit::fill_path("/app/transcripts/api/ranges/{day}", {{"day", day}})};
}

// Gives "KEY  START - END  [a, b]"; when `types` is missing or is not an array, the brackets stay
// empty.
std::string segment_line(const JsonValue& segment) {
  const JsonValue* types = kit::member(segment, "types");
  const std::vector<std::string> names =
      types != nullptr && types->is_array() ? kit::string_values(*types) : std::vector<std::string>{};
  return fmt::format("{}  {} - {}  [{}]", kit::value_text(kit::member(segment, "key")),
                     kit::value_text(kit::member(segment, "start")), kit::value_text(kit::member(segment, "end")),
                     fmt::join(names, ", "));
}

// The lines gathered so far, on stdout, beside the error that ended the walk.
CommandOutput partial_failure(const std::vector<std::string>& lines, const ZudevoError& error) {
  // Everything but stdout is kept from the error's own output, so the command still ends as a
  // failed request after showing the days already counted.
  CommandOutput out = kit::not_running_error_output(error);
  if (!lines.empty()) out.stdout_text = kit::lines_output(lines).stdout_text;
  return out;
}

// The reply about one day for a command without options: its words parsed, its `day` resolved,
// the command's route filled with it and fetched.
template <class Words>
[[nodiscard]] std::expected<JsonValue, CommandOutput> fetch_day_view(const CommandInvocation& invocation) {
  // Words, day and request can each fail, in that order, and each failure is handed up as a
  // finished CommandOutput. Nothing is fetched until the day is known.
  auto args = kit::parse<Words>(invocation);
  if (!args) return std::unexpected(std::move(args.error()));
  auto day = day_argument(args->word(Words::day), invocation.env);
  if (!day) return std::unexpected(std::move(day.error()));
  // `Words` must name both a `day` parameter and a `route` type that takes a `day`.
  auto reply = kit::zudevo_request(invocation.transport, kit::route<typename Words::route>({.day = *day}));
  if (!reply) return std::unexpected(kit::not_running_error_output(reply.error()));
  return std::move(*reply);
}

}  // namespace

// Has no message of its own for an empty day: scan_lines prints both headings in any case, with
// "(none)" below them.
CommandOutput scan(const CommandInvocation& invocation) {
  auto reply = fetch_day_view<parameters::scan>(invocation);
  if (!reply) return std::move(reply.error());
  return kit::lines_output(scan_lines(*reply));
}

CommandOutput segments(const CommandInvocation& invocation) {
  auto reply = fetch_day_view<parameters::segments>(invocation);
  if (!reply) return std::move(reply.error());
  // `list` refers into `*reply` or to the shared empty array, so `reply` must live until the lines
  // are built.
  const JsonValue& list = array_member(*reply, "segments");
  // A reply without a `segments` array ends here too, just like an empty one.
  if (list.empty()) return kit::line_output("No segments.");
  std::vector<std::string> lines;
  for (const JsonValue& segment : list) lines.push_back(segment_line(segment));
  return kit::lines_output(lines);
}

// Sends one request for the month and then one per day found in it, one after another: 20 days
// cost 21 requests.
CommandOutput stats(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::stats>(invocation);
  if (!args) return std::move(args.error());
  const std::string& month = args->word(parameters::stats::month);
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::stats>({.month = month}));
  if (!reply) return kit::not_running_error_output(reply.error());
  // Only the keys count, as the days to visit; their values are not read. A reply that is not an
  // object is treated as a month without data.
  std::vector<std::string> days = reply->is_object() ? kit::object_keys(*reply) : std::vector<std::string>{};
  if (days.empty()) return kit::line_output(fmt::format("No data for {}.", month));
  // This is text order, which is also date order for keys of fixed width with the year first.
  std::ranges::sort(days);

  std::vector<std::string> lines;
  for (const std::string& day : days) {
    auto ranges = kit::zudevo_request(invocation.transport, day_ranges(day));
    // The first day that fails ends the walk. The total is then left out, since it would count
    // days that were not fetched.
    if (!ranges) return partial_failure(lines, ranges.error());
    // Counts ranges, not their duration: three `audio` entries print as transcripts:3, and a
    // missing list prints as 0.
    lines.push_back(fmt::format("{}  transcripts:{} percepts:{}", day, array_member(*ranges, "audio").size(),
                                array_member(*ranges, "screen").size()));
  }
  lines.emplace_back("");
  // Days whose two counts are both 0 are included, because the number comes from the month's
  // reply.
  lines.push_back(fmt::format("Total: {} days with data", days.size()));
  return kit::lines_output(lines);
}

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
