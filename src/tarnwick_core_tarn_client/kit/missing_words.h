// Required words a command was not given, found by the kit from the command's record (its
// parameters and its `MissingWords` column) before the handler runs: positionals in their order
// first, then the record's pair of flags of which exactly one must be on, then value options in
// their order; the first failing check decides.
#pragma once

#include <optional>
#include <string>

#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

// The outcome that reports the first required word missing from `args`, in the record's form, or
// the record's pair of flags not given as exactly one (whether or not the record requires a word);
// nothing when all is well or the record reports its own (Classic, Handler).
[[nodiscard]] std::optional<CommandOutput> missing_word_output(const ParsedArgs& args, const CommandOptions& options);

// The classic reader's form: "the following arguments are required: {names}", every missing
// positional by its name and option by its long spelling, in the record's order, joined with
// ", "; nothing when none is missing.
[[nodiscard]] std::optional<std::string> classic_missing_words(const ParsedArgs& args, const CommandOptions& options);

}  // namespace tarnwick_core_tarn_client::kit
