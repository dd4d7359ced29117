// The word reader of the top-level commands (`tarn import`, `tarn notify`, `tarn link join`,
// `tarn link serve`), in the manner of a classic command-line option parser, over their record of
// the command table. Words are read left to right: "-h" or "--help" anywhere asks for help; "--"
// ends the options of a command that takes positionals (unless its rules say otherwise); a value option takes the next word, or
// its joined form "{spelling}={value}"; a whole-number option's value is checked as it is read;
// a flag is its spelling alone. A missing value, a value that is no whole number, and (as the
// rules say) an unknown word end the reading with the message that follows "error: " in the
// usage error (kit::classic_usage_error).
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/kit/args.h"

namespace tarnwick_core_tarn_client::kit {

struct ClassicRules {
  UnknownWords unknown_words = UnknownWords::EndReading;
  DashedValues dashed_values = DashedValues::Taken;
  // Options whose value is optional: they take the next word only when it does not begin with
  // "-", and given alone they record nothing.
  std::span<const std::string_view> optional_values{};
  // Whether "--" ends the options of a command that takes positionals; where it does not, "--"
  // is an unknown word.
  bool double_dash_ends_options = true;
};

struct ClassicArgs {
  ParsedArgs args;  // values under their long name, flags, positionals; parsed against the table
  bool help = false;
  std::optional<std::string> unrecognized;  // with UnknownWords::FirstKept
};

// The words read by the table's own rules (its WordRules; an option marked `optional_value`
// takes its value only as ClassicRules::optional_values says).
[[nodiscard]] std::expected<ClassicArgs, std::string> read_classic_args(std::span<const std::string> words,
                                                                        const CommandOptions& options);

// The same with the rules given here instead of the table's.
[[nodiscard]] std::expected<ClassicArgs, std::string> read_classic_args(std::span<const std::string> words,
                                                                        const CommandOptions& options,
                                                                        const ClassicRules& rules);

}  // namespace tarnwick_core_tarn_client::kit
