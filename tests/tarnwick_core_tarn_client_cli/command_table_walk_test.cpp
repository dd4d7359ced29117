// Walks every record of the command table through the real dispatch: each spelling of each
// option is accepted, an unknown option is refused, each default is the same as typing it, and
// the generated parameter tables (which the parser and help both read) say what the checked-in
// table says.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/command_output_printer.h"
#include "support/command_table_source.h"
#include "support/scripted_transport.h"
#include "support/test_clock.h"
#include "tarnwick_core_tarn_client/command_table/record.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client_cli/dispatch.h"
#include "tarnwick_core_tarn_client_cli/help.h"

namespace {

namespace client = tarnwick_core_tarn_client;
using client::CommandOutput;
using client::JsonValue;
using client::command_table::CommandRecord;
using client::command_table::RecordTransport;
using client::command_table::Surface;
using client::command_table::records;
using namespace tarnwick_core_tarn_client_cli;

using Words = std::vector<std::string>;

const Environment kEnv{{"TARN_DAY", "20240101"},
                       {"TARN_FACET", "work"},
                       {"TARN_STREAM", "stream"},
                       {"TARN_SEGMENT", "120000_300"}};

std::string joined(const CommandRecord& record) { return fmt::format("{}", fmt::join(record.words, " ")); }

// The records walked here: every `tarn call` command that runs a handler.
bool walked(const CommandRecord& record) {
  return record.surface == Surface::Call &&
         (record.transport == RecordTransport::Http || record.transport == RecordTransport::Local);
}

// What one run of a command did: its outcome and the requests it sent.
struct Outcome {
  CommandOutput output;
  std::vector<client::ZudevoRequest> requests;
};

Outcome run(const CommandRecord& record, const Words& argv, std::string_view reply = "{}") {
  tarnwick_test_support::ScriptedTransport transport;
  // Enough replies for the commands that page or ask twice; each the same object.
  for (int i = 0; i < 4; ++i) transport.reply(200, std::string(reply));
  const tarnwick_test::TestClock clock;
  const CommandSeams seams{.transport = transport, .fallback_clock = &clock};
  Words words(record.words.begin(), record.words.end());
  words.insert(words.end(), argv.begin(), argv.end());
  CommandOutput output = dispatch_tarn_call_with_seams(words, kEnv, "20240101", seams);
  return Outcome{std::move(output), transport.requests()};
}

std::string request_text(const client::ZudevoRequest& request) {
  std::string text = fmt::format("{} {}", client::method_name(request.method), request.path);
  for (const client::QueryParam& param : request.query) {
    if (const auto* single = std::get_if<std::string>(&param.value)) {
      text += fmt::format(" {}={}", param.key, *single);
    } else {
      text += fmt::format(" {}={}", param.key, fmt::join(std::get<std::vector<std::string>>(param.value), ","));
    }
  }
  if (request.body) text += fmt::format(" {}", client::json_compact_ascii(*request.body));
  return text;
}

std::vector<std::string> request_texts(const Outcome& run) {
  std::vector<std::string> texts;
  for (const auto& request : run.requests) texts.push_back(request_text(request));
  return texts;
}

// The words every run of a record starts with: its required positionals and required options,
// each given "1".
Words positionals(const CommandRecord& record) {
  Words words;
  for (const auto& positional : record.options->positionals) {
    if (positional.required) words.emplace_back("1");
  }
  for (const auto& option : record.options->values) {
    if (option.required) words.insert(words.end(), {std::string(option.long_name), "1"});
  }
  return words;
}

Words with(Words words, std::initializer_list<std::string> more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// The top-level commands (chat, import, notify, link join) on their own roads; their parsers
// refuse with "unrecognized arguments: {word}".
CommandOutput run_top_level(const CommandRecord& record, const Words& argv) {
  tarnwick_test_support::ScriptedTransport transport;
  const tarnwick_test::TestClock clock;
  if (record.surface == Surface::Link) {
    const LinkSeams seams{.transport = transport, .clock = &clock};
    Words words(record.words.begin(), record.words.end());
    words.insert(words.end(), argv.begin(), argv.end());
    LinkDispatch dispatch = dispatch_tarn_link_with_seams(words, kEnv, "20240101", seams);
    return std::get<CommandOutput>(dispatch.value);
  }
  const CommandSeams seams{.transport = transport, .fallback_clock = &clock};
  if (record.surface == Surface::Chat) return dispatch_tarn_chat_with_seams(argv, kEnv, "20240101", seams);
  if (record.surface == Surface::Import) return dispatch_tarn_import_with_seams(argv, kEnv, "20240101", seams);
  return dispatch_tarn_notify_with_seams(argv, kEnv, "20240101", seams);
}

std::string unknown_option_text(std::string_view word) { return fmt::format("Error: unknown option {}.\n", word); }

TEST(CommandTableWalk, EverySpellingIsAccepted) {
  std::size_t spellings = 0;
  for (const CommandRecord& record : records()) {
    if (!walked(record)) continue;
    SCOPED_TRACE(joined(record));
    const Words base = positionals(record);
    for (const auto& option : record.options->values) {
      for (std::string_view spelling : {option.long_name, option.short_name}) {
        if (spelling.empty()) continue;
        ++spellings;
        const Outcome separate = run(record, with(base, {std::string(spelling), "1"}));
        EXPECT_NE(separate.output.stderr_text, unknown_option_text(spelling)) << spelling;
        if (spelling != option.long_name) continue;
        const Outcome glued = run(record, with(base, {fmt::format("{}=1", spelling)}));
        EXPECT_NE(glued.output.stderr_text, unknown_option_text(fmt::format("{}=1", spelling))) << spelling;
      }
    }
    for (const auto& flag : record.options->flags) {
      for (std::string_view spelling : {flag.name, flag.short_name, flag.negated}) {
        if (spelling.empty()) continue;
        ++spellings;
        const Outcome given = run(record, with(base, {std::string(spelling)}));
        EXPECT_NE(given.output.stderr_text, unknown_option_text(spelling)) << spelling;
      }
    }
  }
  EXPECT_GT(spellings, 350u);
}

// Each spelling of each parameter parses, by the record's own rules, as that parameter: a value
// option's separate and joined forms give its value under its key, a flag's spellings switch it
// on or (negated) off.
TEST(CommandTableWalk, EverySpellingParsesAsItsParameter) {
  std::size_t spellings = 0;
  for (const CommandRecord& record : records()) {
    if (record.options->rules.reader != client::kit::WordReader::Common) continue;
    SCOPED_TRACE(joined(record));
    const client::kit::CommandOptions& table = *record.options;
    for (std::size_t i = 0; i < table.values.size(); ++i) {
      const auto& option = table.values[i];
      for (std::string_view spelling : {option.long_name, option.short_name}) {
        if (spelling.empty()) continue;
        ++spellings;
        const Words separate{std::string(spelling), "v1"};
        auto parsed = client::kit::parse_args(separate, table);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->last_value(option.long_name), "v1") << spelling;
        const bool joins = spelling.starts_with("--") || table.rules.joined == client::kit::JoinedForm::AnySpelling;
        if (!joins) continue;
        const Words glued{fmt::format("{}=v=2", spelling)};
        parsed = client::kit::parse_args(glued, table);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->last_value(option.long_name), "v=2") << spelling;
      }
    }
    for (std::size_t i = 0; i < table.flags.size(); ++i) {
      const auto& flag = table.flags[i];
      for (std::string_view spelling : {flag.name, flag.short_name, flag.negated}) {
        if (spelling.empty()) continue;
        ++spellings;
        const Words given{std::string(spelling)};
        auto parsed = client::kit::parse_args(given, table);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->last_state(flag.name), spelling != flag.negated) << spelling;
      }
    }
  }
  EXPECT_GT(spellings, 350u);
}

// The upper-case name a missing positional is reported by, from the checked-in descriptor.
std::string reported_name(const JsonValue& descriptor) {
  std::string name = descriptor.at("name").get<std::string>();
  if (name.ends_with('_')) name.pop_back();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Each required word left out is refused before any request, in the form the record's
// `missing_words` column names, for the first one missing: positionals in order, then options.
TEST(CommandTableWalk, EveryMissingRequiredWordGivesTheRecordsText) {
  std::size_t refusals = 0;
  for (const CommandRecord& record : records()) {
    if (!walked(record)) continue;
    const JsonValue& source = tarnwick_test_support::source_of(record);
    if (!source.contains("word_rules") || !source.at("word_rules").contains("missing_words")) continue;
    const std::string form = source.at("word_rules").at("missing_words").get<std::string>();
    if (form == "handler") continue;
    SCOPED_TRACE(joined(record));
    Words flags;
    if (source.at("word_rules").contains("one_flag_of")) flags.push_back(source.at("word_rules").at("one_flag_of")[0]);
    Words given_positionals;
    Words given_options;
    const auto expect_refused = [&](const Words& words, const std::string& line, const std::string& box_message) {
      ++refusals;
      const Outcome refused = run(record, words);
      EXPECT_TRUE(refused.requests.empty());
      if (form == "usage-box") {
        EXPECT_EQ(refused.output.exit_code, 2);
        EXPECT_TRUE(refused.output.stderr_text.starts_with(fmt::format("Usage: call {} [OPTIONS]", joined(record))))
            << refused.output.stderr_text;
        EXPECT_NE(refused.output.stderr_text.find(box_message), std::string::npos) << refused.output.stderr_text;
      } else {
        EXPECT_EQ(refused.output, (CommandOutput{"", line + "\n", 1}));
      }
    };
    for (const JsonValue& descriptor : tarnwick_test_support::descriptors_of(record)) {
      if (!descriptor.at("required").get<bool>() || descriptor.at("kind") != "argument") continue;
      const std::string name = reported_name(descriptor);
      const std::string line = form == "quoted" ? fmt::format("Error: missing argument '{}'.", name)
                                                : fmt::format("Error: missing argument {}", name);
      expect_refused(with(given_positionals, {}), line, fmt::format("Missing argument '{}'.", name));
      given_positionals.emplace_back("1");
    }
    for (const JsonValue& descriptor : tarnwick_test_support::descriptors_of(record)) {
      if (!descriptor.at("required").get<bool>() || descriptor.at("kind") != "option") continue;
      std::string long_name;
      for (const JsonValue& spelling : descriptor.at("options")) {
        if (spelling.get<std::string>().starts_with("--")) long_name = spelling.get<std::string>();
      }
      Words words = given_positionals;
      words.insert(words.end(), flags.begin(), flags.end());
      words.insert(words.end(), given_options.begin(), given_options.end());
      expect_refused(words, fmt::format("Error: option {} is required.", long_name),
                     fmt::format("Missing option '{}'.", long_name));
      given_options.insert(given_options.end(), {long_name, "1"});
    }
  }
  EXPECT_GT(refusals, 100u);
}

TEST(CommandTableWalk, TopLevelSpellingsAreAccepted) {
  std::size_t walked_records = 0;
  for (const CommandRecord& record : records()) {
    if (record.surface == Surface::Call || record.resident) continue;
    ++walked_records;
    SCOPED_TRACE(joined(record));
    for (const auto& option : record.options->values) {
      for (std::string_view spelling : {option.long_name, option.short_name}) {
        if (spelling.empty()) continue;
        const CommandOutput given = run_top_level(record, with(positionals(record), {std::string(spelling), "1"}));
        EXPECT_EQ(given.stderr_text.find(fmt::format("unrecognized arguments: {}", spelling)), std::string::npos);
      }
    }
    for (const auto& flag : record.options->flags) {
      for (std::string_view spelling : {flag.name, flag.short_name, flag.negated}) {
        if (spelling.empty()) continue;
        const CommandOutput given = run_top_level(record, with(positionals(record), {std::string(spelling)}));
        EXPECT_EQ(given.stderr_text.find(fmt::format("unrecognized arguments: {}", spelling)), std::string::npos);
      }
    }
    const CommandOutput refused = run_top_level(record, with(positionals(record), {"--no-such-option"}));
    EXPECT_NE(refused.stderr_text.find("unrecognized arguments: --no-such-option"), std::string::npos)
        << refused.stderr_text;
  }
  EXPECT_EQ(walked_records, 4u);
}

// A command with parameters refuses a word it does not know before sending anything; a command
// without any does not read its words, so the word changes nothing.
TEST(CommandTableWalk, AnUnknownOptionIsRefused) {
  for (const CommandRecord& record : records()) {
    if (!walked(record)) continue;
    SCOPED_TRACE(joined(record));
    const Outcome refused = run(record, with(positionals(record), {"--no-such-option"}));
    if (tarnwick_test_support::descriptors_of(record).empty()) {
      const Outcome plain = run(record, positionals(record));
      EXPECT_EQ(refused.output, plain.output);
      EXPECT_EQ(request_texts(refused), request_texts(plain));
      continue;
    }
    EXPECT_EQ(refused.output, (CommandOutput{"", unknown_option_text("--no-such-option"), 1}));
    EXPECT_TRUE(refused.requests.empty());
  }
}

// Leaving an option out does what typing its default does: the same requests, the same outcome.
TEST(CommandTableWalk, EveryDefaultIsApplied) {
  std::size_t defaults = 0;
  for (const CommandRecord& record : records()) {
    if (!walked(record)) continue;
    SCOPED_TRACE(joined(record));
    const Words base = positionals(record);
    const Outcome left_out = run(record, base);
    for (const auto& option : record.options->values) {
      if (!option.default_value) continue;
      ++defaults;
      const Outcome typed =
          run(record, with(base, {std::string(option.long_name), std::string(*option.default_value)}));
      EXPECT_EQ(request_texts(left_out), request_texts(typed)) << option.long_name;
      EXPECT_EQ(left_out.output, typed.output) << option.long_name;
    }
    for (const auto& flag : record.options->flags) {
      if (!flag.default_on) continue;
      ++defaults;
      const Outcome typed = run(record, with(base, {std::string(flag.name)}));
      EXPECT_EQ(request_texts(left_out), request_texts(typed)) << flag.name;
      EXPECT_EQ(left_out.output, typed.output) << flag.name;
    }
  }
  EXPECT_GT(defaults, 20u);
}

// Whether `path` is `path_template` with each "{placeholder}" filled by one non-empty segment.
bool fills(std::string_view path_template, std::string_view path) {
  while (!path_template.empty()) {
    const std::size_t open = path_template.find('{');
    if (open == std::string_view::npos) return path == path_template;
    if (path.substr(0, open) != path_template.substr(0, open)) return false;
    path.remove_prefix(open);
    path_template.remove_prefix(path_template.find('}') + 1);
    const std::size_t segment = std::min(path.find('/'), path.size());
    if (segment == 0) return false;
    path.remove_prefix(segment);
  }
  return path.empty();
}

// The words of the commands that check their values before they send anything: a valid run.
const std::map<std::string, Words, std::less<>> kValidWords = {
    {"activities create", {"--title", "t", "--activity", "a"}},
    {"activities update", {"1", "--title", "t"}},
    {"entities aka", {"1", "alias"}},
    {"import resolve-staged-facet", {"1", "--source", "1", "--apply"}},
    {"settings keys clear", {"PLAUD_ACCESS_TOKEN"}},
    {"settings keys set", {"PLAUD_ACCESS_TOKEN", "1"}},
    {"settings processing set", {"--mode", "1"}},
    {"speakers identify", {"1", "name"}},
    {"thinking keys clear", {"GOOGLE_API_KEY"}},
    {"thinking keys set", {"GOOGLE_API_KEY", "1"}},
    {"thinking providers set-active", {"--provider", "openai"}},
};

// Every command whose request is described by its record, every HTTP record, sends it there: the
// record's method to its template (records sharing a route id share both: CommandTable.*). The
// words get a run past the gates (--yes, --submit, a change to record), and every reply says what
// a command reads before its own request: the support agent is on, the entity resolves in a facet
// that exists, the backend named is on offer.
TEST(CommandTableWalk, EveryRecordsRequestGoesToItsRoute) {
  // Each file of an upload is not a request the scripted transport records.
  const std::set<std::string> uploads = {"support attach"};
  const std::string reply =
      R"({"enabled": true, "resolved": {"id": "1", "name": "1"}, "facet_exists": true, "backends": [{"name": "1"}]})";
  for (const CommandRecord& record : records()) {
    if (record.transport != RecordTransport::Http) continue;
    SCOPED_TRACE(joined(record));
    ASSERT_TRUE(walked(record)) << "an HTTP record this walk does not run";
    ASSERT_TRUE(record.method && record.path_template);
    if (uploads.contains(joined(record))) continue;
    const auto valid = kValidWords.find(joined(record));
    Words words = valid != kValidWords.end() ? valid->second : positionals(record);
    for (const auto& flag : record.options->flags) {
      if (flag.name == "--yes" || flag.name == "--submit" || flag.name == "--nudge") words.emplace_back(flag.name);
    }
    const Outcome sent = run(record, words, reply);
    const bool to_route = std::ranges::any_of(sent.requests, [&](const client::ZudevoRequest& request) {
      return request.method == *record.method && fills(*record.path_template, request.path);
    });
    EXPECT_TRUE(to_route) << *record.path_template << " not among " << fmt::format("{}", fmt::join(request_texts(sent), "; "))
                          << "\n" << sent.output.stderr_text;
  }
  // What the walk leaves out stays a record of the table, sending HTTP requests.
  for (const std::string& upload : uploads) {
    EXPECT_TRUE(std::ranges::any_of(records(), [&](const CommandRecord& record) {
      return joined(record) == upload && record.transport == RecordTransport::Http;
    })) << upload;
  }
}

std::vector<std::string> strings_of(const JsonValue& list) {
  std::vector<std::string> out;
  for (const JsonValue& item : list) out.push_back(item.get<std::string>());
  return out;
}

// The default as the help line and the parser both read it: the descriptor's value as text.
std::optional<std::string> default_of(const JsonValue& descriptor) {
  const JsonValue& value = descriptor.at("default");
  if (value.is_null() || value.is_boolean() || (value.is_array() && value.empty())) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_float()) return fmt::format("{:.1f}", value.get<double>());
  return client::json_compact_ascii(value);
}

// A help annotation's text: a string as it stands, anything else as compact JSON.
std::string annotation_text(const JsonValue& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The help line of one descriptor, written straight from the checked-in JSON: what the generated
// tables must make help print.
std::string source_help_line(const JsonValue& descriptor) {
  const std::string flags = fmt::format("{}", fmt::join(strings_of(descriptor.at("options")), ", "));
  const std::string alternates = fmt::format("{}", fmt::join(strings_of(descriptor.at("secondary")), ", "));
  std::string line = alternates.empty() ? flags : fmt::format("{} / {}", flags, alternates);
  if (!descriptor.at("is_flag").get<bool>()) {
    line += fmt::format(" <{}:{}>", descriptor.at("name").get<std::string>(), descriptor.at("type").get<std::string>());
  }
  std::vector<std::string> annotations;
  if (descriptor.at("required").get<bool>()) annotations.emplace_back("required");
  if (!descriptor.at("default").is_null()) annotations.push_back("default: " + annotation_text(descriptor.at("default")));
  if (!descriptor.at("flag_value").is_null() && alternates.empty()) {
    annotations.push_back("flag value: " + annotation_text(descriptor.at("flag_value")));
  }
  if (descriptor.at("multiple").get<bool>()) annotations.emplace_back("multiple");
  if (!annotations.empty()) line += fmt::format(" [{}]", fmt::join(annotations, ", "));
  return line;
}

// The parameter blocks of a leaf help page, written straight from the checked-in JSON.
std::string source_parameter_blocks(const JsonValue& descriptors) {
  std::string arguments, options;
  for (const JsonValue& descriptor : descriptors) {
    if (descriptor.at("hidden").get<bool>()) continue;
    std::string& block = descriptor.at("kind") == "argument" ? arguments : options;
    block += fmt::format("  {}\n", source_help_line(descriptor));
  }
  std::string out;
  if (!arguments.empty()) out += "\nArguments:\n" + arguments;
  if (!options.empty()) out += "\nOptions:\n" + options;
  return out;
}

// The generated tables hold each descriptor's spellings (in their order), kind, default,
// required, multiple, whole numbers, remaining words, type and hidden mark, in descriptor order,
// and the help page they give is the one the checked-in descriptors describe.
TEST(CommandTableWalk, TheTableHoldsWhatItsSourceSays) {
  for (const CommandRecord& record : records()) {
    SCOPED_TRACE(joined(record));
    ASSERT_NE(record.options, nullptr);
    const JsonValue& params = tarnwick_test_support::descriptors_of(record);
    ASSERT_TRUE(params.is_array());
    ASSERT_EQ(record.options->order.size(), params.size());
    std::size_t value_index = 0, flag_index = 0, positional_index = 0;
    for (std::size_t index = 0; index < params.size(); ++index) {
      const JsonValue& descriptor = params[index];
      const client::kit::ParameterRef& place = record.options->order[index];
      const std::vector<std::string> spellings = strings_of(descriptor.at("options"));
      const std::vector<std::string> negated = strings_of(descriptor.at("secondary"));
      const bool hidden = descriptor.at("hidden").get<bool>();
      if (descriptor.at("kind") == "argument") {
        ASSERT_EQ(place.kind, client::kit::ParameterRef::Kind::Positional);
        ASSERT_EQ(place.index, positional_index);
        ASSERT_LT(positional_index, record.options->positionals.size());
        const auto& positional = record.options->positionals[positional_index++];
        EXPECT_EQ(positional.name, descriptor.at("name").get<std::string>());
        EXPECT_EQ(std::vector<std::string>{std::string(positional.display)}, spellings);
        EXPECT_EQ(positional.type, descriptor.at("type").get<std::string>());
        EXPECT_EQ(positional.required, descriptor.at("required").get<bool>());
        EXPECT_EQ(positional.remaining, descriptor.at("nargs") == -1);
        EXPECT_EQ(positional.hidden, hidden);
      } else if (descriptor.at("is_flag").get<bool>()) {
        ASSERT_EQ(place.kind, client::kit::ParameterRef::Kind::Flag);
        ASSERT_EQ(place.index, flag_index);
        ASSERT_LT(flag_index, record.options->flags.size());
        const auto& flag = record.options->flags[flag_index++];
        std::vector<std::string> table{std::string(flag.name)};
        if (!flag.short_name.empty()) {
          table.insert(flag.short_first ? table.begin() : table.end(), std::string(flag.short_name));
        }
        EXPECT_EQ(table, spellings);
        EXPECT_EQ(flag.negated, negated.empty() ? "" : negated[0]);
        EXPECT_EQ(flag.default_on, descriptor.at("default") == true);
        EXPECT_EQ(flag.hidden, hidden);
      } else {
        ASSERT_EQ(place.kind, client::kit::ParameterRef::Kind::Value);
        ASSERT_EQ(place.index, value_index);
        ASSERT_LT(value_index, record.options->values.size());
        const auto& option = record.options->values[value_index++];
        std::vector<std::string> table{std::string(option.long_name)};
        if (!option.short_name.empty()) {
          table.insert(option.short_first ? table.begin() : table.end(), std::string(option.short_name));
        }
        EXPECT_EQ(table, spellings);
        EXPECT_EQ(option.name, descriptor.at("name").get<std::string>());
        EXPECT_EQ(option.type, descriptor.at("type").get<std::string>());
        EXPECT_EQ(option.default_value, default_of(descriptor));
        EXPECT_EQ(option.multiple, descriptor.at("multiple").get<bool>());
        EXPECT_EQ(option.required, descriptor.at("required").get<bool>());
        EXPECT_EQ(option.integer, descriptor.at("type") == "integer");
        EXPECT_EQ(option.hidden, hidden);
      }
    }
    EXPECT_EQ(value_index, record.options->values.size());
    EXPECT_EQ(flag_index, record.options->flags.size());
    EXPECT_EQ(positional_index, record.options->positionals.size());

    const std::string usage = fmt::format("tarn {}", joined(record));
    const std::string leaf_page = help::render_leaf_help(usage, record);
    EXPECT_EQ(leaf_page, fmt::format("Usage: {} [args...]\n\n{}\n\nAuthority: {}\nOperation: {}\n{}", usage, record.help,
                                record.authority_file, record.operation_id, source_parameter_blocks(params)));

    if (!walked(record)) continue;
    const std::string page = help::render_leaf_help(fmt::format("tarn call {}", joined(record)), record);
    for (const auto& option : record.options->values) EXPECT_NE(page.find(option.long_name), std::string::npos);
    for (const auto& flag : record.options->flags) {
      if (!flag.negated.empty()) {
        EXPECT_NE(page.find(flag.negated), std::string::npos);
      }
    }
  }
}

}  // namespace
