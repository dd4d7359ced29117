// Event edges: every two participants of a facet event attended it together.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"

namespace tarnwick_core_indexer::edges::event {

// The "attended-with" rows of one event file ("title", "participants", "start" records).
// Event times are read in the machine's time zone. Each record stands alone, so extraction
// hands them over one at a time; the rows go to `rows` as they are made.
[[nodiscard]] std::expected<void, EdgeError> event_rows(std::span<const Json> records, EdgeFileContext& context,
                                                        candidates::EdgeResolver& resolver, RowSink& rows);

// The first of local 00:00, 01:00, 02:00, 03:00 of `day` (%Y%m%d) that exists in the
// machine's zone, in epoch milliseconds; 0 when none does or the day is no date.
std::int64_t event_base_ms(std::string_view day);

// The event time of a "start" value "H[:M[:S]]" after `base_ms` (0 keeps 0).
[[nodiscard]] std::expected<std::int64_t, EdgeError> event_time_ms(std::int64_t base_ms, const Json* start);

}  // namespace tarnwick_core_indexer::edges::event
