// Local times of the machine's own time zone (not the journal's): ICU's default zone, which
// follows the process's TZ setting. Used for event times and entity-document days.
#pragma once

#include <unicode/uversion.h>

#include <chrono>
#include <cstdint>
#include <optional>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace tarnwick_core_indexer::edges {

using LocalMs = std::chrono::local_time<std::chrono::milliseconds>;

// The machine's zone, detected once per process.
const icu::TimeZone& machine_time_zone();

// The instant of a wall time in `zone`, in epoch milliseconds: the earlier one when the wall
// time happens twice (clocks turned back), nothing when it never happens (clocks turned
// forward over it). Checked by converting the instant back, never normalised.
std::optional<std::int64_t> earliest_local_ms(const icu::TimeZone& zone, LocalMs wall);
std::optional<std::int64_t> earliest_local_ms(LocalMs wall);

// The offset from UTC, in milliseconds, that `zone` applies at the instant `epoch_ms`.
std::int64_t utc_offset_ms_at(const icu::TimeZone& zone, std::int64_t epoch_ms);

}  // namespace tarnwick_core_indexer::edges
