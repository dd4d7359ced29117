// How one command reads its words, where it departs from the common way: a column of its
// record in the command table, read by the parsers (kit::parse_args, kit::read_classic_args).
#pragma once

#include <array>
#include <string_view>

namespace tarnwick_core_tarn_client::kit {

// Which parser reads the words: the common one (parse_args), or the classic one of the
// top-level commands (read_classic_args: help words, "--", usage errors).
enum class WordReader { Common, Classic };

// A command that takes no positionals may refuse them ("Error: unexpected argument …").
enum class Positionals { Accept, Refuse };

// Which spellings take the joined form "{spelling}={value}". With `LongOnly` a short spelling
// joined to its value ("-d=20250101") is not split and ends as an unknown option.
enum class JoinedForm { AnySpelling, LongOnly };

// What the classic reader makes of a word no option takes and no positional may hold.
enum class UnknownWords {
  EndReading,  // "unrecognized arguments: {word}"
  FirstKept,   // the first one is kept aside and the reading goes on: the command reports it after its own checks
};

// Whether the classic reader lets a value option take a next word beginning with "-".
enum class DashedValues {
  Taken,
  WholeNumbersOnly,  // only a whole-number option does (a negative number); any other is missing its value
};

// How a required positional or value option that was not given is reported, before the handler
// runs (kit::parse; positionals in their order first, then options in theirs).
enum class MissingWords {
  None,        // the command requires nothing
  Bare,        // "Error: missing argument NAME"; a missing option as OptionLine
  Quoted,      // "Error: missing argument 'NAME'."; a missing option as OptionLine
  OptionLine,  // "Error: option --name is required."
  UsageBox,    // the usage box, exit 2: "Missing argument 'NAME'." or "Missing option '--name'."
  Classic,     // the classic reader keeps "the following arguments are required: …" for the handler
  Handler,     // the handler checks them itself, with texts of its own
};

struct WordRules {
  WordReader reader = WordReader::Common;
  Positionals positionals = Positionals::Accept;
  JoinedForm joined = JoinedForm::AnySpelling;
  UnknownWords unknown_words = UnknownWords::EndReading;
  DashedValues dashed_values = DashedValues::Taken;
  // Whether "--" ends the options of a command that takes positionals (classic reader); where
  // it does not, "--" is an unknown word.
  bool double_dash_ends_options = true;
  MissingWords missing = MissingWords::None;
  // Whether a positional typed integer whose word does not read as a whole number counts as
  // missing (and is reported as such).
  bool unread_integer_missing = false;
  // Two flags of which exactly one must be on, checked after the positionals and before the
  // required options: "Error: Exactly one of {first} or {second} is required."; empty when none.
  std::array<std::string_view, 2> one_flag_of{};
};

}  // namespace tarnwick_core_tarn_client::kit
