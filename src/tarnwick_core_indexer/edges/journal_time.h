// The journal's time zone and the instants of segment starts in it.
#pragma once

#include <unicode/uversion.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_indexer/edges/edge_error.h"

U_NAMESPACE_BEGIN
class BasicTimeZone;
U_NAMESPACE_END

namespace tarnwick_core_indexer::edges {

// A time zone of the time-zone database, or UTC.
class JournalTimeZone {
 public:
  static JournalTimeZone utc();
  // The zone of a database name (case-sensitive, link names included); nothing for a
  // name the database does not know. The name is only ever looked up, never used as a path.
  static std::optional<JournalTimeZone> named(std::string_view name);

  const std::string& name() const { return name_; }
  const icu::BasicTimeZone& zone() const { return *zone_; }

 private:
  JournalTimeZone(std::string name, std::shared_ptr<const icu::BasicTimeZone> zone);
  std::string name_;
  std::shared_ptr<const icu::BasicTimeZone> zone_;  // immutable; shared by copies
};

// `identity.timezone` of the journal's config/journal.json; UTC whenever that is missing,
// unreadable, blank or unknown. Never fails.
JournalTimeZone load_journal_timezone(const std::filesystem::path& journal);

// The instant of a wall time in `zone`, in epoch milliseconds. A wall time that happens
// twice gives the earlier instant; one skipped by a forward shift is read with the offset
// in force just before the shift.
[[nodiscard]] std::expected<std::int64_t, EdgeError> local_to_utc_ms(const JournalTimeZone& zone,
                                                                     std::chrono::local_time<std::chrono::milliseconds> wall);

// The start of segment `segment_key` of `day` in `zone`, in epoch milliseconds. The key is
// read by the path model's segment rule; it is checked before the day.
[[nodiscard]] std::expected<std::int64_t, EdgeError> segment_start_ms(std::string_view day, std::string_view segment_key,
                                                                      const JournalTimeZone& zone);

}  // namespace tarnwick_core_indexer::edges
