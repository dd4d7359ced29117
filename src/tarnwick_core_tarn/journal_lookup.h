// The journal directory and the journal server's port, as `tarn` finds them: the shared
// journal-location rules plus a source checkout found beside the executable.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_journal/location.h"
#include "tarnwick_core_journal/user_home.h"

namespace tarnwick_core_tarn {

using tarnwick_core_journal::ResolvedJournal;

enum class JournalPathError { HomeUnavailable, ConfigDecode };

// "home unavailable", "config decode failed"
std::string_view describe(JournalPathError error);

// HOME when set (even empty), else the user database's home; normalised. Nothing when neither
// gives a usable directory.
using tarnwick_core_journal::home_directory;

// TARNWICK_JOURNAL when set and not empty (nothing else is consulted); else the configured
// journal, a source checkout's `journal` above the executable, or the home's `journal`.
[[nodiscard]] std::expected<ResolvedJournal, JournalPathError> resolve_journal();

// The journal server's port, from health/zudevo.port under the journal; 5015 when the file is
// missing, unreadable or not a decimal 64-bit integer. Not range-checked.
std::int64_t read_zudevo_port(const std::string& journal);

constexpr std::int64_t kDefaultZudevoPort = 5015;

}  // namespace tarnwick_core_tarn
