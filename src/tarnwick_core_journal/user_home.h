// The home directory, as every command of the executable finds it.
#pragma once

#include <optional>
#include <string>

namespace tarnwick_core_journal {

// The home directory the platform's user database records for the current user.
std::optional<std::string> user_database_home();

// HOME when it is set (even empty), else the user database's home; normalised by
// `discover_home`. Nothing when neither gives a usable directory.
std::optional<std::string> home_directory();

}  // namespace tarnwick_core_journal
