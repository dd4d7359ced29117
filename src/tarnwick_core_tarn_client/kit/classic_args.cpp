/*
 * Reads words left to right into a ClassicArgs, testing each for help, "--", a value option, a
 * joined value, a flag and a positional, in that order. Reader makes one pass in which `take` and
 * `unknown` either record what they are given or hand back a message, and the first message ends
 * the reading. Missing words are looked for only once the loop has ended without one. The result
 * is moved out at the end, so a Reader serves a single read.
 */
#include "tarnwick_core_tarn_client/kit/classic_args.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/kit/missing_words.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

// The value is a view into the word it was cut from, so it must be copied to outlast that word.
struct JoinedValue {
  const ValueOptionSpec* option;
  std::string_view value;
};

// The option whose "{spelling}={value}" form `word` is, with its value.
std::optional<JoinedValue> joined_value(const CommandOptions& options, std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos || equals == 0) return std::nullopt;
  const ValueOptionSpec* option = options.value_option_spelled(word.substr(0, equals));
  if (option == nullptr) return std::nullopt;
  return JoinedValue{option, word.substr(equals + 1)};
}

class Reader {
 public:
  explicit Reader(const CommandOptions& options) : options_(options), rules_(options.rules) {
    read_.args.table = &options;
  }

  [[nodiscard]] std::expected<ClassicArgs, std::string> read(std::span<const std::string> words) {
    const bool takes_positionals = !options_.positionals.empty();
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      const std::string* next = i + 1 < words.size() ? &words[i + 1] : nullptr;
      std::optional<std::string> error;
      if (word == "-h" || word == "--help") {
        // Reading goes on after this, so an error in a later word is returned in place of the help
        // request.
        read_.help = true;
      } else if (word == "--" && takes_positionals && rules_.double_dash_ends_options) {
        read_.args.positionals.insert(read_.args.positionals.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      words.end());
        break;
      } else if (const ValueOptionSpec* option = options_.value_option_spelled(word)) {
        if (option->optional_value) {
          // The index moves only when the next word is taken; a word left alone is read in its own
          // right on the next turn.
          if (next != nullptr && !next->starts_with('-')) error = take(*option, words[++i]);
        } else if (next == nullptr || refuses(*option, *next)) {
          error = fmt::format("argument {}: expected one argument", word);
        } else {
          error = take(*option, words[++i]);
        }
      } else if (const auto joined = joined_value(options_, word)) {
        // The joined form does not pass through `refuses`, so "--note=-x" can give a value that
        // the separate form may turn down.
        error = take(*joined->option, std::string(joined->value));
      } else if (const FlagSpec* flag = options_.flag_spelled(word)) {
        read_.args.flags.emplace_back(std::string(flag->name), word != flag->negated);
      } else if (word.starts_with('-') || !takes_positionals) {
        error = unknown(word);
      } else {
        read_.args.positionals.push_back(word);
      }
      if (error) return std::unexpected(std::move(*error));
    }
    if (rules_.missing == MissingWords::Classic) read_.missing = classic_missing_words(read_.args, options_);
    return std::move(read_);
  }

 private:
  // Under WholeNumbersOnly, "-5" after a whole-number option goes on to `take`, while the same
  // word after any other option is refused.
  bool refuses(const ValueOptionSpec& option, std::string_view next) const {
    return rules_.dashed_values == DashedValues::WholeNumbersOnly && !option.integer && next.starts_with('-');
  }

  std::optional<std::string> take(const ValueOptionSpec& option, std::string value) {
    if (option.integer && !parse_i64(value)) {
      return fmt::format("argument {}: invalid int value: '{}'", option.long_name, value);
    }
    read_.args.options.emplace_back(std::string(option.long_name), std::move(value));
    return std::nullopt;
  }

  std::optional<std::string> unknown(const std::string& word) {
    if (rules_.unknown_words == UnknownWords::EndReading) return "unrecognized arguments: " + word;
    // Only the first unknown word is kept; reading continues, so a bad value further on still ends
    // in an error.
    if (!read_.unrecognized) read_.unrecognized = word;
    return std::nullopt;
  }

  const CommandOptions& options_;
  const WordRules& rules_;
  ClassicArgs read_;
};

}  // namespace

std::expected<ClassicArgs, std::string> read_classic_args(std::span<const std::string> words,
                                                          const CommandOptions& options) {
  return Reader(options).read(words);
}

}  // namespace tarnwick_core_tarn_client::kit
