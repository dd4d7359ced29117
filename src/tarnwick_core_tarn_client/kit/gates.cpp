/*
 * Turns a missing confirmation into a ready outcome through error_output, exit code 1; an empty
 * optional means go ahead.
 */
#include "tarnwick_core_tarn_client/kit/gates.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::kit {

std::optional<CommandOutput> require_yes(bool yes, std::string_view action) {
  if (yes) return std::nullopt;
  return error_output(fmt::format("Refusing to {} without --yes.", action));
}

}  // namespace tarnwick_core_tarn_client::kit
