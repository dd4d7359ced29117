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

#include <algorithm>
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

// The words as read, against the table they were read by: each value option under its long
// name and each flag under its name, in written order. A handler reads them through `Args`.
struct ParsedArgs {
  std::vector<std::string> positionals;
  std::vector<std::pair<std::string, std::string>> options;  // (long name, value), in typed order
  std::vector<std::pair<std::string, bool>> flags;           // (flag name, on), in typed order
  const CommandOptions* table = nullptr;                     // the table the words were parsed against

  bool operator==(const ParsedArgs&) const = default;

  // The last value given for the option named `long_name`: where it is held, and a copy.
  const std::string* last_given(std::string_view long_name) const;
  std::optional<std::string> last_value(std::string_view long_name) const;
  // The state of the last spelling given for the flag named `name`.
  std::optional<bool> last_state(std::string_view name) const;
};

// Whether the kit has made sure a word is given before the handler reads it: a required word of a
// record whose missing words the kit reports. A word the reader or the handler checks itself
// (the classic reader, MissingWords::Handler) is read as an optional one.
enum class Need { Required, Optional };

// A parameter of one record, by its place in the record's list of its kind. The generated
// command header holds one per parameter (`parameters::{handler}::{name}`), typed by its record
// (`parameters::{handler}`, whose `table` holds the parameters) and, for a positional or a value
// option, by whether it is certainly given. A key reads only words parsed against its own record
// (`Args<Record>`), and a required one reads the word itself, so neither a key of another record
// nor a word that may be missing read as given compiles.
template <class Record, Need need>
struct ValueKey {
  std::size_t index;
  // Its long spelling ("--facet"), for texts that name it.
  std::string_view long_name() const { return Record::table.values[index].long_name; }
};
template <class Record>
struct FlagKey {
  std::size_t index;
  // Its spelling that switches it on ("--json"), for texts that name it.
  std::string_view name() const { return Record::table.flags[index].name; }
};
template <class Record, Need need>
struct PositionalKey {
  std::size_t index;
};

namespace detail {
// Parsed words of a table other than the record's: a broken invariant of the dispatcher (or of
// a test), not a user's error.
void check_table(const ParsedArgs& args, const CommandOptions& record_table);
std::vector<std::string> all_values(const ParsedArgs& args, std::string_view long_name);
std::vector<bool> all_states(const ParsedArgs& args, std::string_view name);
// A required word the kit's check let pass unseen: a broken invariant.
[[noreturn]] void required_word_missing();
}  // namespace detail

// A handler's words, parsed against its record `Record` (a `parameters::{handler}` struct).
template <class Record>
class Args {
 public:
  explicit Args(ParsedArgs parsed) : parsed_(std::move(parsed)) { detail::check_table(parsed_, Record::table); }

  // A required value option: given, since the kit has checked.
  const std::string& value(ValueKey<Record, Need::Required> key) const {
    const std::string* given = parsed_.last_given(key.long_name());
    if (given == nullptr) detail::required_word_missing();
    return *given;
  }
  // The last value given for the option.
  std::optional<std::string> value(ValueKey<Record, Need::Optional> key) const {
    return parsed_.last_value(key.long_name());
  }
  // Every value given for it, in order (repeatable options).
  template <Need need>
  std::vector<std::string> values(ValueKey<Record, need> key) const {
    return detail::all_values(parsed_, key.long_name());
  }
  // The last value given, else the default the table gives it.
  std::optional<std::string> value_or_default(ValueKey<Record, Need::Optional> key) const {
    if (auto given = value(key)) return given;
    if (const auto fallback = Record::table.values[key.index].default_value) return std::string(*fallback);
    return std::nullopt;
  }
  // The state of the last spelling given for the flag, else its default.
  bool flag(FlagKey<Record> key) const { return flag_given(key).value_or(Record::table.flags[key.index].default_on); }
  // The state of the last spelling given for the flag; nothing when none was given.
  std::optional<bool> flag_given(FlagKey<Record> key) const { return parsed_.last_state(key.name()); }
  // The state of every spelling given for the flag, in typed order.
  std::vector<bool> flag_states(FlagKey<Record> key) const { return detail::all_states(parsed_, key.name()); }
  // A required positional: given, since the kit has checked.
  const std::string& word(PositionalKey<Record, Need::Required> key) const {
    if (key.index >= parsed_.positionals.size()) detail::required_word_missing();
    return parsed_.positionals[key.index];
  }
  // The positional given in the key's place, if any.
  const std::string* word(PositionalKey<Record, Need::Optional> key) const {
    return key.index < parsed_.positionals.size() ? &parsed_.positionals[key.index] : nullptr;
  }
  // Every positional from the key's place on (a parameter that takes the remaining words).
  template <Need need>
  std::span<const std::string> words_from(PositionalKey<Record, need> key) const {
    return std::span(parsed_.positionals).subspan(std::min(key.index, parsed_.positionals.size()));
  }

 private:
  ParsedArgs parsed_;
};

// The words parsed against a command's table, by the table's own rules (whether it refuses
// positionals, which spellings take the joined form); the parsed words remember the table for
// its defaults.
[[nodiscard]] std::expected<ParsedArgs, std::string> parse_args(std::span<const std::string> words,
                                                                const CommandOptions& options);

// The parameters of the invocation's record. An invocation built without a record is a broken
// invariant of the dispatcher (or of a test), not a user's error.
const CommandOptions& parameters_of(const CommandInvocation& invocation);

// The invocation's words parsed against its record's parameters; a parse error, and then a
// required word not given (as the record's `MissingWords` says), is already the handler's whole
// outcome.
[[nodiscard]] std::expected<ParsedArgs, CommandOutput> parse_checked(const CommandInvocation& invocation);

// A handler's words, parsed and checked against its record `Record` (`parameters::{handler}`),
// which must be the invocation's.
template <class Record>
[[nodiscard]] std::expected<Args<Record>, CommandOutput> parse(const CommandInvocation& invocation) {
  auto parsed = parse_checked(invocation);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return Args<Record>(std::move(*parsed));
}

}  // namespace tarnwick_core_tarn_client::kit
