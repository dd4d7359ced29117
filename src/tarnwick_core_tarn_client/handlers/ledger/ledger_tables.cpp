/*
 * Turns ledger records from JSON into lines of text. Both public table functions supply a header
 * row and a function that makes one row per record, and a shared helper collects the rows and
 * hands them to the kit's table layout. The item table puts the one-line commitment form in its
 * summary column.
 */
#include "tarnwick_core_tarn_client/handlers/ledger/ledger_tables.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::ledger_tables {
namespace {

using kit::member;
using kit::value_text;

// Headers and cells are matched by position alone, so row_of must return its cells in header
// order. Rows keep the order of the records; no records means an empty row list.
std::vector<std::string> table(std::span<const std::string> headers, std::span<const JsonValue> records,
                               auto row_of) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(records.size());
  for (const JsonValue& record : records) rows.push_back(row_of(record));
  return kit::text_table(headers, rows);
}

}  // namespace

std::string commitment_line(const JsonValue& item) {
  const std::string owner = value_text(member(item, "owner"));
  const std::string summary = value_text(member(item, "summary"));
  const JsonValue* counterparty = member(item, "counterparty");
  // With owner "Ana", summary "send draft" and counterparty "Ben" this gives "Ana: send draft ->
  // Ben"; without a counterparty the arrow goes too.
  if (kit::truthy_floats_true(counterparty)) return fmt::format("{}: {} -> {}", owner, summary, value_text(counterparty));
  return fmt::format("{}: {}", owner, summary);
}

std::vector<std::string> items_table(std::span<const JsonValue> items) {
  static const std::string kHeaders[] = {"id", "state", "age_days", "summary", "when", "opened_at", "closed_at"};
  // The when and closed_at cells go through truthy_text while the others use value_text, so a
  // change to one helper does not affect every column.
  return table(kHeaders, items, [](const JsonValue& item) {
    return std::vector<std::string>{
        value_text(member(item, "id")),       value_text(member(item, "state")),
        value_text(member(item, "age_days")), commitment_line(item),
        kit::truthy_text(item, "when"),       value_text(member(item, "opened_at")),
        kit::truthy_text(item, "closed_at"),
    };
  });
}

std::vector<std::string> decisions_table(std::span<const JsonValue> decisions) {
  static const std::string kHeaders[] = {"id", "day", "owner", "action", "context"};
  return table(kHeaders, decisions, [](const JsonValue& decision) {
    std::vector<std::string> cells;
    // These keys repeat the headers above in the same order; a column added to one list must be
    // added to the other.
    for (std::string_view key : {"id", "day", "owner", "action", "context"}) {
      cells.push_back(value_text(member(decision, key)));
    }
    return cells;
  });
}

}  // namespace tarnwick_core_tarn_client::handlers::ledger_tables
