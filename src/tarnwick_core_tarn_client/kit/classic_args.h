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
#include <utility>

#include "tarnwick_core_tarn_client/kit/args.h"

namespace tarnwick_core_tarn_client::kit {

struct ClassicArgs {
  ParsedArgs args;  // values under their long name, flags, positionals; parsed against the table
  bool help = false;
  std::optional<std::string> unrecognized;  // with UnknownWords::FirstKept
  // With MissingWords::Classic, "the following arguments are required: …" when a required word
  // was not given; the command reports it where its order of checks puts it.
  std::optional<std::string> missing;
};

// The words read by the table's own rules (its WordRules; an option marked `optional_value`
// takes the next word only when it does not begin with "-", and given alone records nothing).
[[nodiscard]] std::expected<ClassicArgs, std::string> read_classic_args(std::span<const std::string> words,
                                                                        const CommandOptions& options);

// The same read of a handler's words, typed by its record `Record` (`parameters::{handler}`).
template <class Record>
struct ClassicWords {
  Args<Record> args;
  bool help = false;
  std::optional<std::string> unrecognized;
  std::optional<std::string> missing;
};

// A handler's words read against its record `Record`, which must be the invocation's.
template <class Record>
[[nodiscard]] std::expected<ClassicWords<Record>, std::string> read_classic_args(const CommandInvocation& invocation) {
  auto read = read_classic_args(invocation.argv, parameters_of(invocation));
  if (!read) return std::unexpected(std::move(read.error()));
  return ClassicWords<Record>{.args = Args<Record>(std::move(read->args)),
                              .help = read->help,
                              .unrecognized = std::move(read->unrecognized),
                              .missing = std::move(read->missing)};
}

}  // namespace tarnwick_core_tarn_client::kit
