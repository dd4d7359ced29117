#include "tarnwick_core_tarn_client/kit/args.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

// Asking for a table's defaults of words parsed without one is a broken invariant.
const CommandOptions& table_of(const ParsedArgs& args) {
  if (args.table == nullptr) tarnwick_core_support::fatal("parsed words carry no command table");
  return *args.table;
}

}  // namespace

const ValueOptionSpec* CommandOptions::value_option(std::string_view long_name) const {
  auto it = std::ranges::find(values, long_name, &ValueOptionSpec::long_name);
  return it == values.end() ? nullptr : &*it;
}

const FlagSpec* CommandOptions::flag(std::string_view name) const {
  auto it = std::ranges::find(flags, name, &FlagSpec::name);
  return it == flags.end() ? nullptr : &*it;
}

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

std::optional<std::string> ParsedArgs::option_or_default(std::string_view long_name) const {
  if (auto given = option_value(long_name)) return given;
  const ValueOptionSpec* option = table_of(*this).value_option(long_name);
  if (option != nullptr && option->default_value) return std::string(*option->default_value);
  return std::nullopt;
}

bool ParsedArgs::flag_value(std::string_view name) const {
  const FlagSpec* flag = table_of(*this).flag(name);
  return flag != nullptr && flag_value(*flag);
}

std::optional<std::string> ParsedArgs::option_value(std::string_view long_name) const {
  auto it = std::ranges::find_if(options.rbegin(), options.rend(), [&](auto& pair) { return pair.first == long_name; });
  if (it == options.rend()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ParsedArgs::option_values(std::string_view long_name) const {
  std::vector<std::string> values;
  for (const auto& [name, value] : options) {
    if (name == long_name) values.push_back(value);
  }
  return values;
}

bool ParsedArgs::flag_value(const FlagSpec& flag) const {
  auto it = std::ranges::find_if(flags.rbegin(), flags.rend(), [&](auto& pair) { return pair.first == flag.name; });
  return it == flags.rend() ? flag.default_on : it->second;
}

const std::string* ParsedArgs::positional(std::size_t index) const {
  return index < positionals.size() ? &positionals[index] : nullptr;
}

std::expected<ParsedArgs, std::string> parse_args(std::span<const std::string> words, const CommandOptions& options) {
  const Positionals positionals = options.rules.positionals;
  const JoinedForm joined = options.rules.joined;
  ParsedArgs parsed;
  parsed.table = &options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool may_join = joined == JoinedForm::AnySpelling || word.starts_with("--");
    if (auto eq = word.find('='); may_join && eq != std::string::npos) {
      if (const ValueOptionSpec* option = options.value_option_spelled(std::string_view(word).substr(0, eq))) {
        parsed.options.emplace_back(std::string(option->long_name), word.substr(eq + 1));
        continue;
      }
    }
    if (const ValueOptionSpec* option = options.value_option_spelled(word)) {
      if (i + 1 == words.size()) return std::unexpected(fmt::format("Error: option {} requires an argument.", word));
      parsed.options.emplace_back(std::string(option->long_name), words[++i]);
      continue;
    }
    if (const FlagSpec* flag = options.flag_spelled(word)) {
      parsed.flags.emplace_back(std::string(flag->name), word != flag->negated);
      continue;
    }
    if (word.starts_with('-')) return std::unexpected(fmt::format("Error: unknown option {}.", word));
    if (positionals == Positionals::Refuse) {
      return std::unexpected(fmt::format("Error: unexpected argument {}.", word));
    }
    parsed.positionals.push_back(word);
  }
  return parsed;
}

const CommandOptions& parameters_of(const CommandInvocation& invocation) {
  if (invocation.parameters == nullptr) tarnwick_core_support::fatal("command invocation carries no parameters");
  return *invocation.parameters;
}

std::expected<ParsedArgs, CommandOutput> parse(const CommandInvocation& invocation) {
  auto parsed = parse_args(invocation.argv, parameters_of(invocation));
  if (!parsed) return std::unexpected(error_output(parsed.error()));
  return std::move(*parsed);
}

}  // namespace tarnwick_core_tarn_client::kit
