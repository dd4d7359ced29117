// The link commands' own word reader, in the manner of a classic option parser: help on
// stdout, an argument error as the usage and "tarn link …: error: …" on stderr with exit 2.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/seam.h"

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
std::expected<LinkWords, std::string> read_link_words(const std::vector<std::string>& words, const LinkWordRules& rules);

// Empty stdout; the usage, "{command}: error: {message}" on stderr; exit 2.
CommandOutput link_argument_error(std::string_view usage, std::string_view command, std::string_view message);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_link_command_rs
