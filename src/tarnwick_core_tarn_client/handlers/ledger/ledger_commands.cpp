/*
 * Runs the four ledger commands: two that print paged collections, one that shows a single item
 * and one that changes an item's state. Each parses its arguments first and returns the parser's
 * error unchanged, then makes its own checks, so bad input is answered before a request is sent.
 * The collection commands share one path through paging and a table function, while the item
 * commands share one reply form. Request failures in both groups go through the same rewording
 * step, which gives two server reason codes the ledger's own sentences.
 */
#include "tarnwick_core_tarn_client/generated/commands.h"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/handlers/ledger/ledger_tables.h"
#include "tarnwick_core_tarn_client/handlers/ledger/wrapped_usage_box.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/pagination.h"

namespace tarnwick_core_tarn_client::handlers::ledger {
namespace {

// The usage box shows this placeholder for the positional id, so it appears in the close command's
// usage line but not in the list command's.
constexpr std::string_view kItemId = "ITEM_ID";
constexpr std::string_view kSortNames[] = {"age_days_desc", "opened_at_desc", "closed_at_desc"};

using Table = std::vector<std::string> (*)(std::span<const JsonValue>);

// The detail form, with the ledger's own words for a missing item (named by the id typed, or
// None for the lists) and busy activities.
CommandOutput request_error_output(const ZudevoError& error, const std::string* item_id) {
  // The callback is consulted for wording only. Returning nullopt for a reason code it doesn't
  // know leaves the text to detail_error_output, so a new code needs a branch here only if it
  // needs its own sentence.
  return kit::detail_error_output(error, [&](const ZudevoError::Message& message) -> std::optional<std::string> {
    if (message.reason_code == "ledger_item_not_found") {
      return "ledger item not found: " + (item_id != nullptr ? *item_id : std::string("None"));
    }
    if (message.reason_code == "activities_busy") {
      return std::string("I couldn't update activities right now because they were busy. Try again in a moment.");
    }
    return std::nullopt;
  });
}

// The --top limit: nothing when not given, the error line when it is no unsigned number.
template <class Words>
[[nodiscard]] std::expected<std::optional<std::size_t>, CommandOutput> top_limit(const kit::Args<Words>& args) {
  // The result has two layers: the outer one holds an error to print, the inner one says whether a
  // limit was given. Callers test the outer layer and pass the inner one on, so "no --top" reaches
  // the pager as nullopt and not as zero.
  const auto top = args.value(Words::top);
  if (!top) return std::nullopt;
  const auto limit = kit::parse_u64(*top);
  if (!limit) return std::unexpected(kit::error_output("Error: invalid integer value: " + *top));
  // The clamp matters where size_t is narrower than 64 bits: a huge limit becomes the largest
  // size_t there, where a bare cast would wrap it to some small number.
  return static_cast<std::size_t>(std::min<std::uint64_t>(*limit, SIZE_MAX));
}

// Shared tail of the two collection commands. Words supplies both the route and the json flag, so
// the args passed in must have been parsed for the same Words type. The query and limit are handed
// to the pager, and the table function is used only for non-empty text output.
template <class Words>
CommandOutput list_collection(const CommandInvocation& invocation, const kit::Args<Words>& args,
                              std::vector<QueryParam> query, std::optional<std::size_t> limit, Table table,
                              std::string_view empty_text) {
  auto items = pagination::paginate_collection(invocation.transport, kit::route<typename Words::route>(),
                                               std::move(query), limit);
  // A collection has no id to name, hence the null pointer; a not-found reply would then read
  // "ledger item not found: None".
  if (!items) return request_error_output(items.error(), nullptr);
  // This test comes before the empty check so that --json prints an array even when nothing
  // matched. The other way round, a script would get the plain sentence in place of JSON.
  if (args.flag(Words::json)) return kit::json_output(JsonValue(*items), kit::JsonStyle::PrettyAscii);
  if (items->empty()) return kit::line_output(empty_text);
  return kit::lines_output(table(*items));
}

// An item reply: a one-element array with --json, else the item table of that one item.
template <class Words>
CommandOutput show_item(const kit::Args<Words>& args, const JsonValue& item) {
  if (args.flag(Words::json)) return kit::json_output(JsonValue::array({item}), kit::JsonStyle::PrettyAscii);
  // The span views the caller's item as a sequence of one, so the single-item output has the same
  // columns as the list without copying the item.
  return kit::lines_output(ledger_tables::items_table(std::span(&item, 1)));
}

}  // namespace

// Checks run in a fixed order: parsing, then sort, then --top. With both a bad sort and a bad
// --top, the user sees only the sort message.
CommandOutput list(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::list>(invocation);
  if (!args) return args.error();
  const auto sort = args->value(parameters::list::sort);
  if (sort && std::ranges::find(kSortNames, *sort) == std::end(kSortNames)) {
    return ledger_tables::wrapped_usage_error_output(
        "call ledger list", {}, "Invalid value: sort must be one of age_days_desc, opened_at_desc, closed_at_desc");
  }
  auto limit = top_limit<parameters::list>(*args);
  if (!limit) return limit.error();
  // The state parameter is sent even when the user gave none, because it falls back to its
  // declared default. The other filters are appended after it and have no default applied here.
  std::vector<QueryParam> query{QueryParam::single("state", *args->value_or_default(parameters::list::state))};
  for (QueryParam& param : kit::optional_query({{"owner", args->value(parameters::list::owner)},
                                                {"counterparty", args->value(parameters::list::counterparty)},
                                                {"age_days_gte", args->value(parameters::list::age_days_gte)},
                                                {"closed_since", args->value(parameters::list::closed_since)},
                                                {"sort", sort},
                                                {"facets", args->value(parameters::list::facets)}})) {
    query.push_back(std::move(param));
  }
  return list_collection<parameters::list>(invocation, *args, std::move(query), *limit, &ledger_tables::items_table,
                         "No ledger items found.");
}

// Differs from the item list in having no state, sort or default filter: the optional filters form
// the whole query.
CommandOutput decisions(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::decisions>(invocation);
  if (!args) return args.error();
  auto limit = top_limit<parameters::decisions>(*args);
  if (!limit) return limit.error();
  auto query = kit::optional_query({{"owner", args->value(parameters::decisions::owner)},
                                    {"since", args->value(parameters::decisions::since)},
                                    {"involving", args->value(parameters::decisions::involving)},
                                    {"facets", args->value(parameters::decisions::facets)}});
  return list_collection<parameters::decisions>(invocation, *args, std::move(query), *limit,
                         &ledger_tables::decisions_table, "No decisions found.");
}

CommandOutput get(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::get>(invocation);
  if (!args) return args.error();
  const std::string& item_id = args->word(parameters::get::item_id);
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::get>({.item_id = item_id}));
  // The id is passed by address so that a not-found message can repeat exactly what was typed.
  if (!reply) return request_error_output(reply.error(), &item_id);
  return show_item<parameters::get>(*args, *reply);
}

// Sends the note and the target state to the item's close route and prints the item from the
// reply. Dropping an item uses the same route; only as_state in the body differs.
CommandOutput close(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::close>(invocation);
  if (!args) return args.error();
  const std::string& item_id = args->word(parameters::close::item_id);
  const std::string_view names[] = {kItemId};
  const std::string& note = args->value(parameters::close::note);
  const std::string as_state = *args->value_or_default(parameters::close::as_);
  // Checked here because the state arrives as free text. Comparison is exact, so "Closed" is
  // refused with the usage box and no request goes out.
  if (as_state != "closed" && as_state != "dropped") {
    return ledger_tables::wrapped_usage_error_output("call ledger close", names,
                                                     "Invalid value: as_state must be 'closed' or 'dropped'");
  }
  JsonValue body = JsonValue::object();
  body["note"] = note;
  body["as_state"] = as_state;
  auto reply =
      kit::zudevo_request(invocation.transport, kit::route<routes::close>({.item_id = item_id}), {}, std::move(body));
  if (!reply) return request_error_output(reply.error(), &item_id);
  return show_item<parameters::close>(*args, *reply);
}

}  // namespace tarnwick_core_tarn_client::handlers::ledger
