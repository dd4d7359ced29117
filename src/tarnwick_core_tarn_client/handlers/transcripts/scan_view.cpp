/*
 * Builds the scan text from one reply in two passes. The pending segments are first grouped into
 * quarter-hour slots; then each range is printed, and an audio range also names the starts from
 * the slots it overlaps. Times stay text between the passes and become minutes only to be
 * compared. A slot that overlaps two ranges is named on both, and one that overlaps none is not
 * shown.
 */
#include "tarnwick_core_tarn_client/handlers/transcripts/scan_view.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn_client/handlers/transcripts/clock_text.h"
#include "tarnwick_core_tarn_client/handlers/transcripts/conventions.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::transcripts {
namespace {

// The hour and minute pieces of a start: bytes 0–1 and 3–4, each on character boundaries.
std::optional<std::pair<int, int>> slot_pieces(std::string_view start) {
  if (start.size() < 5) return std::nullopt;
  // These are the edges of the two pieces, so substr cannot split a character. Byte 2 may be any
  // one-byte separator.
  for (std::size_t boundary : {0u, 2u, 3u, 5u}) {
    if (!tarnwick_core_support::utf8::is_char_boundary(start, boundary)) return std::nullopt;
  }
  // A piece that is no number counts as 0 and does not drop the segment: "ab:20" gives 0 and 20.
  return std::pair{two_char_number(start.substr(0, 2)).value_or(0), two_char_number(start.substr(3, 2)).value_or(0)};
}

// For a positive b the result lies in 0 to b - 1 even when a is negative: floor_mod(-1, 15) is 14,
// where % alone gives -1.
int floor_mod(int a, int b) { return (a % b + b) % b; }

std::string clock_text(int hour, int minute) { return fmt::format("{:02}:{:02}", hour, minute); }

std::string range_suffix(const std::vector<PendingBucket>& buckets, std::string_view range_start,
                         std::string_view range_end) {
  std::vector<std::string> pending;
  const __int128 from = clock_minutes(range_start);
  const __int128 to = clock_minutes(range_end);
  for (const PendingBucket& bucket : buckets) {
    // Both tests are strict, so a slot that only touches the range's edge is left out: for 09:00 -
    // 09:15 the slot 09:15 - 09:30 fails at 555 < 555. An overlapping slot brings all its starts,
    // even those outside the range itself.
    if (from < clock_minutes(bucket.end) && clock_minutes(bucket.start) < to) {
      pending.insert(pending.end(), bucket.segment_starts.begin(), bucket.segment_starts.end());
    }
  }
  if (pending.empty()) return "";
  // Each slot's starts are sorted already, but the slots come in order of first use, so the joined
  // list needs its own sort.
  std::ranges::sort(pending);
  return fmt::format(" ({} {} pending at {})", pending.size(), pending.size() == 1 ? "segment" : "segments",
                     fmt::join(pending, ", "));
}

}  // namespace

// Segments with the same start are all kept, so the count in the suffix is of segments, not of
// distinct times.
std::vector<PendingBucket> pending_buckets(const JsonValue& segments) {
  std::vector<PendingBucket> buckets;
  if (!segments.is_array()) return buckets;
  for (const JsonValue& segment : segments) {
    const JsonValue* audio = kit::member(kit::member(segment, "data_state"), "audio");
    const JsonValue* start = kit::member(segment, "start");
    if (audio == nullptr || *audio != "pending" || start == nullptr || !start->is_string()) continue;
    const std::string& start_text = start->get_ref<const std::string&>();
    const auto pieces = slot_pieces(start_text);
    if (!pieces) continue;
    const auto [hour, minute] = *pieces;
    // Rounds down to the quarter: minute 37 gives 37 - 7 = 30.
    const int slot = minute - floor_mod(minute, 15);
    const std::string slot_start = clock_text(hour, slot);
    // From :45 the slot ends on the next hour, so 09:50 lies in 09:45 - 10:00 and not in 09:45 -
    // 09:60.
    const std::string slot_end = slot == 45 ? clock_text(floor_mod(hour + 1, 24), 0) : clock_text(hour, slot + 15);
    auto it = std::ranges::find_if(buckets, [&](const PendingBucket& b) { return b.start == slot_start && b.end == slot_end; });
    // Adding to the vector can move its elements, so `it` is taken from insert and not from the
    // earlier search.
    if (it == buckets.end()) it = buckets.insert(buckets.end(), PendingBucket{slot_start, slot_end, {}});
    it->segment_starts.push_back(start_text);
  }
  for (PendingBucket& bucket : buckets) std::ranges::sort(bucket.segment_starts);
  return buckets;
}

std::vector<std::string> scan_lines(const JsonValue& reply) {
  // Built once and reused for each audio range.
  const std::vector<PendingBucket> buckets = pending_buckets(array_member(reply, "segments"));
  std::vector<std::string> lines = {"Transcripts:"};
  const JsonValue& audio = array_member(reply, "audio");
  for (const JsonValue& range : audio) {
    const std::string start = kit::value_text(kit::member(range, "start"));
    const std::string end = kit::value_text(kit::member(range, "end"));
    lines.push_back(fmt::format("  {} - {}{}", start, end, range_suffix(buckets, start, end)));
  }
  if (audio.empty()) lines.emplace_back("  (none)");
  lines.emplace_back("Percepts:");
  const JsonValue& screen = array_member(reply, "screen");
  for (const JsonValue& range : screen) {
    lines.push_back(fmt::format("  {} - {}", kit::value_text(kit::member(range, "start")),
                                kit::value_text(kit::member(range, "end"))));
  }
  if (screen.empty()) lines.emplace_back("  (none)");
  return lines;
}

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
