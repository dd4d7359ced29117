/*
 * Fetches health data with one GET per command and prints it either as JSON or as short text
 * lines. Each command parses its words, prepares a route and any query, and hands a small render
 * function to a shared helper. That helper owns the request, the error mapping and the choice of
 * format, so the render functions see only object replies. They still have to allow for missing or
 * oddly typed members inside the object.
 */
#include "tarnwick_core_tarn_client/generated/commands.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::body {
namespace {

constexpr std::string_view kNotAnObjectText = "I couldn't read the response from the body app.";

// Sends the command's GET and renders the reply: the reply itself with --json, else `render`
// of an object reply.
template <class Words, class Render>
CommandOutput fetch_and_render(const CommandInvocation& invocation, const kit::Args<Words>& args, kit::Route route,
                               std::vector<QueryParam> query, Render render) {
  auto reply = kit::zudevo_request(invocation.transport, std::move(route), std::move(query));
  if (!reply) return kit::map_zudevo_error(reply.error(), kit::Unreachable::NotRunning);
  // The JSON form comes before the shape check, so --json prints even a reply that is not an
  // object, while the text form reports an error for it.
  if (args.flag(Words::json)) return kit::json_output(*reply, kit::JsonStyle::PrettySortedAscii);
  if (!reply->is_object()) return kit::error_output(kNotAnObjectText);
  const std::vector<std::string> lines = render(*reply);
  return kit::lines_output(lines);
}

// The fallback also replaces a value of the wrong type, such as a number or null.
std::string string_or(const JsonValue* value, std::string fallback) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : fallback;
}

// "0" for a missing member; value_text otherwise (null is "None").
std::string value_text_or_zero(const JsonValue* value) { return value == nullptr ? "0" : kit::value_text(value); }

}  // namespace

CommandOutput status(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::status>(invocation);
  if (!args) return args.error();
  kit::Route route = kit::route<routes::status>();
  return fetch_and_render<parameters::status>(invocation, *args, std::move(route), {}, [](const JsonValue& reply) {
    const JsonValue* imports = kit::member(reply, "imports");
    // Anything but an array counts as no imports.
    const std::size_t import_count = imports != nullptr && imports->is_array() ? imports->size() : 0;
    const auto total = kit::json_int64(kit::member(kit::member(reply, "normalized"), "total"));
    std::vector<std::string> lines{fmt::format("imports: {}", import_count), fmt::format("entries: {}", total.value_or(0))};
    const JsonValue* coverage = kit::member(reply, "coverage_window");
    const JsonValue* start = kit::member(coverage, "start");
    // The coverage line depends on the start alone: without a string start it is left out, and
    // with a start but no string end it finishes after "to ".
    if (start != nullptr && start->is_string()) {
      lines.push_back(fmt::format("coverage: {} to {}", start->get<std::string>(),
                                  string_or(kit::member(coverage, "end"), "")));
    }
    return lines;
  });
}

CommandOutput day(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::day>(invocation);
  if (!args) return args.error();
  const std::string& day_value = args->word(parameters::day::day_value);
  kit::Route route = kit::route<routes::day>({.day = day_value});
  // Capturing by reference works because the helper calls the function before returning, while
  // args, which holds day_value, is still alive.
  return fetch_and_render<parameters::day>(invocation, *args, std::move(route), {}, [&](const JsonValue& reply) {
    const JsonValue* glucose = kit::member(reply, "glucose");
    const JsonValue* count = kit::member(glucose, "count");
    // The typed day stands in when the reply has no string "day". A missing count prints as
    // count=0, but a count that is present and null prints as count=None.
    return std::vector<std::string>{
        fmt::format("day: {}", string_or(kit::member(reply, "day"), day_value)),
        fmt::format("entries: {}", value_text_or_zero(kit::member(reply, "entry_total"))),
        fmt::format("glucose: count={} min={} max={} mean={} unit={}", value_text_or_zero(count),
                    kit::value_text(kit::member(glucose, "min")), kit::value_text(kit::member(glucose, "max")),
                    kit::value_text(kit::member(glucose, "mean")), kit::value_text(kit::member(glucose, "unit"))),
    };
  });
}

CommandOutput window(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::window>(invocation);
  if (!args) return args.error();
  // Unlike the optional values elsewhere, these bind directly to strings, so both options must
  // stay required in the declaration. They are sent as typed, with no date check here.
  const std::string& from = args->value(parameters::window::from_);
  const std::string& to = args->value(parameters::window::to);
  std::vector<QueryParam> query{QueryParam::single("from", from), QueryParam::single("to", to)};
  kit::Route route = kit::route<routes::window>();
  // The heading shows the bounds from the reply, not the typed ones, so it reflects the window the
  // service reports.
  return fetch_and_render<parameters::window>(invocation, *args, std::move(route), std::move(query), [](const JsonValue& reply) {
    std::vector<std::string> lines{
        fmt::format("window: {} to {}", kit::value_text(kit::member(reply, "from")),
                    kit::value_text(kit::member(reply, "to"))),
        fmt::format("entries: {}", value_text_or_zero(kit::member(reply, "entry_total"))),
    };
    const JsonValue* label = kit::member(reply, "brief_label");
    // Hides a label that is missing, null, false or "", while a number such as 0 is still shown.
    // Each type test must come before its read, because reading a JSON value as the wrong type
    // throws.
    const bool hidden = label == nullptr || label->is_null() || (label->is_boolean() && !label->get<bool>()) ||
                        (label->is_string() && label->get_ref<const std::string&>().empty());
    if (!hidden) lines.push_back(kit::value_text(label));
    return lines;
  });
}

}  // namespace tarnwick_core_tarn_client::handlers::body
