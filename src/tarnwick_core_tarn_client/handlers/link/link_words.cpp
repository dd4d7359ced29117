/*
 * Sorts a link command's words into help, flags, option values and the first word nobody claims,
 * following the rule lists it is given. Options are matched as two words or as "--name=value", and
 * both forms store through the same lambda, so they share the value check.
 */
#include "tarnwick_core_tarn_client/handlers/link/link_words.h"

#include <algorithm>
#include <fmt/format.h>

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_link_command_rs {

namespace {

bool listed(const std::vector<std::string_view>& names, std::string_view word) {
  return std::ranges::find(names, word) != names.end();
}

// The option whose "--name=" form `word` is, if any.
std::optional<std::string_view> equals_form(const LinkWordRules& rules, std::string_view word) {
  for (const auto* names : {&rules.value_options, &rules.any_value_options}) {
    for (const auto name : *names) {
      // The "=" must follow the name directly, so "--labels=x" is not taken for "--label". The
      // size test keeps the index in range.
      if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') return name;
    }
  }
  return std::nullopt;
}

}  // namespace

const std::string* LinkWords::value(std::string_view option) const {
  const auto found = values.find(option);
  return found == values.end() ? nullptr : &found->second;
}

std::expected<LinkWords, std::string> read_link_words(const std::vector<std::string>& words, const LinkWordRules& rules) {
  LinkWords read;
  const auto take = [&](std::string_view option, std::string value) -> std::optional<std::string> {
    if (rules.check_value) {
      // A refused value ends the reading before anything is stored.
      if (auto error = rules.check_value(option, value)) return error;
    }
    // A repeated option keeps its last value.
    read.values.insert_or_assign(std::string(option), std::move(value));
    return std::nullopt;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-h" || word == "--help") {
      // Reading goes on after help, so a later malformed option still returns an error.
      read.help = true;
      continue;
    }
    const bool checked_value = listed(rules.value_options, word);
    if (checked_value || listed(rules.any_value_options, word)) {
      const bool missing = i + 1 == words.size();
      // Only value_options refuse a following word that begins with "-"; any_value_options take
      // it, as with "-5". An empty word is accepted as a value.
      if (missing || (checked_value && !words[i + 1].empty() && words[i + 1].starts_with('-'))) {
        return std::unexpected(fmt::format("argument {}: expected one argument", word));
      }
      if (auto error = take(word, words[++i])) return std::unexpected(std::move(*error));
      continue;
    }
    if (const auto option = equals_form(rules, word)) {
      if (auto error = take(*option, word.substr(option->size() + 1))) return std::unexpected(std::move(*error));
      continue;
    }
    if (listed(rules.flags, word)) {
      read.flags.insert(word);
      continue;
    }
    // Kept rather than returned, which lets the caller report help or other problems first.
    if (!read.unrecognized) read.unrecognized = word;
  }
  return read;
}

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_link_command_rs
