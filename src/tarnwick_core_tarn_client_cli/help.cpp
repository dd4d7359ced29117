/*
 * Renders the help pages of the command line as plain text. The root page and the list of call
 * groups come from fixed tables, while group and leaf pages are built from the command table, and
 * notify brings its own text. The functions that return an optional decide first whether the words
 * ask for help at all: an empty result means they give no page for these words, and the caller has
 * to carry on. Otherwise the page comes back as the standard output of a CommandOutput.
 */
#include "tarnwick_core_tarn_client_cli/help.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/generated/commands.h"

namespace tarnwick_core_tarn_client_cli::help {
namespace {

using tarnwick_core_tarn_client::CommandOutput;
using tarnwick_core_tarn_client::command_table::CommandRecord;
using tarnwick_core_tarn_client::command_table::Surface;
namespace command_table = tarnwick_core_tarn_client::command_table;
namespace notify_command = tarnwick_core_tarn_client::handlers::notify;

// The root contract: the fixed layout of bare `tarn` help. Kept as tables rather than a JSON
// document parsed per call; the rendering is the same.
constexpr std::string_view kHeader = "tarn - journal access CLI (tarnwick)";
constexpr std::string_view kUsage = "Usage: tarn <command> [args...]";

// Holds views only; the arrays it points to live at namespace scope and so last as long as the
// program.
struct AccessGroup {
  std::string_view heading;
  std::span<const std::string_view> commands;
};
constexpr std::array<std::string_view, 1> kConversation = {"chat"};
constexpr std::array<std::string_view, 2> kYourJournal = {"call", "import"};
constexpr std::array<std::string_view, 3> kSeeAndDiagnose = {"notify", "doctor", "check"};
constexpr std::array<std::string_view, 2> kTools = {"skills", "link"};
constexpr std::array<AccessGroup, 4> kAccessGroups = {{
    {"Conversation", kConversation},
    {"Your journal", kYourJournal},
    {"See & diagnose", kSeeAndDiagnose},
    {"Tools", kTools},
}};

// Shown as it stands; not derived from the command table.
constexpr std::array<std::string_view, 20> kCallGroups = {
    "activities", "awareness", "body",    "chat",     "entities", "facets",  "import",
    "link",       "settings",  "tarn",    "speakers", "support",  "thinking", "transcripts",
    "health",     "journal",   "ledger",  "navigate", "profile",  "identity"};

CommandOutput help_output(std::string text) { return CommandOutput{.stdout_text = std::move(text)}; }

// The sizes are compared first because this form of std::equal would otherwise read past the end
// of a shorter `given`.
bool words_equal(std::span<const std::string_view> own, std::span<const std::string> given) {
  return own.size() == given.size() && std::equal(own.begin(), own.end(), given.begin());
}

// The record must be strictly longer than the prefix. `a b` starts with `a`, but `a` does not
// start with `a`, so a caller may read the word after the prefix without a bounds check.
bool starts_with_words(std::span<const std::string_view> own, std::span<const std::string> prefix) {
  return own.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), own.begin());
}

// Both the surface and the full word list must agree; a prefix is not enough. The pointer leads
// into the command table, and null means no such record.
const CommandRecord* exact_record(Surface surface, std::span<const std::string> words) {
  for (const CommandRecord& record : command_table::records()) {
    if (record.surface == surface && words_equal(record.words, words)) return &record;
  }
  return nullptr;
}

// True only if some record goes on beyond `words`; a record of exactly these words does not make a
// group.
bool group_exists(Surface surface, std::span<const std::string> words) {
  return std::ranges::any_of(command_table::records(), [&](const CommandRecord& record) {
    return record.surface == surface && starts_with_words(record.words, words);
  });
}

std::string join_words(std::span<const std::string> words) { return fmt::format("{}", fmt::join(words, " ")); }

namespace kit = tarnwick_core_tarn_client::kit;

// "{first}, {second}" of the spellings that are not empty, in the order the table lists them.
std::string spelling_list(std::string_view long_name, std::string_view short_name, bool short_first) {
  if (short_name.empty()) return std::string(long_name);
  return short_first ? fmt::format("{}, {}", short_name, long_name) : fmt::format("{}, {}", long_name, short_name);
}

// Without annotations the line is returned unchanged, so no empty brackets appear.
std::string annotated(std::string line, std::span<const std::string> annotations) {
  if (!annotations.empty()) line += fmt::format(" [{}]", fmt::join(annotations, ", "));
  return line;
}

std::string positional_line(const kit::PositionalSpec& positional) {
  std::vector<std::string> annotations;
  if (positional.required) annotations.emplace_back("required");
  return annotated(fmt::format("{} <{}:{}>", positional.display, positional.name, positional.type), annotations);
}

// Annotations keep a fixed order, so an option with all three ends in "[required, default: 5,
// multiple]" if its shown default is 5.
std::string value_option_line(const kit::ValueOptionSpec& option) {
  std::vector<std::string> annotations;
  if (option.required) annotations.emplace_back("required");
  if (option.shown_default) annotations.push_back(fmt::format("default: {}", *option.shown_default));
  if (option.multiple) annotations.emplace_back("multiple");
  return annotated(fmt::format("{} <{}:{}>", spelling_list(option.long_name, option.short_name, option.short_first),
                               option.name, option.type),
                   annotations);
}

// A flag that can be switched off shows its negated spelling and no "flag value".
std::string flag_line(const kit::FlagSpec& flag) {
  std::string label = spelling_list(flag.name, flag.short_name, flag.short_first);
  // The default is listed for each flag, so the brackets are never missing. A flag `--all` that is
  // off gives "--all [default: false, flag value: true]"; `--color` with the negation `--no-color`
  // gives "--color / --no-color [default: true]" when on.
  std::vector<std::string> annotations{fmt::format("default: {}", flag.default_on ? "true" : "false")};
  if (flag.negated.empty()) {
    annotations.emplace_back("flag value: true");
  } else {
    label += fmt::format(" / {}", flag.negated);
  }
  return annotated(std::move(label), annotations);
}

}  // namespace

// The match is exact and case-sensitive. The bare word `help` counts too, so callers also look at
// where the word stands before they treat it as a request for help.
bool is_help_word(std::string_view word) { return word == "-h" || word == "help" || word == "--help"; }

std::string render_root_help(const RootStatus& status) {
  std::string out = fmt::format("{}\n\nJournal: {}\n", kHeader, status.journal.value_or("unavailable"));
  // The line is left out when the count is absent; a count of 0 that is present is still shown.
  if (status.day_count) out += fmt::format("Days: {}\n", *status.day_count);
  out += fmt::format("\n{}\n\n", kUsage);
  for (const AccessGroup& group : kAccessGroups) {
    out += fmt::format("{}\n", group.heading);
    for (std::string_view command : group.commands) out += fmt::format("  {}\n", command);
    out += "\n";
  }
  out += "Apps (tarn call <app>):\n";
  for (std::string_view group : kCallGroups) out += fmt::format("  call {}\n", group);
  out += "\n";
  return out;
}

std::optional<CommandOutput> render_tarn_call_help(std::span<const std::string> words) {
  // No words at all is also a request for the overview of groups, so a bare `tarn call` prints it.
  if (words.empty() || (words.size() == 1 && is_help_word(words[0]))) return help_output(render_call_root_help());
  // The help word has to come last, after at least one command word. A `--` anywhere rules help
  // out, so a `--help` meant as a plain argument after it stays an argument.
  if (words.size() < 2 || !is_help_word(words.back()) || std::ranges::find(words, "--") != words.end()) {
    return std::nullopt;
  }
  // From `a b --help` this leaves `a b`. The rest must name a record or group in full: with an
  // extra argument, as in `a b x --help`, neither lookup below matches unless the table has those
  // words, and no help is given.
  const auto command_words = words.first(words.size() - 1);
  // Tried before the group, so words that are both a command and the start of longer commands get
  // the command's own page.
  if (const CommandRecord* record = exact_record(Surface::Call, command_words)) {
    return help_output(render_leaf_help("tarn call " + join_words(command_words), *record));
  }
  if (group_exists(Surface::Call, command_words)) return help_output(render_group_help(command_words));
  return std::nullopt;
}

// Lists the fixed kCallGroups, as the root page does; a new group in the command table does not
// show up here until it is added to that array.
std::string render_call_root_help() {
  std::string out = "Usage: tarn call <app> <verb> [args...]\n\nCommands:\n";
  for (std::string_view group : kCallGroups) out += fmt::format("  {}\n", group);
  return out;
}

std::string render_group_help(std::span<const std::string> words) {
  return render_surface_group_help(Surface::Call, "tarn call " + join_words(words), words);
}

// Works in two passes: it first gathers the distinct words that can follow `words`, then prints
// one line for each, with help text where the longer word list is itself a record.
std::string render_surface_group_help(Surface surface, std::string_view prefix,
                                      std::span<const std::string> words) {
  std::string out = fmt::format("Usage: {} <command> [args...]\n\nCommands:\n", prefix);
  std::vector<std::string> next_words;
  for (const CommandRecord& record : command_table::records()) {
    if (record.surface != surface || !starts_with_words(record.words, words)) continue;
    // In range because starts_with_words accepts only records longer than `words`.
    const std::string next(record.words[words.size()]);
    // Several records can share their next word: under `a`, the records `a b`, `a c d` and `a c e`
    // give `b` and `c`. The search keeps each once, in the order the table first shows it.
    if (std::ranges::find(next_words, next) == next_words.end()) next_words.push_back(next);
  }
  std::size_t width = 0;
  for (const std::string& word : next_words) width = std::max(width, word.size());
  if (width > 65535) tarnwick_core_support::fatal("Formatting argument out of range");

  std::vector<std::string> leaf_words(words.begin(), words.end());
  // Adds an empty last slot that the loop overwrites with each next word, so the prefix is copied
  // only once.
  leaf_words.emplace_back();
  for (const std::string& word : next_words) {
    leaf_words.back() = word;
    if (const CommandRecord* record = exact_record(surface, leaf_words)) {
      // Pads by bytes to the longest word plus two: at width 8, a word of 4 gets 8 - 4 + 2 = 6
      // spaces. The width is the maximum over these same words, so the unsigned subtraction cannot
      // wrap.
      out += fmt::format("  {}{}{}\n", word, std::string(width - word.size() + 2, ' '), record->help);
    } else {
      // The word only leads to longer commands and has no record of its own, so there is no help
      // text to show.
      out += fmt::format("  {}\n", word);
    }
  }
  return out;
}

std::string render_leaf_help(std::string_view usage, const CommandRecord& record) {
  std::string out = fmt::format("Usage: {} [args...]\n\n{}\n\nAuthority: {}\nOperation: {}\n", usage, record.help,
                                record.authority_file, record.operation_id);
  // A record without its parameter table is treated as fatal, and this has to be checked before
  // the pointer is dereferenced below.
  if (record.options == nullptr) tarnwick_core_support::fatal("every command record has its parameters");
  const kit::CommandOptions& options = *record.options;
  std::vector<std::string> arguments;
  std::vector<std::string> option_lines;
  // `order` gives the sequence across all kinds, and each index counts within the list of its own
  // kind: index 0 of kind Flag is flags[0], not the first parameter. Sorting into two lists keeps
  // that sequence inside each section, even where arguments and options are mixed.
  for (const kit::ParameterRef& parameter : options.order) {
    switch (parameter.kind) {
      case kit::ParameterRef::Kind::Positional:
        // Hidden parameters are left out of the page; if a section has nothing else, its heading
        // goes too.
        if (!options.positionals[parameter.index].hidden) {
          arguments.push_back(positional_line(options.positionals[parameter.index]));
        }
        break;
      case kit::ParameterRef::Kind::Value:
        if (!options.values[parameter.index].hidden) option_lines.push_back(value_option_line(options.values[parameter.index]));
        break;
      case kit::ParameterRef::Kind::Flag:
        if (!options.flags[parameter.index].hidden) option_lines.push_back(flag_line(options.flags[parameter.index]));
        break;
    }
  }
  if (!arguments.empty()) {
    out += "\nArguments:\n";
    for (const std::string& line : arguments) out += fmt::format("  {}\n", line);
  }
  if (!option_lines.empty()) {
    out += "\nOptions:\n";
    for (const std::string& line : option_lines) out += fmt::format("  {}\n", line);
  }
  return out;
}

std::optional<CommandOutput> render_link_help(std::span<const std::string> words) {
  // Accepts no words or a single help word; anything more, such as `serve --help`, is not answered
  // here.
  if (!words.empty() && !(words.size() == 1 && is_help_word(words[0]))) return std::nullopt;
  const std::array<std::string, 1> link = {"link"};
  // If the table has a record for `link` alone, the group page gives way to it, even for an
  // explicit help word.
  if (exact_record(Surface::Link, link) != nullptr) return std::nullopt;
  // The same condition that makes render_surface_group_help list a record, so the page is never
  // printed with an empty command list.
  const bool has_link_commands = std::ranges::any_of(command_table::records(), [](const CommandRecord& record) {
    return record.surface == Surface::Link && record.words.size() >= 2 && record.words[0] == "link";
  });
  if (!has_link_commands) return std::nullopt;
  return help_output(render_surface_group_help(Surface::Link, "tarn link", link));
}

std::optional<CommandOutput> render_top_level_help(std::string_view word, std::span<const std::string> words) {
  // Help is given only when the help word is the sole argument; `chat hello --help` gets no page
  // from here.
  if (words.size() != 1 || !is_help_word(words[0])) return std::nullopt;
  const std::array<std::string, 1> record_words = {std::string(word)};
  if (word == "chat" || word == "import") {
    // The word picks the surface as well, and a table without that record gives no page.
    const CommandRecord* record = exact_record(word == "chat" ? Surface::Chat : Surface::Import, record_words);
    if (record == nullptr) return std::nullopt;
    return help_output(render_leaf_help(fmt::format("tarn {}", word), *record));
  }
  // The record only has to exist; the page itself is the notify command's own fixed text, so
  // changes to the record's help or options do not show here.
  if (word == "notify" && exact_record(Surface::Notify, record_words) != nullptr) {
    return help_output(std::string(notify_command::classic_texts::notify.help));
  }
  return std::nullopt;
}

}  // namespace tarnwick_core_tarn_client_cli::help
