#include "tarnwick_core_indexer/edges/screen.h"

#include <cmath>
#include <map>
#include <set>
#include <variant>

#include "tarnwick_core_indexer/edges/journal_time.h"
#include "tarnwick_core_indexer/edges/record_access.h"
#include "tarnwick_core_support/ascii.h"

namespace tarnwick_core_indexer::edges::screen {
namespace {

using K = EdgeError::Kind;

// A message timestamp as written: none, an integer (integral floats included, so 5.0 equals
// 5), another number, or a text.
using Timestamp = std::variant<std::monostate, __int128, double, std::string>;

struct MessageKey {
  Timestamp timestamp;
  std::string app;
  std::string thread;
  std::string sender;
  std::string subject;
  std::string text;
  bool operator==(const MessageKey&) const = default;
};

struct EventKey {
  std::string app;
  std::string title;
  std::string start;
  std::string end;
  std::string calendar;
  bool operator==(const EventKey&) const = default;
};

using ConversationKey = std::pair<std::string, std::string>;  // app, thread
using Conversation = std::vector<MessageKey>;                 // first-seen order; sender is in the key

[[nodiscard]] std::expected<Timestamp, EdgeError> message_timestamp(const Json* value) {
  if (value == nullptr || value->is_null()) return Timestamp{};
  if (value->is_boolean()) return Timestamp{static_cast<__int128>(value->get<bool>() ? 1 : 0)};
  if (value->is_number_unsigned()) return Timestamp{static_cast<__int128>(value->get<std::uint64_t>())};
  if (value->is_number_integer()) return Timestamp{static_cast<__int128>(value->get<std::int64_t>())};
  if (value->is_number_float()) {
    const double d = value->get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return Timestamp{d};
    constexpr double kLimit = 170141183460469231731687303715884105728.0;  // 2^127, exact
    if (d >= -kLimit && d < kLimit) return Timestamp{static_cast<__int128>(d)};
    return std::unexpected(EdgeError::of(K::UnsupportedFieldType, "timestamp", "unrepresentable number"));
  }
  if (value->is_string()) return Timestamp{value->get<std::string>()};
  return std::unexpected(EdgeError::of(K::UnsupportedFieldType, "timestamp", value->is_array() ? "array" : "object"));
}

const Json* content_part(const Json& record, std::string_view part) {
  const Json* content = member(record, "content");
  if (content == nullptr || !content->is_object()) return nullptr;
  const Json* found = member(*content, part);
  return found != nullptr && found->is_object() ? found : nullptr;
}

const Json* non_empty_array(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_array() && !value->empty() ? value : nullptr;
}

[[nodiscard]] std::expected<void, EdgeError> collect_messages(const Json& record, std::map<ConversationKey, Conversation>& out) {
  const Json* messaging = content_part(record, "messaging");
  if (messaging == nullptr) return {};
  const Json* view = member(*messaging, "view");
  if (view == nullptr || !view->is_string() || view->get_ref<const std::string&>() != "conversation") return {};
  const std::string app = stripped_member(*messaging, "app");
  const std::string thread = stripped_member(*messaging, "thread");
  const Json* messages = non_empty_array(*messaging, "messages");
  if (messages == nullptr) return {};
  for (const Json& message : *messages) {
    if (!message.is_object()) continue;
    auto timestamp = message_timestamp(member(message, "timestamp"));
    if (!timestamp) return std::unexpected(timestamp.error());
    MessageKey key{std::move(*timestamp), app, thread, stripped_member(message, "sender"),
                   stripped_member(message, "subject"), stripped_member(message, "text")};
    Conversation& conversation = out[{app, thread}];
    if (std::ranges::find(conversation, key) == conversation.end()) conversation.push_back(std::move(key));
  }
  return {};
}

void collect_events(const Json& record, std::vector<std::pair<EventKey, const Json*>>& out) {
  const Json* calendar = content_part(record, "calendar");
  if (calendar == nullptr) return;
  const std::string app = stripped_member(*calendar, "app");
  const Json* events = non_empty_array(*calendar, "events");
  if (events == nullptr) return;
  for (const Json& event : *events) {
    if (!event.is_object()) continue;
    EventKey key{app, stripped_member(event, "title"), stripped_member(event, "start"), stripped_member(event, "end"),
                 stripped_member(event, "calendar")};
    const auto same = std::ranges::find(out, key, &std::pair<EventKey, const Json*>::first);
    if (same != out.end()) {
      same->second = &event;  // the latest sighting's guests count
    } else {
      out.emplace_back(std::move(key), &event);
    }
  }
}

struct SegmentFacts {
  std::string anchor;
  std::int64_t start_ms;
};

EdgeRow screen_row(const EdgeFileContext& context, const SegmentFacts& segment, std::string src, std::string dst,
                   const char* kind, std::string day, const char* source, std::string label, std::int64_t weight) {
  return EdgeRow{
      .src = std::move(src),
      .dst = std::move(dst),
      .kind = kind,
      .src_name = EdgeValue::null(),
      .dst_name = EdgeValue::null(),
      .day = std::move(day),
      .facet = context.facet,
      .source = source,
      .path = context.rel,
      .anchor = segment.anchor,
      .label = EdgeValue::text(std::move(label)),
      .ts = EdgeValue::integer(segment.start_ms),
      .weight = weight,
  };
}

}  // namespace

std::optional<std::string> calendar_start_day(const Json* start) {
  if (start == nullptr || !start->is_string()) return std::nullopt;
  const std::string_view t = python_strip(start->get_ref<const std::string&>());
  std::string candidate;
  const auto digits = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (!tarnwick_core_support::ascii::is_digit(t[i])) return false;
    }
    return true;
  };
  if (t.size() >= 10 && t[4] == '-' && t[7] == '-' && digits(0, 4) && digits(5, 7) && digits(8, 10)) {
    candidate = std::string(t.substr(0, 4)) + std::string(t.substr(5, 2)) + std::string(t.substr(8, 2));
  } else if (t.size() >= 8 && digits(0, 8) && (t.size() == 8 || !tarnwick_core_support::ascii::is_digit(t[8]))) {
    candidate = std::string(t.substr(0, 8));
  } else {
    return std::nullopt;
  }
  if (!valid_edge_day(candidate)) return std::nullopt;
  return candidate;
}

std::expected<std::vector<EdgeRow>, EdgeError> screen_rows(const std::vector<Json>& records,
                                                           const EdgeFileContext& context,
                                                           candidates::EdgeResolver& resolver) {
  const std::vector<std::string> pieces = path_pieces(context.rel);
  if (pieces.size() < 3) return std::unexpected(EdgeError::of(K::InvalidSegmentKey, context.rel));
  auto start = segment_start_ms(context.day, pieces[2], resolver.timezone());
  if (!start) return std::unexpected(start.error());
  const SegmentFacts segment{segment_anchor(pieces), *start};

  std::map<ConversationKey, Conversation> conversations;
  for (const Json& record : records) {
    if (auto done = collect_messages(record, conversations); !done) return std::unexpected(done.error());
  }

  std::vector<EdgeRow> rows;
  for (const auto& [key, messages] : conversations) {
    std::set<std::string> senders;
    for (const MessageKey& message : messages) senders.insert(message.sender);
    std::map<std::string, std::string> ids;  // sender text → entity id
    for (const std::string& sender : senders) {
      auto id = resolver.resolve(context, sender);
      if (!id) return std::unexpected(id.error());
      if (*id) ids.emplace(sender, std::move(**id));
    }
    std::set<std::string> participant_set;
    for (const auto& [sender, id] : ids) participant_set.insert(id);
    const std::vector<std::string> participants(participant_set.begin(), participant_set.end());
    for (std::size_t i = 0; i < participants.size(); ++i) {
      for (std::size_t j = i + 1; j < participants.size(); ++j) {
        std::int64_t weight = 0;
        for (const MessageKey& message : messages) {
          const auto id = ids.find(message.sender);
          if (id != ids.end() && (id->second == participants[i] || id->second == participants[j])) ++weight;
        }
        rows.push_back(screen_row(context, segment, participants[i], participants[j], "messaged-with", context.day,
                                  "messaging", key.second, weight));
      }
    }
  }

  std::vector<std::pair<EventKey, const Json*>> events;
  for (const Json& record : records) collect_events(record, events);
  for (const auto& [key, event] : events) {
    const Json* guests = member(*event, "guests");
    if (guests == nullptr || !guests->is_array()) continue;
    std::set<std::string> id_set;
    for (const Json& guest : *guests) {
      const std::string name = guest.is_string() ? std::string(python_strip(guest.get_ref<const std::string&>())) : "";
      auto id = resolver.resolve(context, name);
      if (!id) return std::unexpected(id.error());
      if (*id) id_set.insert(std::move(**id));
    }
    if (id_set.size() < 2) continue;
    std::string day = calendar_start_day(member(*event, "start")).value_or(context.day);
    if (!valid_edge_day(day)) return std::unexpected(EdgeError::of(K::InvalidDay, day));
    const std::vector<std::string> ids(id_set.begin(), id_set.end());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      for (std::size_t j = i + 1; j < ids.size(); ++j) {
        rows.push_back(screen_row(context, segment, ids[i], ids[j], "scheduled-with", day, "calendar",
                                  stripped_member(*event, "title"), 1));
      }
    }
  }
  return rows;
}

}  // namespace tarnwick_core_indexer::edges::screen
