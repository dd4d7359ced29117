/*
 * Renders each activity record as a heading followed by lines for the details it holds, so an
 * absent field leaves no line behind. render_activity_records drives render_activity, which draws
 * its values from small helpers that report a missing value as nothing or as an empty list. The
 * time line rests on parse_segment_span, the strict reader of segment keys, which other code can
 * call as well.
 */
#include "tarnwick_core_indexer/content/activities.h"

#include <fmt/core.h>

#include <algorithm>
#include <limits>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"
#include "tarnwick_core_support/ascii.h"

namespace tarnwick_core_indexer::content {
namespace {

// Subtracts '0' without checking, so the caller must already know that both characters are digits
// and that at + 1 lies inside the text. For "47" it returns 4 * 10 + 7 = 47.
unsigned two_digits(std::string_view text, std::size_t at) {
  return static_cast<unsigned>(text[at] - '0') * 10 + static_cast<unsigned>(text[at + 1] - '0');
}

// The activity's own name: `activity`, else its `id`.
std::optional<std::string> activity_name(const JsonValue& record) {
  if (auto activity = field_text(record, "activity")) return activity;
  return field_text(record, "id");
}

// Falls back from title to description to the humanized name and last to a fixed text, so a
// heading is never missing. A description used as the heading is still listed again in its own
// line by render_activity.
std::string activity_title(const JsonValue& record) {
  if (auto title = field_text(record, "title")) return *title;
  if (auto description = field_text(record, "description")) return *description;
  if (auto name = activity_name(record)) return humanize_key(*name);
  return "Untitled activity";
}

// "HH:MM-HH:MM" from the first segment's start to the last segment's end, capped at 23:59.
std::optional<std::string> time_range(const JsonValue& record) {
  const JsonValue* segments = array_member(record, "segments");
  if (segments == nullptr || segments->empty()) return std::nullopt;
  // Only the two ends of the array are read and nothing is sorted, so the range is right only if
  // the segments are stored in time order. With a single segment, both ends are the same key.
  const JsonValue& first = segments->front();
  const JsonValue& last = segments->back();
  if (!first.is_string() || !last.is_string()) return std::nullopt;
  const auto start = parse_segment_span(first.get_ref<const std::string&>());
  const auto end = parse_segment_span(last.get_ref<const std::string&>());
  if (!start || !end) return std::nullopt;
  // The sum is taken in 64 bits because a duration may come close to the 32-bit maximum and would
  // wrap. For a last segment "235000_1200" it is 85800 + 1200 = 87000, which is capped to 86399
  // and shown as 23:59.
  const std::uint64_t end_seconds =
      std::min<std::uint64_t>(std::uint64_t{end->start_seconds} + end->duration_seconds, 86399);
  // Seconds are cut off, not rounded: a start of 093045 is 34245 seconds, 34245 / 3600 = 9 and
  // 1845 / 60 = 30, shown as 09:30.
  return fmt::format("{:02}:{:02}-{:02}:{:02}", start->start_seconds / 3600, start->start_seconds % 3600 / 60,
                     end_seconds / 3600, end_seconds % 3600 / 60);
}

// Names of the participants: each object's `name`, else its `entity_id`.
std::vector<std::string> participant_names(const JsonValue& record) {
  std::vector<std::string> names;
  const JsonValue* participation = array_member(record, "participation");
  if (participation == nullptr) return names;
  for (const JsonValue& participant : *participation) {
    if (!participant.is_object()) continue;
    auto name = field_text(participant, "name");
    if (!name) name = field_text(participant, "entity_id");
    // A participant with neither field is left out, so the list can be shorter than the array.
    if (name) names.push_back(std::move(*name));
  }
  return names;
}

// String topics, trimmed, blanks dropped.
std::vector<std::string> topic_texts(const JsonValue& topics) {
  std::vector<std::string> texts;
  for (const JsonValue& topic : topics) {
    if (!topic.is_string()) continue;
    std::string text = trimmed(topic.get_ref<const std::string&>());
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return texts;
}

std::string render_activity(const JsonValue& record) {
  std::vector<std::string> lines;
  lines.push_back(fmt::format("### {}", activity_title(record)));
  if (auto name = activity_name(record)) lines.push_back(fmt::format("- Activity: {}", *name));
  if (auto facet = field_text(record, "facet")) lines.push_back(fmt::format("- Facet: {}", *facet));
  if (auto day = field_text(record, "day")) lines.push_back(fmt::format("- Day: {}", *day));
  if (auto range = time_range(record)) lines.push_back(fmt::format("- Time: {}", *range));
  // Unlike the text fields around it, the level is not read through field_text; display_text
  // renders whatever JSON value is found.
  if (const JsonValue* level = member(record, "level_avg")) {
    lines.push_back(fmt::format("- Level: {}", display_text(*level)));
  }
  if (auto description = field_text(record, "description")) {
    lines.push_back(fmt::format("- Description: {}", *description));
  }
  if (auto details = field_text(record, "details")) lines.push_back(fmt::format("- Details: {}", *details));
  if (const auto names = participant_names(record); !names.empty()) {
    lines.push_back(fmt::format("- Participation: {}", join_texts(names, ", ")));
  }
  if (const JsonValue* story = object_member(record, "story")) {
    if (const std::string* body = string_member(*story, "body")) {
      // A body that trims to nothing adds neither the text nor the blank line before it, so topics
      // then follow the list directly.
      if (std::string text = trimmed(*body); !text.empty()) {
        lines.emplace_back();
        lines.push_back(std::move(text));
      }
    }
    if (const JsonValue* topics = array_member(*story, "topics")) {
      if (const auto texts = topic_texts(*topics); !texts.empty()) {
        lines.push_back(fmt::format("Topics: {}", join_texts(texts, ", ")));
      }
    }
  }
  // A hidden activity is still rendered in full and only marked as such; a value that is_truthy
  // rejects adds no line.
  if (const JsonValue* hidden = member(record, "hidden"); hidden != nullptr && is_truthy(*hidden)) {
    lines.emplace_back("- Hidden: yes");
  }
  return join_lines(lines);
}

}  // namespace

std::optional<SegmentSpan> parse_segment_span(std::string_view key) {
  // Eight characters are the shortest key: six digits, the underscore and one digit of duration.
  // Testing the size first keeps the fixed-position reads inside the text and rules out an empty
  // duration. "093045_300" gives a start of 34245 and a duration of 300.
  if (key.size() < 8 || key[6] != '_') return std::nullopt;
  if (!tarnwick_core_support::ascii::all_digits(key.substr(0, 6))) return std::nullopt;
  const unsigned hours = two_digits(key, 0);
  const unsigned minutes = two_digits(key, 2);
  const unsigned seconds = two_digits(key, 4);
  if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  std::uint64_t duration = 0;
  for (const char c : key.substr(7)) {
    if (!tarnwick_core_support::ascii::is_digit(c)) return std::nullopt;
    duration = duration * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value is stopped long before it could wrap, however
    // long the key is. 4294967295 passes and 4294967296 is refused; leading zeros do no harm.
    if (duration > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return SegmentSpan{hours * 3600 + minutes * 60 + seconds, static_cast<std::uint32_t>(duration)};
}

// Keeps positions aligned: the text at index i belongs to the record at index i, since no record
// is dropped.
std::vector<std::string> render_activity_records(std::span<const JsonValue> records) {
  std::vector<std::string> texts;
  texts.reserve(records.size());
  for (const JsonValue& record : records) texts.push_back(render_activity(record));
  return texts;
}

}  // namespace tarnwick_core_indexer::content
