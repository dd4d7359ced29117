// transcripts read: the readable text of a day, of one or several segments, or of a time
// window, cut to a byte budget.
#include "tarnwick_core_tarn_client/handlers/transcripts/conventions.h"
#include "tarnwick_core_tarn_client/handlers/transcripts/read_request.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::transcripts {
namespace {

const char* switch_text(bool on) { return on ? "1" : "0"; }

}  // namespace

// All options are settled before the server is asked, so a wrong command costs no request. With
// several mistakes, the first in the order of the checks is the one reported.
CommandOutput read(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::read>(invocation);
  if (!args) return std::move(args.error());
  auto day = day_argument(args->word(parameters::read::day), invocation.env);
  if (!day) return std::move(day.error());
  // The segment may come from TARN_SEGMENT as well as from a word, and the conflict check below
  // treats both alike.
  const auto segment = kit::typed_or_set_env(args->value(parameters::read::segment), invocation.env, "TARN_SEGMENT");
  const auto stream = kit::typed_or_set_env(args->value(parameters::read::stream), invocation.env, "TARN_STREAM");
  // The default is dereferenced without a test, so the command table must keep one for max_bytes.
  const auto max_bytes = kit::parse_u64(*args->value_or_default(parameters::read::max_bytes));
  if (!max_bytes) return kit::error_output("Error: option --max requires an integer.");

  // --audio and --screen are second spellings. Folding each pair here lets the checks and
  // source_switches see one flag per source.
  const SourceFlags flags{
      .full = args->flag(parameters::read::full),
      .raw = args->flag(parameters::read::raw),
      .transcripts = args->flag(parameters::read::transcripts) || args->flag(parameters::read::audio),
      .percepts = args->flag(parameters::read::percepts) || args->flag(parameters::read::screen),
      .agents = args->flag(parameters::read::agents),
  };
  if (flags.full && flags.raw) return kit::error_output("Error: Cannot use --full and --raw together.");
  // source_switches looks at full and raw first and would silently drop the named sources, so the
  // mix is refused before it is called.
  if ((flags.full || flags.raw) && (flags.transcripts || flags.percepts || flags.agents)) {
    return kit::error_output("Error: Cannot mix --full/--raw with individual source flags.");
  }
  const auto start = args->value(parameters::read::start);
  const auto length = args->value(parameters::read::length);
  const auto segments = args->value(parameters::read::segments);
  // Either option alone opens a window: without --length it runs to 235959, without --start it
  // begins at 000000.
  const bool window = start || length;
  // --start and --length together count as one choice. No choice at all is fine and leaves the day
  // unnarrowed.
  if (int{segment.has_value()} + int{window} + int{segments.has_value()} > 1) {
    return kit::error_output("Error: Cannot mix --segment, --segments, and --start/--length.");
  }

  const SourceSwitches sources = source_switches(flags);
  // All three switches are sent, "0" for a source that is off, rather than leaving it out.
  std::vector<QueryParam> query = {
      QueryParam::single("transcripts", switch_text(sources.transcripts)),
      QueryParam::single("percepts", switch_text(sources.percepts)),
      QueryParam::single("agents", switch_text(sources.agents)),
  };
  if (window) {
    const std::string start_text = start.value_or("000000");
    std::string end_text = "235959";
    if (length) {
      const auto minutes = kit::parse_i64(*length);
      if (!minutes) return kit::error_output("Error: option --length requires an integer.");
      // The start is split only when there are minutes to add to it. The end may be the smaller of
      // the two: 233000 with a length of 45 ends at 001500.
      auto end = window_end(start_text, *minutes);
      if (!end) return kit::error_output("Error: start time must be HHMMSS.");
      end_text = std::move(*end);
    }
    query.push_back(QueryParam::single("end", end_text));
    query.push_back(QueryParam::single("start", start_text));
  } else if (segments || segment) {
    // The conflict check has left at most one of the two set, so the order of this choice does not
    // matter.
    query.push_back(segments ? QueryParam::single("segments", *segments) : QueryParam::single("segment", *segment));
    // The stream goes along only with a segment choice; a window or a whole day is asked for
    // without it.
    if (stream) query.push_back(QueryParam::single("stream", *stream));
  }

  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::read>({.day = *day}), std::move(query));
  if (!reply) return kit::not_running_error_output(reply.error());
  const JsonValue* markdown = kit::member(*reply, "markdown");
  // get_ref below demands a string, so a reply without one must end here.
  if (markdown == nullptr || !markdown->is_string()) return kit::error_output(kit::kUnreadableReplyText);
  BudgetedMarkdown out = budget_markdown(markdown->get_ref<const std::string&>(), *max_bytes);
  // Truncated text still exits with 0: the note on stderr is a notice, not a failure.
  return CommandOutput{.stdout_text = std::move(out.stdout_text), .stderr_text = std::move(out.stderr_text), .exit_code = 0};
}

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
