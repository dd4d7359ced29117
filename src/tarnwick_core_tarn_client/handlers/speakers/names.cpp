// Folding name variants of one person together: found by voiceprint similarity on the server,
// or merged by hand.
#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"
#include "tarnwick_core_tarn_client/handlers/speakers/count_sections.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::speakers {
namespace {

using kit::member;


// A non-empty array member, else nullptr.
const JsonValue* listed(const JsonValue& reply, std::string_view key) {
  const JsonValue* value = member(reply, key);
  return value != nullptr && value->is_array() && !value->empty() ? value : nullptr;
}

// Joins the candidates as "name (similarity)" with commas between, so A at 0.81 and B at 0.79 give
// "A (0.81), B (0.79)". An absent or non-array list gives an empty string, which leaves the
// caller's line ending after its colon.
std::string candidates_text(const JsonValue& entry) {
  std::string out;
  const JsonValue* candidates = member(entry, "candidates");
  if (candidates == nullptr || !candidates->is_array()) return out;
  for (const JsonValue& candidate : *candidates) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{} ({})", field_text(candidate, "name"), field_text(candidate, "similarity"));
  }
  return out;
}

}  // namespace

// Nothing is parsed or sent here: run_commit_job gets the invocation, and the callback only
// appends lines describing the reply.
CommandOutput resolve_names(const CommandInvocation& invocation) {
  const CommitJob job{.progress = "Resolving speaker name variants..."};
  return run_commit_job<parameters::resolve_names>(invocation, job, [](Lines& text, const JsonValue& reply) {
    text.emplace_back();
    text.push_back("Entities with voiceprints: " + field_text(reply, "entities_with_voiceprints"));
    text.push_back("Pairs compared: " + field_text(reply, "pairs_compared"));
    // The server sends the matches as an array, so they are counted here; a missing array shows 0,
    // while a missing number in the two lines above shows as "None".
    text.push_back(fmt::format("High-similarity pairs: {}", array_size(reply, "matches_found")));
    // listed gives nullptr for an empty array too, so the blank line and heading appear only with
    // at least one entry under them.
    if (const JsonValue* merged = listed(reply, "auto_merged")) {
      text.emplace_back();
      text.push_back(fmt::format("Auto-merged ({}):", merged->size()));
      for (const JsonValue& entry : *merged) {
        text.push_back(fmt::format("  {} -> {} ({})", field_text(entry, "alias"), field_text(entry, "canonical"),
                                   field_text(entry, "similarity")));
      }
    }
    if (const JsonValue* ambiguous = listed(reply, "ambiguous")) {
      text.emplace_back();
      text.push_back(fmt::format("Ambiguous ({}):", ambiguous->size()));
      for (const JsonValue& entry : *ambiguous) {
        text.push_back(fmt::format("  {}: {}", field_text(entry, "name"), candidates_text(entry)));
      }
    }
    render_error_list(text, member(reply, "errors"));
  });
}

// Sends both names just as they were parsed; a parse error ends the command before any request
// goes out. The reply is printed as JSON, with no text form.
CommandOutput merge_names(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::merge_names>(invocation);
  if (!args) return args.error();
  JsonValue body = JsonValue::object();
  body["alias"] = args->word(parameters::merge_names::alias);
  body["canonical"] = args->word(parameters::merge_names::canonical);
  auto reply = send(invocation, kit::route<routes::merge_names>(), std::move(body));
  return reply ? kit::pretty_ascii_output(*reply) : routed_error(reply.error(), {kCommandFailed});
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
