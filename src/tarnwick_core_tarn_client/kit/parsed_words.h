// The two first steps of most handlers, with their failures already as outcomes: parsing the
// words, and taking a required positional whose absence is the bare line form.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

// parse_args of the invocation's words; a parser error is its error_output.
[[nodiscard]] std::expected<ParsedArgs, CommandOutput> parse_words(const CommandInvocation& invocation,
                                                     std::span<const ValueOptionSpec> value_options,
                                                     std::span<const FlagSpec> flags = {});

// The positional at `index`, or "Error: missing argument {name}".
[[nodiscard]] std::expected<std::string, CommandOutput> required_positional(const ParsedArgs& args, std::size_t index,
                                                              std::string_view name);

// The last entry of the flag recorded under `name` (on or off), or nothing when it was not given.
std::optional<bool> flag_entry(const ParsedArgs& args, std::string_view name);

}  // namespace tarnwick_core_tarn_client::kit
