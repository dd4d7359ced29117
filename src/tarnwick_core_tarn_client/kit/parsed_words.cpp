/*
 * Searches args.flags from the back, so a flag given first on and then off reads as off.
 */
#include "tarnwick_core_tarn_client/kit/parsed_words.h"

#include <algorithm>

#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::kit {

std::optional<bool> flag_entry(const ParsedArgs& args, std::string_view name) {
  auto it = std::ranges::find_if(args.flags.rbegin(), args.flags.rend(), [&](auto& entry) { return entry.first == name; });
  if (it == args.flags.rend()) return std::nullopt;
  return it->second;
}

}  // namespace tarnwick_core_tarn_client::kit
