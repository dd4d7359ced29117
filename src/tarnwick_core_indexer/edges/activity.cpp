/*
 * Turns parsed activity lines into edge rows and hands each to a RowSink as soon as it is built.
 * For each line, activity_rows first settles the anchor, title and timestamp that the line's rows
 * share, then adds attendance pairs, counterparty rows and stated relations, in that order. Rows
 * built here all take their shape from activity_row. An element without usable ids is skipped,
 * while a failed text or number conversion, or an error from the sink, ends the whole call. Rows
 * added before such an error are not taken back here.
 */
#include "tarnwick_core_indexer/edges/activity.h"

#include <algorithm>
#include <unordered_set>

#include "tarnwick_core_indexer/edges/record_access.h"

namespace tarnwick_core_indexer::edges::activity {
namespace {

using K = EdgeError::Kind;

// The non-empty text of a string member, or nothing.
const std::string* non_empty_string(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  // The type test has to come before get_ref, which demands a string. The pointer returned below
  // refers into `object`, so it must not outlive it.
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return nullptr;
  return &value->get_ref<const std::string&>();
}

// Both party ids present, non-empty and different.
std::optional<std::pair<std::string, std::string>> parties(const Json& element, std::string_view from,
                                                           std::string_view to) {
  if (!element.is_object()) return std::nullopt;
  const std::string* a = non_empty_string(element, from);
  const std::string* b = non_empty_string(element, to);
  // Ids are compared exactly, so an element naming one id on both sides gives no edge from an
  // entity to itself.
  if (a == nullptr || b == nullptr || *a == *b) return std::nullopt;
  return std::pair{*a, *b};
}

// Falls through title, description, then a humanized activity or id, and stops at the first that
// yields text. A conversion error at any step is returned instead of trying the next source.
[[nodiscard]] std::expected<std::string, EdgeError> activity_title(const Json& line) {
  auto title = python_text_or_empty(member(line, "title"), "title");
  if (!title) return title;
  if (title->empty()) {
    title = python_text_or_empty(member(line, "description"), "description");
    if (!title) return title;
  }
  if (title->empty()) {
    const Json* activity = member(line, "activity");
    // A truthy `activity` settles the choice: if its text comes out empty, the result is "untitled
    // activity" and `id` is not tried. Errors are reported under "activity" even when the value
    // came from `id`.
    const Json* named = is_truthy(activity) ? activity : member(line, "id");
    auto text = python_text_or_empty(named, "activity");
    if (!text) return text;
    title = text->empty() ? std::string("untitled activity") : humanize_label(*text);
  }
  // Stripped once more, as the title is read back as text.
  const Json again(*title);
  return python_text_or_empty(&again, "title");
}

// The day, facet and path come from the file's context, so callers supply just what differs
// between rows. The string_view arguments are copied into the row and need to live only for the
// call.
EdgeRow activity_row(const EdgeFileContext& context, std::string src, std::string dst, std::string_view kind,
                     std::string_view source, std::string_view anchor, std::int64_t ts, EdgeValue src_name,
                     EdgeValue dst_name, std::string label) {
  return EdgeRow{
      .src = std::move(src),
      .dst = std::move(dst),
      .kind = std::string(kind),
      .src_name = std::move(src_name),
      .dst_name = std::move(dst_name),
      .day = context.day,
      .facet = context.facet,
      .source = std::string(source),
      .path = context.rel,
      .anchor = std::string(anchor),
      .label = EdgeValue::text(std::move(label)),
      .ts = EdgeValue::integer(ts),
      .weight = 1,
  };
}

[[nodiscard]] std::expected<void, EdgeError> relation_rows(const Json* relations, const EdgeFileContext& context,
                                                           std::string_view anchor, std::int64_t ts, RowSink& rows) {
  if (relations == nullptr || !relations->is_array()) return {};
  for (const Json& element : *relations) {
    const auto ends = parties(element, "from_entity_id", "to_entity_id");
    if (!ends) continue;
    // The kind is checked after the ids: an element lacking a usable pair is skipped whatever its
    // kind, but one with both ids and a missing or non-string kind fails the call.
    const Json* kind = member(element, "kind");
    if (kind == nullptr) return std::unexpected(EdgeError::of(K::KindNotString, "activity relation", "missing"));
    if (!kind->is_string()) {
      return std::unexpected(EdgeError::of(K::KindNotString, "activity relation", json_type_name(*kind)));
    }
    auto from = python_text_or_empty(member(element, "from"), "from");
    if (!from) return std::unexpected(from.error());
    auto to = python_text_or_empty(member(element, "to"), "to");
    if (!to) return std::unexpected(to.error());
    auto note = python_text_or_empty(member(element, "note"), "note");
    if (!note) return std::unexpected(note.error());
    auto quote = python_text_or_empty(member(element, "quote"), "quote");
    if (!quote) return std::unexpected(quote.error());
    std::string label = *note;
    // A note `met twice` with the quote `see you` gives `met twice — "see you"`; a quote alone
    // gives `"see you"` with no dash, and with neither the label is empty text.
    if (!quote->empty()) {
      if (!label.empty()) label += " \u2014 ";
      label += "\"" + *quote + "\"";
    }
    // The temporary string from `kind` lives until this full expression ends, long enough for
    // activity_row to copy it.
    auto added = rows.add(activity_row(context, ends->first, ends->second, kind->get<std::string>(), "relation", anchor,
                                       ts, EdgeValue::text(std::move(*from)), EdgeValue::text(std::move(*to)),
                                       std::move(label)));
    if (!added) return added;
  }
  return {};
}

}  // namespace

// The owner becomes the source and the counterparty the destination, with the action text as
// label. Both name fields are left null, unlike in relation rows, which carry the stated names.
std::expected<void, EdgeError> counterparty_rows(const Json* items, const EdgeFileContext& context,
                                                 std::string_view kind, std::string_view source,
                                                 std::string_view anchor, std::int64_t ts,
                                                 RowSink& rows) {
  if (items == nullptr || !items->is_array()) return {};
  for (const Json& element : *items) {
    const auto ends = parties(element, "owner_entity_id", "counterparty_entity_id");
    if (!ends) continue;
    auto action = python_text_or_empty(member(element, "action"), "action");
    if (!action) return std::unexpected(action.error());
    auto added = rows.add(activity_row(context, ends->first, ends->second, kind, source, anchor, ts, EdgeValue::null(),
                                       EdgeValue::null(), std::move(*action)));
    if (!added) return added;
  }
  return {};
}

std::expected<void, EdgeError> activity_rows(std::span<const Json> lines, EdgeFileContext& context, RowSink& rows) {
  for (const Json& line : lines) {
    // Anchor, title and timestamp are converted before the line adds anything, so a line that
    // fails on one of them leaves no rows of its own.
    auto anchor = python_text_or_empty(member(line, "id"), "id");
    if (!anchor) return std::unexpected(anchor.error());
    auto title = activity_title(line);
    if (!title) return std::unexpected(title.error());
    auto ts = python_int_or_zero(member(line, "created_at"), "created_at");
    if (!ts) return std::unexpected(ts.error());

    if (const Json* participation = member(line, "participation"); participation != nullptr && participation->is_array()) {
      // The vector keeps first-seen order and the set only tests membership: ids a, b, a become a,
      // b. This way for_each_pair gets distinct ids, and the rows' order does not depend on
      // hashing.
      std::vector<std::string> attendees;
      std::unordered_set<std::string> seen;  // a list of thousands stays linear
      for (const Json& element : *participation) {
        if (!element.is_object()) continue;
        const std::string* id = non_empty_string(element, "entity_id");
        const Json* role = member(element, "role");
        if (id == nullptr || role == nullptr || !role->is_string() || role->get_ref<const std::string&>() != "attendee") {
          continue;
        }
        if (seen.insert(*id).second) attendees.push_back(*id);
      }
      // The title is copied for each pair, not moved, because the callback may run many times and
      // the title belongs to the whole line.
      auto paired = for_each_pair(attendees, rows, [&](const std::string& a, const std::string& b) {
        return activity_row(context, a, b, "attended-with", "participation", *anchor, *ts, EdgeValue::null(),
                            EdgeValue::null(), *title);
      }, context);
      if (!paired) return std::unexpected(paired.error());
    }
    // Closures share the kind "committed-to" with commitments, so only the source tells their rows
    // apart. The table's order is the order in which the rows are added.
    const struct {
      const char* member;
      const char* kind;
      const char* source;
    } kCounterparties[] = {
        {"commitments", "committed-to", "commitment"},
        {"closures", "committed-to", "closure"},
        {"decisions", "decided-with", "decision"},
    };
    for (const auto& c : kCounterparties) {
      if (auto done = counterparty_rows(member(line, c.member), context, c.kind, c.source, *anchor, *ts, rows); !done) {
        return std::unexpected(done.error());
      }
    }
    if (auto done = relation_rows(member(line, "relations"), context, *anchor, *ts, rows); !done) {
      return std::unexpected(done.error());
    }
  }
  return {};
}

}  // namespace tarnwick_core_indexer::edges::activity
