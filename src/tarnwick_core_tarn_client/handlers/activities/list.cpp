// activities list: one request per day, the items pooled, filtered and sorted here.
#include <algorithm>
#include <vector>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/activities/conventions.h"
#include "tarnwick_core_tarn_client/handlers/activities/list_days.h"
#include "tarnwick_core_tarn_client/handlers/activities/list_items.h"
#include "tarnwick_core_tarn_client/kit/env_defaults.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"
#include "tarnwick_core_text/case_mapping.h"

namespace tarnwick_core_tarn_client::handlers::activities {
namespace {

// Items lacking the wanted part are left out: in JSON those without a record, in text those
// without a markdown string. With no items JSON is an empty array, since the "No activities
// found." line belongs to the text form.
CommandOutput render(const std::vector<JsonValue>& items, bool json) {
  if (json) {
    JsonValue records = JsonValue::array();
    for (const JsonValue& item : items) {
      if (const JsonValue* record = kit::member(item, "record")) records.push_back(*record);
    }
    return kit::json_output(records, kJsonStyle);
  }
  if (items.empty()) return kit::line_output("No activities found.");
  std::string out;
  for (const JsonValue& item : items) {
    const JsonValue* markdown = kit::member(item, "markdown");
    if (markdown == nullptr || !markdown->is_string()) continue;
    // A blank line separates blocks, so "A" and "B" print as A, an empty line, then B.
    if (!out.empty()) out += "\n\n";
    out += markdown->get_ref<const std::string&>();
  }
  return CommandOutput{.stdout_text = out + "\n", .stderr_text = "", .exit_code = 0};
}

}  // namespace

CommandOutput list(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::list>(invocation);
  if (!args) return std::move(args.error());
  auto days = choose_list_days(*args, invocation.env, invocation.today);
  if (!days) return std::move(days.error());
  const auto source = args->value(parameters::list::source);
  if (source && *source != "anticipated" && *source != "cogitate" && *source != "user") {
    return kit::error_output("Error: --source must be 'anticipated', 'cogitate', or 'user'.");
  }
  const auto facet = kit::typed_or_env(args->value(parameters::list::facet), invocation.env, "TARN_FACET");

  std::vector<JsonValue> pooled;
  while (auto day = days->next()) {
    auto query = kit::optional_query({{"include_hidden", args->flag(parameters::list::all) ? "1" : "0"}, {"facet", facet}});
    auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::list>({.day = *day}), std::move(query),
                                     std::nullopt);
    // A failed request for one day ends the command, and the items pooled from earlier days are
    // not printed.
    if (!reply) return kit::not_running_error_output(reply.error());
    // A reply without an items array adds nothing and is not an error.
    if (auto items = reply->find("items"); items != reply->end() && items->is_array()) {
      for (JsonValue& item : *items) pooled.push_back(std::move(item));
    }
  }

  // These filters run here, after all the days are in; the requests carry only the hidden flag and
  // the facet.
  ListFilters filters{.activity = args->value(parameters::list::activity), .source = source};
  // Lower-cased once before the pass over the items instead of per item.
  if (auto entity = args->value(parameters::list::entity)) filters.entity_lower = tarnwick_core_text::lower_case_text(*entity);
  std::erase_if(pooled, [&](const JsonValue& item) { return !record_matches(item, filters); });
  std::vector<std::pair<SortItemKey, JsonValue>> keyed;
  keyed.reserve(pooled.size());
  // The key is computed from the item before the pair's constructor moves it, as std::move alone
  // moves nothing.
  for (JsonValue& item : pooled) keyed.emplace_back(sort_item_key(item), std::move(item));
  // Stable, so items with equal keys keep the order of pooling: earlier day first, then the
  // reply's order. The projection returns a reference to avoid copying keys.
  std::ranges::stable_sort(keyed, {}, [](const auto& pair) -> const SortItemKey& { return pair.first; });
  std::vector<JsonValue> sorted;
  sorted.reserve(keyed.size());
  for (auto& [key, item] : keyed) sorted.push_back(std::move(item));
  return render(sorted, args->flag(parameters::list::json));
}

}  // namespace tarnwick_core_tarn_client::handlers::activities
