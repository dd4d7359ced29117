// The text tables of ledger items and decisions, and the one-line form of an item ("who owes
// what to whom") that the profile report shares.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::handlers::ledger_tables {

// "{owner}: {summary} -> {counterparty}" when the counterparty is truthy, else
// "{owner}: {summary}"; each part the value text of its member ("None" when missing).
std::string commitment_line(const JsonValue& item);

// Columns id, state, age_days, summary (the commitment line), when, opened_at, closed_at.
std::vector<std::string> items_table(std::span<const JsonValue> items);

// Columns id, day, owner, action, context.
std::vector<std::string> decisions_table(std::span<const JsonValue> decisions);

}  // namespace tarnwick_core_tarn_client::handlers::ledger_tables
