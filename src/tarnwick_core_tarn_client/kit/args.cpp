#include "tarnwick_core_tarn_client/kit/args.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

// The shared word loop. `value_key` maps a spelling to the name its value is recorded under;
// `flag_event` records a flag spelling and reports whether the word was one.
template <class ValueKey, class FlagEvent, class Positional, class Option>
[[nodiscard]] std::expected<void, std::string> scan(std::span<const std::string> words, Positionals positionals,
                                      JoinedForm joined, ValueKey value_key, FlagEvent flag_event, Option record_option,
                                      Positional record_positional) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool may_join = joined == JoinedForm::AnySpelling || word.starts_with("--");
    if (auto eq = word.find('='); may_join && eq != std::string::npos) {
      if (auto key = value_key(std::string_view(word).substr(0, eq))) {
        record_option(*key, word.substr(eq + 1));
        continue;
      }
    }
    if (auto key = value_key(word)) {
      if (i + 1 == words.size()) return std::unexpected(fmt::format("Error: option {} requires an argument.", word));
      record_option(*key, words[++i]);
      continue;
    }
    if (flag_event(word)) continue;
    if (word.starts_with('-')) return std::unexpected(fmt::format("Error: unknown option {}.", word));
    if (positionals == Positionals::Refuse) {
      return std::unexpected(fmt::format("Error: unexpected argument {}.", word));
    }
    record_positional(word);
  }
  return {};
}

const std::string* at(const std::vector<std::string>& list, std::size_t index) {
  return index < list.size() ? &list[index] : nullptr;
}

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

const std::string* ParsedArgs::positional(std::size_t index) const { return at(positionals, index); }

std::expected<ParsedArgs, std::string> parse_args(std::span<const std::string> words,
                                                  std::span<const ValueOptionSpec> value_options,
                                                  std::span<const FlagSpec> flags, Positionals positionals,
                                                  JoinedForm joined) {
  ParsedArgs parsed;
  auto value_key = [&](std::string_view spelling) -> std::optional<std::string_view> {
    for (const ValueOptionSpec& option : value_options) {
      if (spelling == option.long_name || (!option.short_name.empty() && spelling == option.short_name)) {
        return option.long_name;
      }
    }
    return std::nullopt;
  };
  auto flag_event = [&](std::string_view word) {
    for (const FlagSpec& flag : flags) {
      const bool on = word == flag.name || (!flag.short_name.empty() && word == flag.short_name);
      const bool off = !flag.negated.empty() && word == flag.negated;
      if (on || off) {
        parsed.flags.emplace_back(std::string(flag.name), on);
        return true;
      }
    }
    return false;
  };
  auto result = scan(
      words, positionals, joined, value_key, flag_event,
      [&](std::string_view name, std::string value) { parsed.options.emplace_back(std::string(name), std::move(value)); },
      [&](const std::string& word) { parsed.positionals.push_back(word); });
  if (!result) return std::unexpected(result.error());
  return parsed;
}

std::expected<ParsedArgs, std::string> parse_args(std::span<const std::string> words, const CommandOptions& options,
                                                  Positionals positionals, JoinedForm joined) {
  auto parsed = parse_args(words, options.values, options.flags, positionals, joined);
  if (parsed) parsed->table = &options;
  return parsed;
}

std::expected<ParsedArgs, CommandOutput> parse_command(const CommandInvocation& invocation,
                                                       const CommandOptions& options, Positionals positionals,
                                                       JoinedForm joined) {
  auto parsed = parse_args(invocation.argv, options, positionals, joined);
  if (!parsed) return std::unexpected(error_output(parsed.error()));
  return std::move(*parsed);
}

std::expected<ParsedArgs, CommandOutput> parse_command_args(const CommandInvocation& invocation,
                                                            std::span<const ValueOptionSpec> value_options,
                                                            std::span<const FlagSpec> flags, Positionals positionals) {
  auto parsed = parse_args(invocation.argv, value_options, flags, positionals);
  if (!parsed) return std::unexpected(error_output(parsed.error()));
  return std::move(*parsed);
}

std::optional<std::string> WrittenArgs::option_value(std::initializer_list<std::string_view> names) const {
  auto it = std::ranges::find_if(options.rbegin(), options.rend(),
                                 [&](auto& pair) { return std::ranges::find(names, pair.first) != names.end(); });
  if (it == options.rend()) return std::nullopt;
  return it->second;
}

bool WrittenArgs::has_flag(std::initializer_list<std::string_view> names) const {
  return std::ranges::any_of(flags, [&](const std::string& flag) { return std::ranges::find(names, flag) != names.end(); });
}

const std::string* WrittenArgs::positional(std::size_t index) const { return at(positionals, index); }

std::expected<WrittenArgs, std::string> parse_written_args(std::span<const std::string> words,
                                                           std::span<const std::string_view> value_options,
                                                           std::span<const std::string_view> flags,
                                                           Positionals positionals) {
  WrittenArgs parsed;
  auto value_key = [&](std::string_view spelling) -> std::optional<std::string_view> {
    if (std::ranges::find(value_options, spelling) == value_options.end()) return std::nullopt;
    return spelling;
  };
  auto flag_event = [&](std::string_view word) {
    if (std::ranges::find(flags, word) == flags.end()) return false;
    parsed.flags.emplace_back(word);
    return true;
  };
  auto result = scan(
      words, positionals, JoinedForm::AnySpelling, value_key, flag_event,
      [&](std::string_view name, std::string value) { parsed.options.emplace_back(std::string(name), std::move(value)); },
      [&](const std::string& word) { parsed.positionals.push_back(word); });
  if (!result) return std::unexpected(result.error());
  return parsed;
}

std::expected<WrittenArgs, std::string> parse_written_args(std::span<const std::string> words,
                                                           const CommandOptions& options, Positionals positionals) {
  std::vector<std::string_view> value_spellings;
  for (const ValueOptionSpec& option : options.values) {
    value_spellings.push_back(option.long_name);
    if (!option.short_name.empty()) value_spellings.push_back(option.short_name);
  }
  std::vector<std::string_view> flag_spellings;
  for (const FlagSpec& flag : options.flags) {
    for (std::string_view spelling : {flag.name, flag.short_name, flag.negated}) {
      if (!spelling.empty()) flag_spellings.push_back(spelling);
    }
  }
  return parse_written_args(words, value_spellings, flag_spellings, positionals);
}

}  // namespace tarnwick_core_tarn_client::kit
