// transcripts speakers DAY STREAM SEGMENT: who spoke each sentence, and what can be corrected.
#include "tarnwick_core_tarn_client/handlers/transcripts/conventions.h"
#include "tarnwick_core_tarn_client/handlers/transcripts/speakers_view.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::transcripts {

// The three words come from the command line alone; no environment default fills in a missing day
// or segment here.
CommandOutput speakers(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::speakers>(invocation);
  if (!args) return std::move(args.error());
  const std::string& day = args->word(parameters::speakers::day);
  const std::string& stream = args->word(parameters::speakers::stream);
  const std::string& segment = args->word(parameters::speakers::segment);

  auto reply = kit::zudevo_request(
      invocation.transport, kit::route<routes::speakers>({.day = day, .stream = stream, .segment_key = segment}));
  if (!reply) return kit::not_running_error_output(reply.error());
  // Both output forms are made from this one object, so they agree on which sentences there are
  // and who spoke them.
  const JsonValue result = speakers_result(day, stream, segment, *reply);
  // The JSON form carries more than the lines do: has_embedding and the segment's speaker_labels
  // appear only here.
  if (args->flag(parameters::speakers::json)) return kit::json_output(result, kit::JsonStyle::PrettyAscii);
  return kit::lines_output(speakers_lines(result));
}

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
