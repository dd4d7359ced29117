/*
 * Makes an edge for every two distinct participants of each titled event in a file. The file's day
 * gives a base time in milliseconds, each record's start text is added to it as an offset, and the
 * resolver turns participant names into ids before the pairs go to the sink. A base of 0 means
 * that no time is known, and it carries through to the rows.
 */
#include "tarnwick_core_indexer/edges/event.h"

#include <chrono>
#include <limits>
#include <unordered_set>

#include "tarnwick_core_indexer/edges/machine_time.h"
#include "tarnwick_core_indexer/edges/record_access.h"

namespace tarnwick_core_indexer::edges::event {
namespace {

using K = EdgeError::Kind;

struct Participant {
  std::string id;
  std::string name;
};

}  // namespace

// Gives the first instant found for the day, or 0 when the text is not a date or no hour tried
// gives one.
std::int64_t event_base_ms(std::string_view day) {
  const auto date = parse_day_key_date(day);
  if (!date) return 0;
  using namespace std::chrono;
  const local_days midnight{year_month_day{year{date->year}, month{date->month}, std::chrono::day{date->day}}};
  // Where clocks jump forward at midnight, 00:00 does not exist on that day, so the following
  // hours are tried up to 03:00.
  for (int hour = 0; hour <= 3; ++hour) {
    if (const auto ms = earliest_local_ms(LocalMs{midnight} + hours{hour})) return *ms;
  }
  return 0;
}

// Reads start as up to three colon-separated numbers for hours, minutes and seconds. "09:30" adds
// 9 * 3600 + 30 * 60 = 34,200 seconds, so 34,200,000 ms; "9" alone means nine hours. Text after a
// third colon is ignored.
std::expected<std::int64_t, EdgeError> event_time_ms(std::int64_t base_ms, const Json* start) {
  if (base_ms == 0) return 0;
  if (start == nullptr || !start->is_string() || start->get_ref<const std::string&>().empty()) return base_ms;
  const std::string& text = start->get_ref<const std::string&>();
  std::int64_t parts[3] = {0, 0, 0};
  std::size_t from = 0;
  for (int n = 0; n < 3; ++n) {
    const std::size_t colon = text.find(':', from);
    // Without a further colon the count is npos, which takes the rest of the text.
    const std::string_view piece = std::string_view(text).substr(from, colon == std::string::npos ? colon : colon - from);
    const auto parsed = parse_int_text(piece);
    if (std::holds_alternative<IntegerOutOfRange>(parsed)) {
      return std::unexpected(EdgeError::of(K::EventTimestampOutOfRange));
    }
    // One unreadable piece discards the pieces before it too: "10:xx" gives the base time, not ten
    // o'clock.
    if (std::holds_alternative<NotAnInteger>(parsed)) return base_ms;
    parts[n] = std::get<std::int64_t>(parsed);
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  // Each part may be as large as 64 bits allow, so the products are formed in 128 bits and checked
  // before narrowing.
  const __int128 offset = (static_cast<__int128>(parts[0]) * 3600 + static_cast<__int128>(parts[1]) * 60 + parts[2]) * 1000;
  const __int128 total = static_cast<__int128>(base_ms) + offset;
  if (total < std::numeric_limits<std::int64_t>::min() || total > std::numeric_limits<std::int64_t>::max()) {
    return std::unexpected(EdgeError::of(K::EventTimestampOutOfRange));
  }
  return static_cast<std::int64_t>(total);
}

std::expected<void, EdgeError> event_rows(std::span<const Json> records, EdgeFileContext& context,
                                          candidates::EdgeResolver& resolver, RowSink& rows) {
  // The base time depends only on the file's day, so it is looked up once.
  const std::int64_t base = context.day.empty() ? 0 : event_base_ms(context.day);
  for (const Json& record : records) {
    const Json* title = member(record, "title");
    // Untitled events are dropped before their participants are resolved, so their names do not
    // add to the unresolved count.
    if (!is_truthy(title)) continue;
    auto title_text = python_str(*title, "title");
    if (!title_text) return std::unexpected(title_text.error());
    const std::string label(python_strip(*title_text));
    const Json* listed = member(record, "participants");
    if (listed == nullptr || !listed->is_array()) continue;

    std::vector<Participant> participants;
    std::unordered_set<std::string> seen;  // participants' ids: a list of thousands stays linear
    for (const Json& element : *listed) {
      if (!element.is_string()) continue;
      const std::string& written = element.get_ref<const std::string&>();
      const std::string_view stripped = python_strip(written);
      if (stripped.empty()) continue;
      auto id = resolver.resolve(context, written);
      if (!id) return std::unexpected(id.error());
      if (!*id) continue;
      // The insert copies the id and must come before the move. A repeated entity keeps the name
      // it was first written with.
      if (seen.insert(**id).second) participants.push_back({std::move(**id), std::string(stripped)});
    }

    // Worked out however few participants resolved, so a start time out of range fails the file
    // even when the event would give no pair.
    auto ts = event_time_ms(base, member(record, "start"));
    if (!ts) return std::unexpected(ts.error());
    auto paired = for_each_pair(participants, rows, [&](const Participant& a, const Participant& b) {
      return EdgeRow{
          .src = a.id,
          .dst = b.id,
          .kind = "attended-with",
          .src_name = EdgeValue::text(a.name),
          .dst_name = EdgeValue::text(b.name),
          .day = context.day,
          .facet = context.facet,
          .source = "event-legacy",
          .path = context.rel,
          .anchor = std::string(),
          .label = EdgeValue::text(label),
          .ts = EdgeValue::integer(*ts),
          .weight = 1,
      };
    }, context);
    if (!paired) return std::unexpected(paired.error());
  }
  return {};
}

}  // namespace tarnwick_core_indexer::edges::event
