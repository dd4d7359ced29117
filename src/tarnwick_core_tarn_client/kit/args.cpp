#include "tarnwick_core_tarn_client/kit/args.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/command_table/record.h"
#include "tarnwick_core_tarn_client/kit/missing_words.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

// Asking for a table's defaults of words parsed without one is a broken invariant.
const CommandOptions& table_of(const ParsedArgs& args) {
  if (args.table == nullptr) tarnwick_core_support::fatal("parsed words carry no command table");
  return *args.table;
}

}  // namespace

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

std::string_view ValueKey::long_name() const { return table->values[index].long_name; }

std::string_view FlagKey::name() const { return table->flags[index].name; }

namespace {

// The table a key belongs to must be the one the words were parsed against.
void check_key(const ParsedArgs& args, const CommandOptions* key_table) {
  if (key_table != &table_of(args)) tarnwick_core_support::fatal("parameter key of another command's table");
}

// The last value recorded under `long_name`.
std::optional<std::string> last_value(const ParsedArgs& args, std::string_view long_name) {
  auto it = std::ranges::find_if(args.options.rbegin(), args.options.rend(),
                                 [&](auto& pair) { return pair.first == long_name; });
  if (it == args.options.rend()) return std::nullopt;
  return it->second;
}

// The last state recorded for the flag named `name`.
std::optional<bool> last_state(const ParsedArgs& args, std::string_view name) {
  auto it = std::ranges::find_if(args.flags.rbegin(), args.flags.rend(), [&](auto& pair) { return pair.first == name; });
  if (it == args.flags.rend()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<std::string> ParsedArgs::value(ValueKey key) const {
  check_key(*this, key.table);
  return last_value(*this, key.long_name());
}

std::vector<std::string> ParsedArgs::values(ValueKey key) const {
  check_key(*this, key.table);
  std::vector<std::string> given;
  for (const auto& [name, value] : options) {
    if (name == key.long_name()) given.push_back(value);
  }
  return given;
}

std::optional<std::string> ParsedArgs::value_or_default(ValueKey key) const {
  if (auto given = value(key)) return given;
  const std::optional<std::string_view> fallback = key.table->values[key.index].default_value;
  if (fallback) return std::string(*fallback);
  return std::nullopt;
}

std::string ParsedArgs::required_value(ValueKey key) const {
  auto given = value(key);
  if (!given) tarnwick_core_support::fatal("a required option passed the kit's check unseen");
  return std::move(*given);
}

bool ParsedArgs::flag(FlagKey key) const {
  return flag_given(key).value_or(key.table->flags[key.index].default_on);
}

std::optional<bool> ParsedArgs::flag_given(FlagKey key) const {
  check_key(*this, key.table);
  return last_state(*this, key.name());
}

std::vector<bool> ParsedArgs::flag_states(FlagKey key) const {
  check_key(*this, key.table);
  const std::string_view name = key.name();
  std::vector<bool> states;
  for (const auto& [flag_name, on] : flags) {
    if (flag_name == name) states.push_back(on);
  }
  return states;
}

const std::string* ParsedArgs::word(PositionalKey key) const {
  check_key(*this, key.table);
  return key.index < positionals.size() ? &positionals[key.index] : nullptr;
}

const std::string& ParsedArgs::required_word(PositionalKey key) const {
  const std::string* given = word(key);
  if (given == nullptr) tarnwick_core_support::fatal("a required positional passed the kit's check unseen");
  return *given;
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
  const auto& record = record_of(invocation);
  if (record.options == nullptr) tarnwick_core_support::fatal("command record carries no parameters");
  return *record.options;
}

std::expected<ParsedArgs, CommandOutput> parse(const CommandInvocation& invocation) {
  const CommandOptions& options = parameters_of(invocation);
  auto parsed = parse_args(invocation.argv, options);
  if (!parsed) return std::unexpected(error_output(parsed.error()));
  if (auto missing = missing_word_output(*parsed, options)) return std::unexpected(std::move(*missing));
  return std::move(*parsed);
}

}  // namespace tarnwick_core_tarn_client::kit
