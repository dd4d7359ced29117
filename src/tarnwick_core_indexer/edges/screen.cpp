/*
 * Collects conversations and calendar events from screen records and turns the people in them into
 * pair rows. ScreenEdges::start derives the segment's anchor and start time from the path, add
 * folds in one record at a time, and finish resolves names and writes the rows. All of it works on
 * one State, which keeps message digests and sender counts per conversation and one entry per
 * distinct event. Names are resolved in finish, after repeated sightings have been merged, so a
 * message seen in several records counts once.
 */
#include "tarnwick_core_indexer/edges/screen.h"

#include <openssl/evp.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <variant>

#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "tarnwick_core_indexer/edges/journal_time.h"
#include "tarnwick_core_indexer/edges/record_access.h"
#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_indexer::edges::screen {
namespace {

using K = EdgeError::Kind;

// A message timestamp as written: none, an integer (integral floats included, so 5.0 equals
// 5), another number, or a text.
using Timestamp = std::variant<std::monostate, __int128, double, std::string>;

// A message, for de-duplication within its conversation (whose app and thread it shares):
// 128 bits of the SHA-256 of its timestamp, sender, subject and text. Two different messages
// would need a collision of SHA-256 itself to be taken for one, so the digests stand in for
// the messages exactly, in 16 bytes each however long the texts.
using MessageDigest = std::array<unsigned char, 16>;

// Takes the leading bytes as the hash; equality in the set still compares all 16 bytes.
struct DigestHash {
  std::size_t operator()(const MessageDigest& d) const {
    std::size_t h = 0;
    std::memcpy(&h, d.data(), sizeof h);  // the digest's bytes are already uniformly spread
    return h;
  }
};

// What makes two sightings the same event. Guests are left out, so a changed guest list updates
// the event instead of adding a second one.
struct EventKey {
  std::string app;
  std::string title;
  std::string start;
  std::string end;
  std::string calendar;
  bool operator==(const EventKey&) const = default;
};

// Covers the same five fields as the equality above. Equal keys must hash equally, so nothing that
// equality ignores may be mixed in.
struct EventKeyHash {
  std::size_t operator()(const EventKey& k) const {
    std::size_t h = 0;
    for (const std::string* field : {&k.app, &k.title, &k.start, &k.end, &k.calendar}) {
      boost::hash_combine(h, boost::hash_value(*field));
    }
    return h;
  }
};

using ConversationKey = std::pair<std::string, std::string>;  // app, thread

// `seen` guards the counts: a sender's count rises when a digest is first inserted, so the counts
// add up to the size of `seen`.
struct Conversation {
  boost::unordered_flat_set<MessageDigest, DigestHash> seen;
  std::map<std::string, std::int64_t> messages_by_sender;  // distinct messages per sender text
};

struct CalendarEvent {
  EventKey key;
  // An empty optional and an empty list both end in no rows, and either one replaces guests
  // recorded earlier.
  std::optional<std::vector<std::string>> guests;  // stripped texts, of the latest sighting; none when not an array
};

// SHA-256 through one reused context.
class Digester {
 public:
  Digester() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr) tarnwick_core_support::fatal("SHA-256 context could not be allocated");
  }
  ~Digester() { EVP_MD_CTX_free(context_); }
  // The class owns a raw context that its destructor frees, so a copy would free it twice.
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;

  // Starts a new digest and must come before bytes or text. After end, the context needs another
  // begin before it is fed again.
  void begin() { check(EVP_DigestInit_ex(context_, EVP_sha256(), nullptr)); }
  void bytes(const void* data, std::size_t size) { check(EVP_DigestUpdate(context_, data, size)); }
  // A text with its length first, so that no two sequences of fields give the same bytes.
  void text(std::string_view t) {
    // With the lengths, the fields "ab", "c" and "a", "bc" hash differently. The length is written
    // in the machine's own byte order, which is enough because digests are compared within one run
    // and not stored here.
    const std::uint64_t size = t.size();
    bytes(&size, sizeof size);
    bytes(t.data(), t.size());
  }
  MessageDigest end() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> full{};
    unsigned int length = 0;
    // SHA-256 writes 32 bytes, and the buffer has room for the largest digest OpenSSL makes. The
    // copy below keeps the first 16.
    check(EVP_DigestFinal_ex(context_, full.data(), &length));
    MessageDigest out{};
    std::memcpy(out.data(), full.data(), out.size());
    return out;
  }

 private:
  static void check(int result) {
    if (result != 1) tarnwick_core_support::fatal("SHA-256 digest failed");
  }
  EVP_MD_CTX* context_;
};

MessageDigest message_digest(Digester& digester, const Timestamp& timestamp, std::string_view sender,
                             std::string_view subject, std::string_view text) {
  digester.begin();
  // The kind of timestamp goes in first, so the integer 5 and the text "5" give different digests.
  // A missing timestamp adds this byte alone.
  const unsigned char tag = static_cast<unsigned char>(timestamp.index());
  digester.bytes(&tag, 1);
  if (const auto* i = std::get_if<__int128>(&timestamp)) digester.bytes(i, sizeof *i);
  if (const auto* d = std::get_if<double>(&timestamp)) digester.bytes(d, sizeof *d);  // never integral, so never -0.0
  if (const auto* t = std::get_if<std::string>(&timestamp)) digester.text(*t);
  digester.text(sender);
  digester.text(subject);
  digester.text(text);
  return digester.end();
}

// Brings equal timestamps to one form before they are hashed: true, 1 and 1.0 all become the
// integer 1. A 128-bit integer holds the whole signed and unsigned 64-bit ranges, so no integer
// read from JSON is rounded or wrapped.
[[nodiscard]] std::expected<Timestamp, EdgeError> message_timestamp(const Json* value) {
  if (value == nullptr || value->is_null()) return Timestamp{};
  if (value->is_boolean()) return Timestamp{static_cast<__int128>(value->get<bool>() ? 1 : 0)};
  if (value->is_number_unsigned()) return Timestamp{static_cast<__int128>(value->get<std::uint64_t>())};
  if (value->is_number_integer()) return Timestamp{static_cast<__int128>(value->get<std::int64_t>())};
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // Fractions such as 5.5 stay doubles, as do non-finite values, which could not be cast to an
    // integer.
    if (!std::isfinite(d) || std::trunc(d) != d) return Timestamp{d};
    constexpr double kLimit = 170141183460469231731687303715884105728.0;  // 2^127, exact
    // The upper bound is exclusive because 2^127 is one more than the largest __int128. Outside
    // these bounds the cast would be undefined, so an error is returned.
    if (d >= -kLimit && d < kLimit) return Timestamp{static_cast<__int128>(d)};
    return std::unexpected(EdgeError::of(K::UnsupportedFieldType, "timestamp", "unrepresentable number"));
  }
  if (value->is_string()) return Timestamp{value->get<std::string>()};
  return std::unexpected(EdgeError::of(K::UnsupportedFieldType, "timestamp", value->is_array() ? "array" : "object"));
}

// Returns a pointer into `record`, or nullptr when "content" or the part is missing or not an
// object, so callers can skip the record with one test.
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

// Worked out once from the file's path and copied into each row.
struct SegmentFacts {
  std::string anchor;
  std::int64_t start_ms;
};

// The row's time is the segment's start, not the time of a message or event. The day is passed in
// because a calendar row may carry the event's own day instead of the file's.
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

// "2024-05-01T09:00" and "20240501T0900" both give "20240501". What follows the date is not
// examined, except that a ninth digit after eight refuses the text, since a longer number is not
// taken for a date.
std::optional<std::string> calendar_start_day(const Json* start) {
  if (start == nullptr || !start->is_string()) return std::nullopt;
  const std::string_view t = python_strip(start->get_ref<const std::string&>());
  std::string candidate;
  // Reads t[i] without a bounds check, so the length tests must stand before it in the conditions
  // below.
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
  // The shape alone does not make a day, so the eight digits must also pass valid_edge_day.
  if (!valid_edge_day(candidate)) return std::nullopt;
  return candidate;
}

// The context and resolver are held by reference and must outlive the ScreenEdges object. The
// conversations sit in an ordered map, so their rows come out by app and then thread, whatever
// order the records arrived in.
struct ScreenEdges::State {
  EdgeFileContext& context;
  candidates::EdgeResolver& resolver;
  SegmentFacts segment;
  PairBound pair_bound;
  Digester digester;
  std::map<ConversationKey, Conversation> conversations;
  std::vector<CalendarEvent> events;                                           // first-seen order
  // Each index stays valid because events are appended and never removed or reordered.
  boost::unordered_flat_map<EventKey, std::size_t, EventKeyHash> event_index;  // key → position in `events`

  [[nodiscard]] std::expected<void, EdgeError> add_messages(const Json& record);
  void add_events(const Json& record);
  [[nodiscard]] std::expected<void, EdgeError> conversation_rows(RowSink& rows);
  [[nodiscard]] std::expected<void, EdgeError> calendar_rows(RowSink& rows);
};

std::expected<void, EdgeError> ScreenEdges::State::add_messages(const Json& record) {
  const Json* messaging = content_part(record, "messaging");
  if (messaging == nullptr) return {};
  const Json* view = member(*messaging, "view");
  if (view == nullptr || !view->is_string() || view->get_ref<const std::string&>() != "conversation") return {};
  const Json* messages = non_empty_array(*messaging, "messages");
  if (messages == nullptr) return {};
  // Looked up at the first object message whose timestamp can be used, so a list without one adds
  // no empty conversation. The pointer can be kept through the loop because std::map does not move
  // its elements.
  Conversation* conversation = nullptr;
  for (const Json& message : *messages) {
    if (!message.is_object()) continue;
    auto timestamp = message_timestamp(member(message, "timestamp"));
    // One unusable timestamp fails the whole call, and messages counted before it stay counted.
    if (!timestamp) return std::unexpected(timestamp.error());
    if (conversation == nullptr) {
      conversation = &conversations[{stripped_member(*messaging, "app"), stripped_member(*messaging, "thread")}];
    }
    std::string sender = stripped_member(message, "sender");
    // The digest must be taken before `sender` is moved into the count map below.
    const MessageDigest digest = message_digest(digester, *timestamp, sender, stripped_member(message, "subject"),
                                                stripped_member(message, "text"));
    // insert reports true for a new digest alone. If one message shows up in three records of the
    // same conversation, its sender gains 1, not 3.
    if (conversation->seen.insert(digest).second) conversation->messages_by_sender[std::move(sender)] += 1;
  }
  return {};
}

void ScreenEdges::State::add_events(const Json& record) {
  const Json* calendar = content_part(record, "calendar");
  if (calendar == nullptr) return;
  const Json* listed = non_empty_array(*calendar, "events");
  if (listed == nullptr) return;
  const std::string app = stripped_member(*calendar, "app");
  for (const Json& event : *listed) {
    if (!event.is_object()) continue;
    EventKey key{app, stripped_member(event, "title"), stripped_member(event, "start"), stripped_member(event, "end"),
                 stripped_member(event, "calendar")};
    std::optional<std::vector<std::string>> guests;
    if (const Json* found = member(event, "guests"); found != nullptr && found->is_array()) {
      guests.emplace();
      for (const Json& guest : *found) {
        // A guest that is not a string becomes empty text, so it still reaches the resolver later.
        guests->push_back(guest.is_string() ? std::string(python_strip(guest.get_ref<const std::string&>())) : "");
      }
    }
    // events.size() is the position the event takes if it is new, so the push_back must follow
    // before anything else is appended. try_emplace copies the key, which leaves this one free to
    // be moved into the event.
    const auto [at, fresh] = event_index.try_emplace(key, events.size());
    if (fresh) {
      events.push_back({std::move(key), std::move(guests)});
    } else {
      // This also applies when the later sighting has no guest array: the earlier guests are
      // dropped and the event gives no rows.
      events[at->second].guests = std::move(guests);  // the latest sighting's guests count
    }
  }
}

std::expected<void, EdgeError> ScreenEdges::State::conversation_rows(RowSink& rows) {
  for (const auto& [key, conversation] : conversations) {
    // Each distinct sender text is resolved once, in ascending order; a participant's weight is
    // the number of distinct messages its sender texts sent.
    std::map<std::string, std::int64_t> sent_by_id;
    for (const auto& [sender, count] : conversation.messages_by_sender) {
      auto id = resolver.resolve(context, sender);
      if (!id) return std::unexpected(id.error());
      // A sender without an id is skipped. Texts that resolve to the same id are added up, so one
      // person under two spellings with 3 and 2 messages has 5.
      if (*id) sent_by_id[std::move(**id)] += count;
    }
    using Sent = std::pair<const std::string, std::int64_t>;
    // The map is sorted by id, so src is always the smaller id and a pair has one direction. The
    // weight is the sum of both sides: 5 and 4 messages give 9. Fewer than two ids give no rows.
    auto paired = for_each_pair(sent_by_id, rows, [&](const Sent& a, const Sent& b) {
      return screen_row(context, segment, a.first, b.first, "messaged-with", context.day, "messaging", key.second,
                        a.second + b.second);
    }, context, pair_bound);
    if (!paired) return paired;
  }
  return {};
}

std::expected<void, EdgeError> ScreenEdges::State::calendar_rows(RowSink& rows) {
  for (const CalendarEvent& event : events) {
    if (!event.guests) continue;
    // The set merges guests that resolve to one id, so nobody is paired with themselves.
    std::set<std::string> id_set;
    for (const std::string& guest : *event.guests) {
      auto id = resolver.resolve(context, guest);
      if (!id) return std::unexpected(id.error());
      if (*id) id_set.insert(std::move(**id));
    }
    // Leaving here, before the day is checked, keeps an event with no pairs from failing on a bad
    // day.
    if (id_set.size() < 2) continue;
    // The key's start is the event's "start" stripped, or empty when it is not a string.
    const Json start(event.key.start);
    // Uses the file's day when the event's start names none. A day from calendar_start_day has
    // already been validated, so the check below matters for the fallback.
    std::string day = calendar_start_day(&start).value_or(context.day);
    if (!valid_edge_day(day)) return std::unexpected(EdgeError::of(K::InvalidDay, day));
    auto paired = for_each_pair(id_set, rows, [&](const std::string& a, const std::string& b) {
      return screen_row(context, segment, a, b, "scheduled-with", day, "calendar", event.key.title, 1);
    }, context, pair_bound);
    if (!paired) return paired;
  }
  return {};
}

// The special members are defined here because unique_ptr needs the complete State to destroy it,
// and the header only declares it.
ScreenEdges::ScreenEdges(std::unique_ptr<State> state) : state_(std::move(state)) {}
ScreenEdges::ScreenEdges(ScreenEdges&&) noexcept = default;
ScreenEdges& ScreenEdges::operator=(ScreenEdges&&) noexcept = default;
ScreenEdges::~ScreenEdges() = default;

std::expected<ScreenEdges, EdgeError> ScreenEdges::start(EdgeFileContext& context,
                                                         candidates::EdgeResolver& resolver,
                                                         const PairBound& pair_bound) {
  const std::vector<std::string> pieces = path_pieces(context.rel);
  // Protects pieces[2] below and the at() calls in segment_anchor, which would throw on a shorter
  // path.
  if (pieces.size() < 3) return std::unexpected(EdgeError::of(K::InvalidSegmentKey, context.rel));
  auto start = segment_start_ms(context.day, pieces[2], resolver.timezone());
  if (!start) return std::unexpected(start.error());
  return ScreenEdges(std::unique_ptr<State>(
      new State{context, resolver, SegmentFacts{segment_anchor(pieces), *start}, pair_bound}));
}

// If the messages fail, the record's events are not added.
std::expected<void, EdgeError> ScreenEdges::add(const Json& record) {
  if (auto done = state_->add_messages(record); !done) return done;
  state_->add_events(record);
  return {};
}

// Messaging rows come before calendar rows. A failure stops the work but does not take back rows
// already handed over. The state is not cleared, so a second call would hand over the same rows
// again.
std::expected<void, EdgeError> ScreenEdges::finish(RowSink& rows) {
  if (auto done = state_->conversation_rows(rows); !done) return done;
  return state_->calendar_rows(rows);
}

}  // namespace tarnwick_core_indexer::edges::screen
