/*
 * Converts between instants and wall times with ICU, in the machine's zone or one the caller
 * passes. earliest_local_ms asks ICU for an offset, subtracts it, and uses utc_offset_ms_at to
 * confirm that the instant really shows the wanted wall time.
 */
#include "tarnwick_core_indexer/edges/machine_time.h"
#include "tarnwick_core_support/fatal.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tarnwick_core_indexer::edges {

// The static is initialised once, even with concurrent first calls, so a later change of TZ has no
// effect here.
const icu::TimeZone& machine_time_zone() {
  static const std::unique_ptr<const icu::TimeZone> zone = [] {
    std::unique_ptr<const icu::TimeZone> created(icu::TimeZone::createDefault());
    if (!created) {
      tarnwick_core_support::fatal("ICU must give a default time zone");
    }
    return created;
  }();
  return *zone;
}

std::int64_t utc_offset_ms_at(const icu::TimeZone& zone, std::int64_t epoch_ms) {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t raw = 0;
  std::int32_t dst = 0;
  zone.getOffset(static_cast<UDate>(epoch_ms), false, raw, dst, status);
  // A failure reads as offset 0 and cannot be told from UTC.
  if (U_FAILURE(status)) return 0;
  return std::int64_t{raw} + dst;
}

std::optional<std::int64_t> earliest_local_ms(const icu::TimeZone& zone, LocalMs wall) {
  const std::int64_t wall_ms = wall.time_since_epoch().count();
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t raw = 0;
  std::int32_t dst = 0;
  if (const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone)) {
    // "Former" picks the offset in force before a shift: for a repeated wall time that is
    // the earlier instant; a skipped one then fails the round trip below.
    basic->getOffsetFromLocal(static_cast<UDate>(wall_ms), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst,
                              status);
  } else {
    zone.getOffset(static_cast<UDate>(wall_ms), true, raw, dst, status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  const std::int64_t instant = wall_ms - (std::int64_t{raw} + dst);
  // In Europe/Berlin the skipped 02:30 in spring gives 01:30 UTC with +1 h; the offset there is
  // already +2 h, which reads 03:30, so nothing is returned.
  if (instant + utc_offset_ms_at(zone, instant) != wall_ms) return std::nullopt;
  return instant;
}

std::optional<std::int64_t> earliest_local_ms(LocalMs wall) { return earliest_local_ms(machine_time_zone(), wall); }

}  // namespace tarnwick_core_indexer::edges
