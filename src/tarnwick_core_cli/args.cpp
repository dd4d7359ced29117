/*
 * Turns the argument list into one CliCommand value without touching anything outside it.
 * evaluate_args picks a parser by the leading words and passes it the rest; each parser walks its
 * words once, using set_once for flags and take_value for options with a value. Any unknown,
 * repeated or incomplete word makes the whole result Usage, so a caller never receives a partly
 * filled command.
 */
#include "tarnwick_core_cli/args.h"

#include <algorithm>
#include <array>

#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_cli {
namespace {

using Args = std::span<const std::string>;

// Sets `flag` once; a second sighting makes the command line invalid.
bool set_once(bool& flag) {
  if (flag) return false;
  flag = true;
  return true;
}

// Takes the value after args[i] into `slot` once; `is_option_word` rejects values that are
// really the next option.
template <typename IsOptionWord>
bool take_value(Args args, std::size_t& i, std::optional<std::string>& slot, IsOptionWord is_option_word) {
  // The slot is tested for presence, not content, so `--journal "" --journal x` is refused as a
  // repeat.
  if (slot || i + 1 >= args.size()) return false;
  const std::string& value = args[i + 1];
  // Without this, `--journal --create` would take "--create" as the path and lose the flag.
  if (is_option_word(value)) return false;
  slot = value;
  // Leaves the caller's index on the value, so the loop's own increment steps past it. For
  // `--journal /j --create`, i goes from 0 to 1 here and the loop continues at 2.
  ++i;
  return true;
}

CliCommand journal_path(Args rest) {
  JournalPath cmd;
  // Only this command's own words are refused as values; `--journal --reset` is accepted here with
  // "--reset" as the path.
  const auto is_option_word = [](const std::string& v) { return v == "--journal" || v == "--create"; };
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& word = rest[i];
    // Starts false so that a word matching no branch ends in Usage, just like a repeated flag.
    bool ok = false;
    if (word == "--create") {
      ok = set_once(cmd.create);
    } else if (word == "--journal") {
      ok = take_value(rest, i, cmd.journal, is_option_word);
    }
    if (!ok) return Usage{};
  }
  return cmd;
}

CliCommand indexer(Args rest) {
  static constexpr std::array<std::string_view, 6> kOptionWords = {
      "--reset", "--rebuild-edges", "--rescan", "--rescan-full", "--journal", "--rescan-file"};
  // A value that is not UTF-8 cannot be an option word, so it is always accepted.
  const auto is_option_word = [](const std::string& v) {
    return tarnwick_core_support::utf8::is_valid(v) &&
           std::find(kOptionWords.begin(), kOptionWords.end(), v) != kOptionWords.end();
  };
  Indexer cmd;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& word = rest[i];
    bool ok = false;
    if (word == "--reset") {
      ok = set_once(cmd.reset);
    } else if (word == "--rebuild-edges") {
      ok = set_once(cmd.rebuild_edges);
    } else if (word == "--rescan") {
      ok = set_once(cmd.rescan);
    } else if (word == "--rescan-full") {
      ok = set_once(cmd.rescan_full);
    } else if (word == "--journal") {
      ok = take_value(rest, i, cmd.journal, is_option_word);
    } else if (word == "--rescan-file") {
      ok = take_value(rest, i, cmd.rescan_file, is_option_word);
    }
    if (!ok) return Usage{};
  }
  // Checked after the loop so the order of the options does not matter. --reset and
  // --rebuild-edges may still accompany --rescan-file.
  if (cmd.rescan_file && (cmd.rescan || cmd.rescan_full)) return Usage{};
  return cmd;
}

CliCommand vorn_service(Args rest) {
  VornService cmd;
  for (const std::string& word : rest) {
    bool ok = false;
    if (word == "--verbose" || word == "-v") {
      // Both spellings share one flag, so `-v --verbose` counts as a repeat and is refused.
      ok = set_once(cmd.verbose);
    } else if (word == "--debug" || word == "-d") {
      ok = set_once(cmd.debug);
    }
    if (!ok) return Usage{};
  }
  return cmd;
}

}  // namespace

CliCommand evaluate_args(Args args) {
  if (args.empty()) return Usage{};
  const std::string& first = args[0];
  if (first == "--version") return args.size() == 1 ? CliCommand{Version{}} : CliCommand{Usage{}};
  if (first == "journal-path") return journal_path(args.subspan(1));
  if (first == "indexer") return indexer(args.subspan(1));
  // The size test must come before args[1] is read; `vorn` alone falls through to Usage.
  if (first == "vorn" && args.size() >= 2 && args[1] == "service") return vorn_service(args.subspan(2));
  return Usage{};
}

std::string version_line(std::string_view version) {
  std::string line = "tarnwick-core ";
  line.append(version);
  line.push_back('\n');
  return line;
}

}  // namespace tarnwick_core_cli
