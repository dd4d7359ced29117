// The link commands' own word reader, in the manner of a classic option parser (its argument
// errors are reported with kit::classic_usage_error).
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>


namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_link_command_rs {

struct LinkWordRules {
  // Take the next word as their value unless it is missing or a non-empty word beginning with "-".
  std::vector<std::string_view> value_options;
  // Take the next word whatever it begins with.
  std::vector<std::string_view> any_value_options;
  std::vector<std::string_view> flags;  // matched exactly
  // Sees each value as it is read; an error text ends the reading.
  std::function<std::optional<std::string>(std::string_view option, const std::string& value)> check_value;
};

struct LinkWords {
  std::map<std::string, std::string, std::less<>> values;  // a value given twice keeps the last
  std::set<std::string, std::less<>> flags;
  bool help = false;
  std::optional<std::string> unrecognized;  // the first word no rule took

  const std::string* value(std::string_view option) const;
};

// The error is the message after "error: ".
[[nodiscard]] std::expected<LinkWords, std::string> read_link_words(const std::vector<std::string>& words, const LinkWordRules& rules);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_link_command_rs
