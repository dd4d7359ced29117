#include "tarnwick_core_tarn_client/kit/missing_words.h"

#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

// A positional's name as the missing-argument texts write it: upper case, without the trailing
// "_" that keeps a name clear of a keyword ("type_" is TYPE).
std::string display_name(const PositionalSpec& positional) {
  std::string_view name = positional.name;
  if (name.ends_with('_')) name.remove_suffix(1);
  return tarnwick_core_support::ascii::to_upper(name);
}

// Whether the i-th positional counts as given.
bool given(const ParsedArgs& args, const CommandOptions& options, std::size_t index) {
  if (index >= args.positionals.size()) return false;
  return !(options.rules.unread_integer_missing && options.positionals[index].type == "integer" &&
           !parse_i64(args.positionals[index]).has_value());
}

// The state of the flag the record's column names ("--apply"), if the record has it: the last
// spelling given, else its default.
std::optional<bool> flag_state(const ParsedArgs& args, const CommandOptions& options, std::string_view name) {
  const FlagSpec* flag = options.flag(name);
  if (flag == nullptr) return std::nullopt;
  return args.last_state(flag->name).value_or(flag->default_on);
}

// "Usage: call body day [OPTIONS] DAY_VALUE": required positionals by name, optional ones in
// brackets, hidden ones left out.
std::string usage_line_of(const CommandOptions& options) {
  std::vector<std::string> names;
  for (const PositionalSpec& positional : options.positionals) {
    if (positional.hidden) continue;
    names.push_back(positional.required ? display_name(positional) : fmt::format("[{}]", display_name(positional)));
  }
  std::vector<std::string_view> views(names.begin(), names.end());
  return usage_line(options.usage_words, views);
}

}  // namespace

std::optional<CommandOutput> missing_word_output(const ParsedArgs& args, const CommandOptions& options) {
  const MissingWords form = options.rules.missing;
  // A record that requires nothing (None) may still hold a pair of flags of which one must be on:
  // only the forms whose reader or handler reports the words itself skip every check here.
  if (form == MissingWords::Classic || form == MissingWords::Handler) return std::nullopt;
  for (std::size_t i = 0; i < options.positionals.size(); ++i) {
    const PositionalSpec& positional = options.positionals[i];
    if (!positional.required || given(args, options, i)) continue;
    const std::string name = display_name(positional);
    switch (form) {
      case MissingWords::Quoted: return missing_argument_quoted(name);
      case MissingWords::UsageBox: return usage_box(usage_line_of(options), options.usage_words, missing_argument_message(name));
      default: return missing_argument_bare(name);
    }
  }
  if (const auto& [first, second] = options.rules.one_flag_of; !first.empty()) {
    const auto a = flag_state(args, options, first);
    const auto b = flag_state(args, options, second);
    if (a && b && *a == *b) {
      return error_output(fmt::format("Error: Exactly one of {} or {} is required.", first, second));
    }
  }
  for (std::size_t i = 0; i < options.values.size(); ++i) {
    const ValueOptionSpec& option = options.values[i];
    if (!option.required || args.last_value(option.long_name).has_value()) continue;
    if (form == MissingWords::UsageBox) {
      return usage_box(usage_line_of(options), options.usage_words, missing_option_message(option.long_name));
    }
    return missing_option_line(option.long_name);
  }
  return std::nullopt;
}

std::optional<std::string> classic_missing_words(const ParsedArgs& args, const CommandOptions& options) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < options.positionals.size(); ++i) {
    if (options.positionals[i].required && i >= args.positionals.size()) {
      names.push_back(options.positionals[i].name);
    }
  }
  for (std::size_t i = 0; i < options.values.size(); ++i) {
    const ValueOptionSpec& option = options.values[i];
    if (option.required && !args.last_value(option.long_name).has_value()) names.push_back(option.long_name);
  }
  if (names.empty()) return std::nullopt;
  return fmt::format("the following arguments are required: {}", fmt::join(names, ", "));
}

}  // namespace tarnwick_core_tarn_client::kit
