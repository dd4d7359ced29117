/*
 * Turns a profile reply into lines of text without making requests or keeping state. brief_lines
 * and cadence_lines list chosen top-level members through member_lines. full_lines builds a
 * heading, reuses member_lines for the nested cadence object, then calls add_section three times
 * to append the item tables. Lookups yield pointers that may be null, and these are passed on to
 * the helpers, so an absent member still leaves its place in the output.
 */
#include "tarnwick_core_tarn_client/handlers/profile/profile_text.h"

#include <initializer_list>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/handlers/ledger/ledger_tables.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::profile_text {
namespace {

using kit::member;
using kit::value_text;

// "key: value" lines in order, each value the text of that member of `object`.
std::vector<std::string> member_lines(const JsonValue* object, std::initializer_list<std::string_view> keys,
                                      std::string_view indent = "") {
  std::vector<std::string> lines;
  // One line is made per key whether or not the member exists, so the number and order of lines
  // depend on the keys alone.
  for (std::string_view key : keys) lines.push_back(fmt::format("{}{}: {}", indent, key, value_text(member(object, key))));
  return lines;
}

std::string facets_text(const JsonValue* facets) {
  // Absent, not an array and empty all show as a dash, which keeps the heading's facets= part from
  // ending in nothing.
  if (facets == nullptr || !facets->is_array() || facets->empty()) return "-";
  std::string out;
  for (std::size_t i = 0; i < facets->size(); ++i) {
    // Two items with the texts work and home give work,home without a space.
    if (i > 0) out += ",";
    out += value_text(&(*facets)[i]);
  }
  return out;
}

// A titled section: the table of the items when there are some, else the empty line.
void add_section(std::vector<std::string>& lines, std::string_view title, const JsonValue* items,
                 std::initializer_list<std::string> headers, auto row_of, std::string_view none) {
  lines.emplace_back("");
  lines.emplace_back(title);
  // Returning here keeps the column headers from being printed above no rows.
  if (items == nullptr || !items->is_array() || items->empty()) {
    lines.emplace_back(none);
    return;
  }
  std::vector<std::vector<std::string>> rows;
  // row_of must return its cells in the order of the headers, one for each, since nothing here
  // matches them by name.
  for (const JsonValue& item : *items) rows.push_back(row_of(item));
  // The span only views the caller's header list, whose strings live until the add_section call is
  // over.
  for (std::string& line : kit::text_table(std::span(headers.begin(), headers.size()), rows)) {
    lines.push_back(std::move(line));
  }
}

}  // namespace

std::vector<std::string> full_lines(const JsonValue& reply) {
  std::vector<std::string> lines{
      fmt::format("{} · {} · facets={} · self={}", value_text(member(reply, "name")), value_text(member(reply, "type")),
                  facets_text(member(reply, "facets")), value_text(member(reply, "is_self"))),
      "",
      "Cadence:",
  };
  // The cadence object may be missing; its four indented lines are still written under the
  // heading.
  for (std::string& line : member_lines(member(reply, "cadence"),
                                        {"last_seen", "recent_interactions_count_30d", "avg_interval_days",
                                         "gone_quiet_since"},
                                        "  ")) {
    lines.push_back(std::move(line));
  }
  add_section(lines, "Open loops", member(reply, "open_with_them"), {"id", "state", "age_days", "summary", "when"},
              [](const JsonValue& item) {
                // The fourth cell, under "summary", is built by commitment_line from the whole
                // item rather than read from one member. A new column needs a change both here and
                // in the header list.
                return std::vector<std::string>{value_text(member(item, "id")), value_text(member(item, "state")),
                                                value_text(member(item, "age_days")),
                                                ledger_tables::commitment_line(item), kit::truthy_text(item, "when")};
              },
              "No open loops.");
  add_section(lines, "Closed 30d", member(reply, "closed_with_them_30d"), {"id", "closed_at", "summary"},
              [](const JsonValue& item) {
                return std::vector<std::string>{value_text(member(item, "id")), kit::truthy_text(item, "closed_at"),
                                                ledger_tables::commitment_line(item)};
              },
              "No closed items.");
  add_section(lines, "Decisions", member(reply, "decisions_involving_them"), {"id", "day", "owner", "action", "context"},
              [](const JsonValue& item) {
                std::vector<std::string> cells;
                // The headers of this table are also the member names, so one loop fills the row.
                // Both lists must keep the same order.
                for (std::string_view key : {"id", "day", "owner", "action", "context"}) {
                  cells.push_back(value_text(member(item, key)));
                }
                return cells;
              },
              "No decisions.");
  return lines;
}

std::vector<std::string> brief_lines(const JsonValue& reply) {
  return member_lines(&reply, {"entity_id", "name", "type", "description", "last_seen", "open_loop_count",
                               "decisions_count_30d"});
}

std::vector<std::string> cadence_lines(const JsonValue& reply) {
  // These are the keys of the full report's cadence block, but read from the top level of the
  // reply, without indent and with the interaction count first.
  return member_lines(&reply, {"recent_interactions_count_30d", "last_seen", "avg_interval_days", "gone_quiet_since"});
}

}  // namespace tarnwick_core_tarn_client::handlers::profile_text
