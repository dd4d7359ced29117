/*
 * Finds the home directory from HOME or the user database, and passes either through
 * `discover_home` to be normalised.
 */
#include "tarnwick_core_journal/user_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "tarnwick_core_journal/location.h"

namespace tarnwick_core_journal {

std::optional<std::string> user_database_home() {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no limit to report, hence the fixed size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

std::optional<std::string> home_directory() {
  // A HOME starting with "~" gives nothing; the user database is not tried.
  if (const char* home = std::getenv("HOME")) return discover_home(std::string(home), std::nullopt);
  return discover_home(std::nullopt, user_database_home());
}

}  // namespace tarnwick_core_journal
