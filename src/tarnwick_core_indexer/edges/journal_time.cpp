/*
 * Finds the journal's time zone and converts wall times in it to epoch milliseconds through ICU.
 * load_journal_timezone reads the configured name and hands it to JournalTimeZone::named, which
 * admits a name only after is_database_zone has vetted it, because ICU accepts more ids than the
 * database has. segment_start_ms builds a wall time from a day and a segment key and leaves the
 * choice of offset to local_to_utc_ms. Lookup problems fall back to UTC, while bad keys, days and
 * instants come back as errors.
 */
#include "tarnwick_core_indexer/edges/journal_time.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "tarnwick_core_indexer/edges/edge_records.h"
#include "tarnwick_core_indexer/edges/json_files.h"
#include "tarnwick_core_indexer/edges/python_values.h"
#include "tarnwick_core_indexer/segment.h"
#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_indexer::edges {
namespace {

using K = EdgeError::Kind;

// Ids that ICU's data carries for compatibility but the IANA database does not know:
// the old three-letter Java ids and the withdrawn SystemV zones. Sorted.
constexpr auto kIcuOnlyIds = std::to_array<std::string_view>({
    "ACT", "AET", "AGT", "ART", "AST", "BET", "BST", "CAT", "CNT", "CST", "CTT",
    "Canada/East-Saskatchewan", "EAT", "ECT", "IET", "IST", "JST", "MIT", "NET", "NST", "PLT", "PNT", "PRT",
    "PST", "SST", "SystemV/AST4", "SystemV/AST4ADT", "SystemV/CST6", "SystemV/CST6CDT", "SystemV/EST5",
    "SystemV/EST5EDT", "SystemV/HST10", "SystemV/MST7", "SystemV/MST7MDT", "SystemV/PST8", "SystemV/PST8PDT",
    "SystemV/YST9", "SystemV/YST9YDT", "US/Pacific-New", "VST",
});
// The binary search below needs byte order, in which capitals precede small letters: "CTT" comes
// before "Canada/East-Saskatchewan" because 'T' sorts before 'a'. An entry added out of place
// fails the build here.
static_assert(std::is_sorted(kIcuOnlyIds.begin(), kIcuOnlyIds.end()));

// The listed ids must be refused first, since ICU would resolve them as system ids and the check
// at the end would let them through.
bool is_database_zone(std::string_view name) {
  if (std::binary_search(kIcuOnlyIds.begin(), kIcuOnlyIds.end(), name)) return false;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString canonical;
  UBool is_system = false;
  icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))),
                                canonical, is_system, status);
  // Custom ids such as "GMT+5" are not system ids; unknown names fail or canonicalise to
  // "Etc/Unknown".
  return U_SUCCESS(status) && is_system && canonical != icu::UnicodeString(u"Etc/Unknown");
}

// ICU answers an unknown name with a substitute zone instead of null, so a result here does not
// prove that the name exists; named checks that beforehand.
std::shared_ptr<const icu::BasicTimeZone> create_zone(std::string_view name) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))));
  auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
  if (basic == nullptr) return nullptr;
  // Ownership leaves the unique_ptr only once the cast has succeeded; on the null return above it
  // still deletes the zone. No statement may come between this release and the shared_ptr that
  // takes over.
  zone.release();
  return std::shared_ptr<const icu::BasicTimeZone>(basic);
}

}  // namespace

// The zone must not be null, because zone() dereferences it unchecked; both factories test it
// before they call this.
JournalTimeZone::JournalTimeZone(std::string name, std::shared_ptr<const icu::BasicTimeZone> zone)
    : name_(std::move(name)), zone_(std::move(zone)) {}

// The last resort of load_journal_timezone, so there is nothing to fall back on and a missing zone
// ends in fatal.
JournalTimeZone JournalTimeZone::utc() {
  auto zone = create_zone("UTC");
  if (!zone) tarnwick_core_support::fatal("ICU must know the UTC zone");
  return JournalTimeZone("UTC", std::move(zone));
}

std::optional<JournalTimeZone> JournalTimeZone::named(std::string_view name) {
  if (!is_database_zone(name)) return std::nullopt;
  auto zone = create_zone(name);
  if (!zone) return std::nullopt;
  return JournalTimeZone(std::string(name), std::move(zone));
}

JournalTimeZone load_journal_timezone(const std::filesystem::path& journal) {
  const auto config = read_json_object_lenient(journal / "config" / "journal.json");
  if (!config) return JournalTimeZone::utc();
  const auto identity = config->find("identity");
  if (identity == config->end() || !identity->is_object()) return JournalTimeZone::utc();
  const auto timezone = identity->find("timezone");
  if (timezone == identity->end() || !timezone->is_string()) return JournalTimeZone::utc();
  // Surrounding whitespace is removed before the lookup, which compares exactly: " Europe/Berlin "
  // is found as "Europe/Berlin".
  const std::string_view name = python_strip(timezone->get_ref<const std::string&>());
  if (name.empty()) return JournalTimeZone::utc();
  auto zone = JournalTimeZone::named(name);
  return zone ? std::move(*zone) : JournalTimeZone::utc();
}

// Offsets are positive east of UTC and so are subtracted. In Europe/Berlin the repeated 02:30 in
// autumn takes +2 h and gives 00:30 UTC, the earlier of the two. The skipped 02:30 in spring takes
// +1 h and gives 01:30 UTC, which clocks there show as 03:30.
std::expected<std::int64_t, EdgeError> local_to_utc_ms(const JournalTimeZone& zone,
                                                       std::chrono::local_time<std::chrono::milliseconds> wall) {
  const std::int64_t wall_ms = wall.time_since_epoch().count();
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t raw = 0;
  std::int32_t dst = 0;
  // "Former" for both cases: a repeated wall time takes the offset before the shift back
  // (the earlier instant); a skipped one takes the offset before the shift forward, the
  // offset of the last wall time before the gap.
  zone.zone().getOffsetFromLocal(static_cast<UDate>(wall_ms), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst,
                                 status);
  if (U_FAILURE(status)) return std::unexpected(EdgeError::of(K::SegmentTimestampOutOfRange));
  std::int64_t instant = 0;
  // raw is widened to 64 bits before dst is added, and the subtraction is checked, so a wall time
  // at the edge of the range becomes an error instead of overflowing.
  if (__builtin_sub_overflow(wall_ms, std::int64_t{raw} + dst, &instant)) {
    return std::unexpected(EdgeError::of(K::SegmentTimestampOutOfRange));
  }
  return instant;
}

std::expected<std::int64_t, EdgeError> segment_start_ms(std::string_view day, std::string_view segment_key,
                                                        const JournalTimeZone& zone) {
  const auto time = segment::segment_parse(segment_key);
  if (!time) return std::unexpected(EdgeError::of(K::InvalidSegmentKey, std::string(segment_key)));
  const auto date = parse_day_key_date(day);
  if (!date) return std::unexpected(EdgeError::of(K::InvalidSegmentDay, std::string(day)));
  using namespace std::chrono;
  const local_days midnight{year_month_day{year{date->year}, month{date->month}, std::chrono::day{date->day}}};
  // This is arithmetic on the clock face, not on elapsed time: 14:30:15 adds 52,215 seconds to
  // local midnight and still reads 14:30:15 on a day when the clocks change. The offset is applied
  // only afterwards, in local_to_utc_ms.
  const local_time<milliseconds> wall =
      midnight + hours{time->hour} + minutes{time->minute} + seconds{time->second};
  return local_to_utc_ms(zone, wall);
}

}  // namespace tarnwick_core_indexer::edges
