// The home directory the platform's user database records for the current user, for when
// HOME is not set at all.
#pragma once

#include <optional>
#include <string>

namespace tarnwick_core_journal {

std::optional<std::string> user_database_home();

}  // namespace tarnwick_core_journal
