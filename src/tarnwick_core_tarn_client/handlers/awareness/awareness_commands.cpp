// The `tarn call awareness` commands: the journal's awareness state, its import tracking state
// and its daily awareness log. Every successful answer is the reply (or a part of it) as pretty
// JSON with non-ASCII escaped, unless a text is named.
#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::awareness {
namespace {

// The log is read in pages of this many entries.
constexpr int kLogPageSize = 100;

// The common ending of imports and log. The other two commands look inside the reply first, so
// they handle errors themselves.
CommandOutput answer(std::expected<JsonValue, ZudevoError> reply) {
  if (!reply) return kit::not_running_error_output(reply.error());
  return kit::pretty_ascii_output(*reply);
}

}  // namespace

CommandOutput status(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::status>(invocation);
  if (!args) return args.error();
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::status>());
  if (!reply) return kit::not_running_error_output(reply.error());
  // Tested before the section is looked at, so an empty state gives this line even when a section
  // was typed.
  if (!kit::truthy(&*reply)) return kit::line_output("No awareness state yet.");
  const std::string* section = args->word(parameters::status::section);
  if (section == nullptr) return kit::pretty_ascii_output(*reply);
  const JsonValue* value = kit::member(*reply, *section);
  // A section holding null is reported like a missing one, whereas false, 0 or an empty object is
  // still printed as JSON.
  if (value == nullptr || value->is_null()) return kit::line_output(fmt::format("No '{}' state.", *section));
  return kit::pretty_ascii_output(*value);
}

CommandOutput imports(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::imports>(invocation);
  if (!args) return args.error();
  std::optional<JsonValue> body;
  // At most one change is sent, in the order record, declined, nudge. An empty --record counts as
  // not given, so an empty record together with --declined sends {"declined": true}.
  if (auto record = args->value(parameters::imports::record); record && !record->empty()) {
    body = JsonValue{{"record", *record}};
  } else if (args->flag(parameters::imports::declined)) {
    body = JsonValue{{"declined", true}};
  } else if (args->flag(parameters::imports::nudge)) {
    body = JsonValue{{"nudge", true}};
  }
  // Without a change to record the same route is read with GET.
  kit::Route route = kit::route<routes::imports>();
  // The route's own method is kept only when there is a body to send; this must be settled before
  // the route is moved into the request.
  if (!body) route.method = ZudevoMethod::Get;
  return answer(kit::zudevo_request(invocation.transport, std::move(route), {}, std::move(body)));
}

CommandOutput log(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::log>(invocation);
  if (!args) return args.error();
  const std::string& kind = args->word(parameters::log::kind);
  JsonValue data = nullptr;
  // An empty --data is treated as absent and sent as null. Text that does not parse ends the
  // command here, before any entry is written.
  if (auto given = args->value(parameters::log::data); given && !given->empty()) {
    auto parsed = read_user_json_document(*given);
    if (!parsed) return kit::error_output("Error: --data must be valid JSON");
    data = std::move(*parsed);
  }
  const std::string* message = args->word(parameters::log::message);
  const auto key = args->value(parameters::log::key);
  // All four members are present in the body, with null standing for a key, message or data that
  // was not given.
  JsonValue body = JsonValue::object();
  body["kind"] = kind;
  body["key"] = key ? JsonValue(*key) : JsonValue(nullptr);
  body["message"] = message != nullptr ? JsonValue(*message) : JsonValue(nullptr);
  body["data"] = std::move(data);
  return answer(kit::zudevo_request(invocation.transport, kit::route<routes::log>(), {}, std::move(body)));
}

// Fetches every matching page first and applies --limit afterwards to the collected entries, so
// the limit does not reduce the number of requests. A failure on a later page discards what was
// already collected.
CommandOutput log_read(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::log_read>(invocation);
  if (!args) return args.error();
  // Checked before the first request, so a bad limit fails without contacting the service.
  const auto limit = kit::parse_i64(*args->value_or_default(parameters::log_read::limit));
  if (!limit) return kit::error_output("Error: option --limit requires an integer.");
  const std::string* day = args->word(parameters::log_read::day);
  const auto kind = args->value(parameters::log_read::kind);

  JsonValue collected = JsonValue::array();
  for (std::size_t offset = 0;;) {
    auto query = kit::optional_query({{"limit", std::to_string(kLogPageSize)},
                                      {"offset", std::to_string(offset)},
                                      {"day", day != nullptr ? std::optional<std::string>(*day) : std::nullopt},
                                      {"kind", kind}});
    auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::log_read>(), std::move(query));
    if (!reply) return kit::not_running_error_output(reply.error());
    const JsonValue* items = kit::member(*reply, "items");
    // A missing or unreadable total counts as 0, which ends the loop after the first page.
    const std::int64_t total = kit::json_int64(kit::member(*reply, "total")).value_or(0);
    const std::size_t page = items != nullptr && items->is_array() ? items->size() : 0;
    for (std::size_t i = 0; i < page; ++i) collected.push_back((*items)[i]);
    // With a total of 250 and full pages, the offsets are 0, 100 and 200, and the loop stops at
    // 250 entries. The empty-page test ends it even if the total is never reached.
    if (page == 0 || static_cast<std::int64_t>(collected.size()) >= total) break;
    // Advances by the entries received, not by the page size, so a short page of 40 is followed by
    // offset 40 and nothing is skipped.
    offset += page;
  }
  if (collected.empty()) return kit::line_output("No entries found.");
  // Keeps the last entries: a limit of 10 on 250 erases the first 240. Zero and negative limits
  // print everything; without the first test, a limit of 0 would erase the whole array.
  if (*limit > 0 && static_cast<std::uint64_t>(*limit) < collected.size()) {
    collected.erase(collected.begin(), collected.end() - static_cast<std::ptrdiff_t>(*limit));
  }
  return kit::pretty_ascii_output(collected);
}

}  // namespace tarnwick_core_tarn_client::handlers::awareness
