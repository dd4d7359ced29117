// The argument parser every command handler shares. A handler parses its words against its
// command's table (`CommandOptions`, generated from the command table into
// "tarnwick_core_tarn_client/generated/commands.h"), so that help and parser read one record.
// Words are taken left to right: a value option in joined ("--day=D") or separate ("--day D")
// form, a flag, an unknown option (any other word beginning with "-"), or a positional. There is
// no "--" terminator, no bundling of short options and no abbreviation; options and positionals
// mix freely. A value option is recorded under its long name whichever spelling was given, a flag
// under its name with whether that spelling switched it on or off (its negated spelling), both in
// written order. A handler reads them by its record's parameter keys; `value_or_default` and
// `flag` answer for one not given with the table's default.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick_core_tarn_client/kit/word_rules.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

struct ValueOptionSpec {
  std::string_view long_name;                       // "--facet"
  std::string_view short_name{};                    // "-f", or empty
  std::optional<std::string_view> default_value{};  // the value when the option is not given, as text
  bool multiple = false;                            // repeatable: every value counts
  bool required = false;                            // the command refuses to run without it
  bool integer = false;                             // the value must read as a whole number
  bool optional_value = false;  // classic reader: takes the next word only when it does not begin with "-"
  // What help shows of it.
  std::string_view name{};                         // "day": the value's name in "<day:text>"
  std::string_view type{};                         // "text", "integer", "float" or "path"
  std::optional<std::string_view> shown_default{};  // "default: …" as help writes it
  bool short_first = false;                        // help lists the short spelling first
  bool hidden = false;                             // accepted, not shown by help
};

struct FlagSpec {
  std::string_view name;        // "--commit": switches the flag on
  std::string_view short_name;  // "-y" for "--yes": on as well; empty when none
  std::string_view negated;     // "--no-commit": switches it off; empty when none
  bool default_on = false;      // the value when the flag is not given
  bool short_first = false;     // help lists the short spelling first
  bool hidden = false;          // accepted, not shown by help
};

// A command's positional parameter: its display name ("span_id"), whether it must be given, and
// whether it takes every remaining positional.
struct PositionalSpec {
  std::string_view name;
  bool required = false;
  bool remaining = false;
  // What help shows of it.
  std::string_view display{};  // the name as help lists it ("journal-source")
  std::string_view type{};     // "text", "integer", …
  bool hidden = false;         // accepted, not shown by help
};

struct CommandOptions;

// A parameter of one record, by its place in the record's list of its kind. The generated
// command header holds one per parameter (`parameters::{handler}::{name}`), so a name the record
// lacks does not compile; looking a key up in words parsed against another record is a broken
// invariant.
struct ValueKey {
  const CommandOptions* table;
  std::size_t index;
  // Its long spelling ("--facet"), for texts that name it.
  std::string_view long_name() const;
};
struct FlagKey {
  const CommandOptions* table;
  std::size_t index;
  // Its spelling that switches it on ("--json"), for texts that name it.
  std::string_view name() const;
};
struct PositionalKey {
  const CommandOptions* table;
  std::size_t index;
};

// One parameter of a command, by its kind and its place in that kind's list.
struct ParameterRef {
  enum class Kind { Value, Flag, Positional };
  Kind kind;
  std::size_t index;
};

// One command's parameters as its record in the command table lists them, in descriptor order.
// The generated command header holds one of these per handler.
struct CommandOptions {
  std::span<const ValueOptionSpec> values{};
  std::span<const FlagSpec> flags{};
  std::span<const PositionalSpec> positionals{};
  // Every parameter in the record's order, for help.
  std::span<const ParameterRef> order{};
  // How the command reads its words where it departs from the common way.
  WordRules rules{};
  // The words its usage line starts with ("call body day"); empty for the top-level commands.
  std::string_view usage_words{};

  // The flag a record's column names by its long spelling ("--apply").
  const FlagSpec* flag(std::string_view name) const;
  // The value option a word spells, by its long or short spelling.
  const ValueOptionSpec* value_option_spelled(std::string_view word) const;
  // The flag a word spells, by its name, short or negated spelling.
  const FlagSpec* flag_spelled(std::string_view word) const;
};

struct ParsedArgs {
  std::vector<std::string> positionals;
  std::vector<std::pair<std::string, std::string>> options;  // (long name, value), in typed order
  std::vector<std::pair<std::string, bool>> flags;           // (flag name, on), in typed order

  // The last value given for the option.
  std::optional<std::string> value(ValueKey key) const;
  // Every value given for it, in order (repeatable options).
  std::vector<std::string> values(ValueKey key) const;
  // The last value given, else the default the table gives it.
  std::optional<std::string> value_or_default(ValueKey key) const;
  // A required value option, which kit::parse has already found given.
  std::string required_value(ValueKey key) const;
  // The state of the last spelling given for the flag, else its default.
  bool flag(FlagKey key) const;
  // The state of the last spelling given for the flag; nothing when none was given.
  std::optional<bool> flag_given(FlagKey key) const;
  // The state of every spelling given for the flag, in typed order.
  std::vector<bool> flag_states(FlagKey key) const;
  // The positional given in the key's place, if any.
  const std::string* word(PositionalKey key) const;
  // A required positional, which kit::parse has already found given.
  const std::string& required_word(PositionalKey key) const;

  // The table the words were parsed against, when they were.
  const CommandOptions* table = nullptr;

  bool operator==(const ParsedArgs&) const = default;
};

// The words parsed against a command's table, by the table's own rules (whether it refuses
// positionals, which spellings take the joined form); the parsed words remember the table for
// its defaults.
[[nodiscard]] std::expected<ParsedArgs, std::string> parse_args(std::span<const std::string> words,
                                                                const CommandOptions& options);

// The parameters of the invocation's record. An invocation built without a record is a broken
// invariant of the dispatcher (or of a test), not a user's error.
const CommandOptions& parameters_of(const CommandInvocation& invocation);

// A handler's words parsed against its record's parameters; a parse error, and then a required
// word not given (as the record's `MissingWords` says), is already the handler's whole outcome.
[[nodiscard]] std::expected<ParsedArgs, CommandOutput> parse(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::kit
