/*
 * Turns a command's argument words into a ParsedArgs and answers lookups on it. parse_checked
 * fetches the record's table, runs parse_args over the words, then has missing_word_output look at
 * the result; either failure comes back as a finished CommandOutput. parse_args stores options and
 * flags under their table names, so later lookups compare one name whichever spelling was typed.
 * The result keeps a pointer to the table, which must outlive it, and check_table compares that
 * address, not the contents.
 */
#include "tarnwick_core_tarn_client/kit/args.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/command_table/record.h"
#include "tarnwick_core_tarn_client/kit/missing_words.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::kit {
const FlagSpec* CommandOptions::flag(std::string_view name) const {
  auto it = std::ranges::find(flags, name, &FlagSpec::name);
  return it == flags.end() ? nullptr : &*it;
}

// An empty short spelling is skipped; without that test an empty word would match the first option
// that has none.
const ValueOptionSpec* CommandOptions::value_option_spelled(std::string_view word) const {
  auto it = std::ranges::find_if(values, [word](const ValueOptionSpec& option) {
    return word == option.long_name || (!option.short_name.empty() && word == option.short_name);
  });
  return it == values.end() ? nullptr : &*it;
}

const FlagSpec* CommandOptions::flag_spelled(std::string_view word) const {
  auto it = std::ranges::find_if(flags, [word](const FlagSpec& flag) {
    return word == flag.name || (!flag.short_name.empty() && word == flag.short_name) ||
           (!flag.negated.empty() && word == flag.negated);
  });
  return it == flags.end() ? nullptr : &*it;
}

// Searches from the back, so after "--day 1 --day 2" it finds "2". The pointer leads into
// `options` and lasts only while that vector is left unchanged.
const std::string* ParsedArgs::last_given(std::string_view long_name) const {
  auto it = std::ranges::find_if(options.rbegin(), options.rend(), [&](auto& pair) { return pair.first == long_name; });
  return it == options.rend() ? nullptr : &it->second;
}

std::optional<std::string> ParsedArgs::last_value(std::string_view long_name) const {
  if (const std::string* given = last_given(long_name)) return *given;
  return std::nullopt;
}

// Nothing means the flag was not typed, while false means its negated spelling was; Args::flag
// falls back to the table's default only for the first.
std::optional<bool> ParsedArgs::last_state(std::string_view name) const {
  auto it = std::ranges::find_if(flags.rbegin(), flags.rend(), [&](auto& pair) { return pair.first == name; });
  if (it == flags.rend()) return std::nullopt;
  return it->second;
}

namespace detail {

void check_table(const ParsedArgs& args, const CommandOptions& record_table) {
  if (args.table != &record_table) tarnwick_core_support::fatal("words parsed against another command's table");
}

std::vector<std::string> all_values(const ParsedArgs& args, std::string_view long_name) {
  std::vector<std::string> given;
  for (const auto& [name, value] : args.options) {
    if (name == long_name) given.push_back(value);
  }
  return given;
}

std::vector<bool> all_states(const ParsedArgs& args, std::string_view name) {
  std::vector<bool> states;
  for (const auto& [flag_name, on] : args.flags) {
    if (flag_name == name) states.push_back(on);
  }
  return states;
}

void required_word_missing() { tarnwick_core_support::fatal("a required word passed the kit's check unseen"); }

}  // namespace detail

std::expected<ParsedArgs, std::string> parse_args(std::span<const std::string> words, const CommandOptions& options) {
  const Positionals positionals = options.rules.positionals;
  const JoinedForm joined = options.rules.joined;
  ParsedArgs parsed;
  parsed.table = &options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool may_join = joined == JoinedForm::AnySpelling || word.starts_with("--");
    if (auto eq = word.find('='); may_join && eq != std::string::npos) {
      // Splits at the first "=", so "--day=a=b" gives "a=b" and "--day=" an empty value. When the
      // part before it spells no value option, the whole word goes on to the checks below.
      if (const ValueOptionSpec* option = options.value_option_spelled(std::string_view(word).substr(0, eq))) {
        parsed.options.emplace_back(std::string(option->long_name), word.substr(eq + 1));
        continue;
      }
    }
    if (const ValueOptionSpec* option = options.value_option_spelled(word)) {
      if (i + 1 == words.size()) return std::unexpected(fmt::format("Error: option {} requires an argument.", word));
      // Takes the next word whatever it looks like: "--day --commit" records "--commit" as the
      // value. The increment keeps the loop from reading that word again.
      parsed.options.emplace_back(std::string(option->long_name), words[++i]);
      continue;
    }
    if (const FlagSpec* flag = options.flag_spelled(word)) {
      parsed.flags.emplace_back(std::string(flag->name), word != flag->negated);
      continue;
    }
    // Must follow the option and flag lookups, since known spellings begin with "-" too.
    if (word.starts_with('-')) return std::unexpected(fmt::format("Error: unknown option {}.", word));
    if (positionals == Positionals::Refuse) {
      return std::unexpected(fmt::format("Error: unexpected argument {}.", word));
    }
    parsed.positionals.push_back(word);
  }
  return parsed;
}

const CommandOptions& parameters_of(const CommandInvocation& invocation) {
  const auto& record = record_of(invocation);
  if (record.options == nullptr) tarnwick_core_support::fatal("command record carries no parameters");
  return *record.options;
}

std::expected<ParsedArgs, CommandOutput> parse_checked(const CommandInvocation& invocation) {
  const CommandOptions& options = parameters_of(invocation);
  auto parsed = parse_args(invocation.argv, options);
  if (!parsed) return std::unexpected(error_output(parsed.error()));
  if (auto missing = missing_word_output(*parsed, options)) return std::unexpected(std::move(*missing));
  return std::move(*parsed);
}

}  // namespace tarnwick_core_tarn_client::kit
