/*
 * Turns the process's environment and clock into plain values: a map of text and a date string.
 */
#include "tarnwick_core_tarn/process_context.h"

#include <ctime>
#include <string_view>

#include "tarnwick_core_support/utf8.h"

extern char** environ;

namespace tarnwick_core_tarn {

std::map<std::string, std::string> environment_map() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The first `=` splits the entry, so `A=b=c` gives `A` the value `b=c`.
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // The first definition of a name wins, as getenv sees it.
    env.try_emplace(tarnwick_core_support::utf8::to_lossy(text.substr(0, equals)),
                    tarnwick_core_support::utf8::to_lossy(text.substr(equals + 1)));
  }
  return env;
}

std::string local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16] = {};
  // A date such as 20240229 takes nine bytes with its terminator. strftime returns 0 when the text
  // does not fit, which would give an empty string.
  const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d", &local);
  return std::string(text, length);
}

}  // namespace tarnwick_core_tarn
