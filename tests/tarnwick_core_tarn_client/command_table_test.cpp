/*
 * Checks the generated command table from two directions. Some tests walk records() and hold each
 * record to general rules: its shape, its handler, its route placeholders and its source
 * descriptors. Others start from lists written by hand (telling rows, group order, lookups,
 * special descriptors, missing help lines) and compare the table with them, so those lists have to
 * change together with the commands they name. The tests share constant tables and small helpers
 * but no mutable state, so they need no particular order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/command_table_source.h"
#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/command_table/lookup.h"
#include "tarnwick_core_tarn_client/command_table/record.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/json_value.h"

namespace {

using tarnwick_core_tarn_client::JsonValue;
using tarnwick_test_support::descriptors_of;
using tarnwick_core_tarn_client::command_table::handler_for;
using tarnwick_core_tarn_client::command_table::resident_handler_for;
using tarnwick_core_tarn_client::command_table::BufferedHandler;
using tarnwick_core_tarn_client::command_table::CommandRecord;
using tarnwick_core_tarn_client::command_table::RecordKind;
using tarnwick_core_tarn_client::command_table::RecordTransport;
using tarnwick_core_tarn_client::command_table::ResidentHandler;
using tarnwick_core_tarn_client::command_table::Surface;
using tarnwick_core_tarn_client::command_table::records;

// Joins the words with single spaces, so {"thinking", "keys", "set"} gives "thinking keys set".
// The result names the record in failure traces and is also the key in the hand-written sets
// further down, so a change of separator would break those comparisons.
std::string joined(const CommandRecord& record) {
  std::string out;
  for (auto word : record.words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

TEST(CommandTable, EveryRecordIsWellFormed) {
  std::set<std::vector<std::string>> seen;
  for (const CommandRecord& record : records()) {
    SCOPED_TRACE(joined(record));
    // insert() reports false in .second when the same words are already in the set. Whole word
    // vectors are stored rather than joined text, so {"a b"} and {"a", "b"} would count as
    // different commands.
    EXPECT_TRUE(seen.insert({record.words.begin(), record.words.end()}).second) << "words repeat";
    // Comparing two booleans demands both directions: an Http record must have a method, and a
    // record of another transport must have none. The path template is held to the same rule.
    EXPECT_EQ(record.method.has_value(), record.transport == RecordTransport::Http);
    EXPECT_EQ(record.path_template.has_value(), record.transport == RecordTransport::Http);
    if (record.path_template) {
      EXPECT_TRUE(record.path_template->starts_with("/"));
    }
    // The rule runs one way only. A route id implies Http, but an Http record may lack one, as
    // "activities get" does in kTelling.
    if (record.route_id) {
      EXPECT_EQ(record.transport, RecordTransport::Http);
    }
    EXPECT_TRUE(record.authority_file.ends_with("/authority.toml"));
    EXPECT_FALSE(record.operation_id.empty());
    EXPECT_FALSE(record.handler_name.empty());
    // The placeholder test dereferences options without a check of its own, so a null here would
    // crash it.
    EXPECT_NE(record.options, nullptr);
    // Ties the resident flag to exactly the words "link serve". Making another command resident
    // means changing this line, and the count of 1 in the handler test as well.
    EXPECT_EQ(record.resident, record.words.size() == 2 && record.words[0] == "link" && record.words[1] == "serve");
    // Only the first word and its dot are compared, for example "link." from substr(0, 5), because
    // the rest may be spelled differently: "health for-range" has the id "health.for_range".
    // Callback records are left out since theirs start with "moved." instead.
    if (record.surface == Surface::Call && record.kind == RecordKind::Command) {
      EXPECT_EQ(record.operation_id.substr(0, record.words[0].size() + 1), std::string(record.words[0]) + ".");
    }
  }
}

// A resident record holds a resident handler and is found only by the resident lookup, every
// other record a buffered one found only by the buffered lookup; either way its own.
TEST(CommandTable, EveryRecordHasAHandlerOfItsResidentKind) {
  std::size_t most_words = 0;
  for (const CommandRecord& record : records()) {
    SCOPED_TRACE(joined(record));
    // Collects the longest command while walking, so that max_word_count() can be compared with
    // the real maximum after the loop. A stale value there, too small or too large, fails.
    most_words = std::max(most_words, record.words.size());
    const std::vector<std::string> words(record.words.begin(), record.words.end());
    const auto buffered = handler_for(words);
    const auto resident = resident_handler_for(words);
    if (record.resident) {
      // ASSERT is needed before std::get, which throws when the variant holds the other
      // alternative. The same goes for the lookup result, which is dereferenced just below.
      ASSERT_TRUE(std::holds_alternative<ResidentHandler>(record.handler));
      EXPECT_NE(std::get<ResidentHandler>(record.handler), nullptr);
      EXPECT_FALSE(buffered);
      ASSERT_TRUE(resident);
      // Compares addresses, not contents: the lookup has to point at this very element of the
      // table. A copy with equal fields, or another record with the same handler, would fail.
      EXPECT_EQ(resident->record, &record);
      EXPECT_EQ(resident->handler, std::get<ResidentHandler>(record.handler));
    } else {
      ASSERT_TRUE(std::holds_alternative<BufferedHandler>(record.handler));
      EXPECT_NE(std::get<BufferedHandler>(record.handler), nullptr);
      EXPECT_FALSE(resident);
      ASSERT_TRUE(buffered);
      EXPECT_EQ(buffered->record, &record);
      EXPECT_EQ(buffered->handler, std::get<BufferedHandler>(record.handler));
    }
  }
  EXPECT_EQ(tarnwick_core_tarn_client::command_table::max_word_count(), most_words);
  EXPECT_EQ(std::ranges::count_if(records(), [](const CommandRecord& r) { return r.resident; }), 1);
}

// The parameter a placeholder is filled from when it is not the one of its own name, by the
// generator's list (kPlaceholderParameters), which the generator holds the table to as well.
std::optional<std::string_view> renamed_parameter(std::string_view placeholder) {
  // The first entry with this name wins. nullopt means the placeholder is not in the list, so only
  // a parameter of the placeholder's own name can fill it.
  for (const auto& [renamed, parameter] : tarnwick_core_tarn_client::command_table::kPlaceholderParameters) {
    if (renamed == placeholder) return parameter;
  }
  return std::nullopt;
}

// Every placeholder of a path template is filled from a word the record reads: a positional or a
// value option of that name (or of the name the placeholder is known to take its value from).
TEST(CommandTable, RoutePlaceholdersNameParameters) {
  for (const CommandRecord& record : records()) {
    if (!record.path_template) continue;
    SCOPED_TRACE(joined(record));
    // std::less<> makes the set accept a string_view in contains(), so the placeholder slices can
    // be looked up without building a std::string for each.
    std::set<std::string, std::less<>> parameters;
    // Only positionals and value options are gathered, since they carry text that can go into a
    // path. A placeholder named after a plain flag therefore fails.
    for (const auto& positional : record.options->positionals) parameters.emplace(positional.name);
    for (const auto& value : record.options->values) parameters.emplace(value.name);
    std::string_view path = *record.path_template;
    std::set<std::string_view> placeholders;
    // Walks the opening braces from left to right. For
    // "/app/activities/api/day/{day}/record/{span_id}" it yields "day", then "span_id"; a template
    // without braces skips the loop.
    for (auto open = path.find('{'); open != std::string_view::npos; open = path.find('{', open + 1)) {
      const auto close = path.find('}', open);
      // This must stop the test: with close at npos the length computed on the next line would be
      // meaningless.
      ASSERT_NE(close, std::string_view::npos) << path;
      const std::string_view placeholder = path.substr(open + 1, close - open - 1);
      SCOPED_TRACE(placeholder);
      // Catches nesting. In "{a{b}" the first closing brace is the one after b, so the slice
      // becomes "a{b" and still holds an opening brace.
      EXPECT_EQ(placeholder.find('{'), std::string_view::npos) << path;
      EXPECT_TRUE(placeholders.insert(placeholder).second) << "placeholder repeats in " << path;
      const auto renamed = renamed_parameter(placeholder);
      EXPECT_TRUE(parameters.contains(placeholder) || (renamed && parameters.contains(*renamed))) << path;
    }
    // The loop looks only from opening braces, so a stray "}" outside a placeholder would go
    // unnoticed without this count.
    EXPECT_EQ(std::ranges::count(path, '{'), std::ranges::count(path, '}')) << path;
  }
}

// One route id names one route: the records that share it share its method and path.
TEST(CommandTable, RecordsSharingARouteIdShareItsRoute) {
  // Maps each route id to the first record that carries it. The pointers lead into the table
  // itself, not to copies, so they stay good for the whole walk.
  std::map<std::string_view, const CommandRecord*> first_of;
  for (const CommandRecord& record : records()) {
    if (!record.route_id) continue;
    SCOPED_TRACE(joined(record));
    // emplace() leaves an existing entry alone, so later records are compared with the first one;
    // as equality is transitive, that covers all pairs. For example "link authorized-clients" and
    // "link list" both carry "link.devices" and must both be GET on /app/network/api/devices.
    const auto [it, added] = first_of.emplace(*record.route_id, &record);
    if (added) continue;
    EXPECT_EQ(record.method, it->second->method);
    EXPECT_EQ(record.path_template, it->second->path_template);
  }
}

TEST(CommandTable, SourceDescriptorsHaveTheirKeys) {
  // The names are in alphabetical order, and the comparison below is between vectors, so a
  // descriptor with an extra key, a missing key or another iteration order fails.
  const std::vector<std::string> keys = {"count",    "default",  "flag_value", "hidden",   "is_flag",
                                         "kind",     "multiple", "name",       "nargs",    "options",
                                         "required", "secondary", "type"};
  for (const CommandRecord& record : records()) {
    SCOPED_TRACE(joined(record));
    const JsonValue& params = descriptors_of(record);
    ASSERT_TRUE(params.is_array());
    for (const JsonValue& descriptor : params) {
      ASSERT_TRUE(descriptor.is_object());
      std::vector<std::string> own;
      for (auto it = descriptor.begin(); it != descriptor.end(); ++it) own.push_back(it.key());
      EXPECT_EQ(own, keys);
      // A descriptor with count set to anything but false is not accepted in the table at all.
      EXPECT_EQ(descriptor["count"], false);
    }
  }
}

// One record as it is expected to be, written out by hand. The optional members stay empty for
// transports other than Http, and the method is kept as text such as "GET" rather than as the enum
// value.
struct Telling {
  std::vector<std::string> words;
  Surface surface;
  RecordKind kind;
  RecordTransport transport;
  std::string operation_id, handler_name;
  std::optional<std::string> method, path, route;
  std::string help;
};

// The rows cover each transport and spellings that do not follow from one another. "entities move"
// has the handler name move_entity; two different commands share the handler name keys_set, one
// sent as PUT and one as POST; "thinking clear-local-endpoint" keeps its hyphens in the operation
// id, while "health for-range" turns its hyphen into an underscore there.
const Telling kTelling[] = {
    {{"link", "observer-pause"}, Surface::Call, RecordKind::Command, RecordTransport::Local, "link.observer-pause",
     "observer_pause", {}, {}, {}, "Pause linked observers (not yet available)."},
    {{"identity"}, Surface::Call, RecordKind::Callback, RecordTransport::MovedStub, "moved.identity", "identity", {},
     {}, {}, "Moved to `journal identity`."},
    {{"navigate"}, Surface::Call, RecordKind::Callback, RecordTransport::MovedStub, "moved.navigate", "navigate", {},
     {}, {}, "Moved to `journal navigate`."},
    {{"chat"}, Surface::Chat, RecordKind::TopLevel, RecordTransport::TopLevelChat, "chat.top_level", "chat", {}, {},
     {}, "Chat with your journal"},
    {{"import"}, Surface::Import, RecordKind::TopLevel, RecordTransport::TopLevelImport, "import.top_level",
     "import_top_level", {}, {}, {}, "Import media through the journal"},
    {{"link", "join"}, Surface::Link, RecordKind::TopLevel, RecordTransport::TopLevelLink, "link.join", "link_join", {},
     {}, {}, "join a tarnwick with a short code or pair link"},
    {{"link", "serve"}, Surface::Link, RecordKind::TopLevel, RecordTransport::TopLevelLink, "link.serve", "link_serve",
     {}, {}, {}, "serve a paired journal over the local link bridge"},
    {{"notify"}, Surface::Notify, RecordKind::TopLevel, RecordTransport::TopLevelNotify, "notify.top_level", "notify",
     {}, {}, {}, "Send a notification via vazevuzu"},
    {{"link", "authorized-clients"}, Surface::Call, RecordKind::Command, RecordTransport::Http,
     "link.authorized-clients", "authorized_clients", "GET", "/app/network/api/devices", "link.devices",
     "List every authorized client cert: fingerprint, label, last-seen (flat view)."},
    {{"link", "list"}, Surface::Call, RecordKind::Command, RecordTransport::Http, "link.list", "list", "GET",
     "/app/network/api/devices", "link.devices", "Print every paired device with its last-seen time."},
    {{"thinking", "clear-local-endpoint"}, Surface::Call, RecordKind::Command, RecordTransport::Http,
     "thinking.clear-local-endpoint", "clear_local_endpoint", "DELETE", "/app/thinking/api/local/endpoint",
     "thinking.local.endpoint.delete", "Clear the BYO local provider endpoint."},
    {{"thinking", "keys", "set"}, Surface::Call, RecordKind::Command, RecordTransport::Http, "thinking.keys.set",
     "keys_set", "PUT", "/app/thinking/api/keys", "thinking.keys.update", "Set an AI key in journal config."},
    {{"entities", "move"}, Surface::Call, RecordKind::Command, RecordTransport::Http, "entities.move", "move_entity",
     "POST", "/app/entities/api/move", "entities.move", "Move an entity from one facet to another."},
    {{"health", "for-range"}, Surface::Call, RecordKind::Command, RecordTransport::Http, "health.for_range",
     "for_range", "GET", "/api/health/range", "health.for_range",
     "Render the journal-data trust report for an inclusive day range."},
    {{"settings", "keys", "set"}, Surface::Call, RecordKind::Command, RecordTransport::Http, "settings.keys.set",
     "keys_set", "POST", "/app/settings/api/config", "settings.config.update", "Set an API key in journal config."},
    {{"activities", "get"}, Surface::Call, RecordKind::Command, RecordTransport::Http, "activities.get", "get", "GET",
     "/app/activities/api/day/{day}/record/{span_id}", {}, "Fetch one activity record by ID."},
};

TEST(CommandTable, TellingRows) {
  for (const Telling& c : kTelling) {
    SCOPED_TRACE(c.operation_id);
    // Matches the complete word list: std::ranges::equal is false for lists of different length,
    // so {"chat"} cannot pick up {"chat", "start"}. The lambda compares the table's words with the
    // std::string words of the row.
    auto it = std::ranges::find_if(records(), [&](const CommandRecord& r) {
      return std::ranges::equal(r.words, c.words, [](std::string_view a, const std::string& b) { return a == b; });
    });
    // Must be an ASSERT, because the iterator is dereferenced from here on.
    ASSERT_NE(it, records().end());
    EXPECT_EQ(it->surface, c.surface);
    EXPECT_EQ(it->kind, c.kind);
    EXPECT_EQ(it->transport, c.transport);
    EXPECT_EQ(it->operation_id, c.operation_id);
    EXPECT_EQ(it->handler_name, c.handler_name);
    // Turns the optional method into an optional text, so that "no method" compares equal to the
    // empty member of the row and method_name() is called only when there is a value.
    EXPECT_EQ(it->method ? std::optional<std::string>(tarnwick_core_tarn_client::method_name(*it->method)) : std::nullopt,
              c.method);
    EXPECT_EQ(it->path_template, c.path);
    EXPECT_EQ(it->route_id, c.route);
    EXPECT_EQ(it->help, c.help);
  }
}

TEST(CommandTable, GroupsStandInTableOrder) {
  using Group = std::pair<Surface, std::string>;
  std::vector<Group> groups;
  for (const CommandRecord& record : records()) {
    Group group{record.surface, std::string(record.words[0])};
    // Adds a group only when it differs from the one before, so a run of records with the same
    // surface and first word collapses into one entry. A group split by another would appear twice
    // and fail, which means this also checks that groups are contiguous. The surface is part of
    // the key: "chat" stands once under Call and once under Chat.
    if (groups.empty() || groups.back() != group) groups.push_back(group);
  }
  // The order is that of the table and is not sorted: "tarn" comes before "speakers", and "health"
  // follows "notify".
  EXPECT_EQ(groups, (std::vector<Group>{
                        {Surface::Call, "activities"}, {Surface::Call, "awareness"}, {Surface::Call, "body"},
                        {Surface::Call, "chat"},       {Surface::Call, "entities"},  {Surface::Call, "facets"},
                        {Surface::Call, "import"},     {Surface::Call, "link"},      {Surface::Call, "settings"},
                        {Surface::Call, "tarn"},       {Surface::Call, "speakers"},  {Surface::Call, "support"},
                        {Surface::Call, "thinking"},   {Surface::Call, "transcripts"}, {Surface::Chat, "chat"},
                        {Surface::Import, "import"},   {Surface::Link, "link"},      {Surface::Call, "identity"},
                        {Surface::Call, "navigate"},   {Surface::Notify, "notify"},  {Surface::Call, "health"},
                        {Surface::Call, "ledger"},     {Surface::Call, "profile"}}));
}

// Words to look up and what each of the two lookups should give. With buffered empty and resident
// false, neither may find anything.
struct LookupCase {
  std::vector<std::string> words;
  std::optional<Surface> buffered;  // the surface found by handler_for, if any
  bool resident;
};

// The misses mark the limits of the lookup: a group word alone, no words at all, a different
// letter case, and a known command with one word more, since "x" is not split off as an argument.
// "chat" and "chat start" show that the same first word can lead to different surfaces.
const LookupCase kLookups[] = {
    {{"link", "serve"}, std::nullopt, true},
    {{"link", "join"}, Surface::Link, false},
    {{"chat"}, Surface::Chat, false},
    {{"chat", "start"}, Surface::Call, false},
    {{"entities"}, std::nullopt, false},
    {{}, std::nullopt, false},
    {{"Entities", "search"}, std::nullopt, false},
    {{"entities", "search", "x"}, std::nullopt, false},
    {{"settings", "keys", "set"}, Surface::Call, false},
};

TEST(CommandTable, FindsRecordsByExactWords) {
  for (const LookupCase& c : kLookups) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    auto buffered = handler_for(c.words);
    EXPECT_EQ(buffered.has_value(), c.buffered.has_value());
    // Both sides must hold a value before they are dereferenced. When only one does, the line
    // above has already reported it.
    if (buffered && c.buffered) {
      EXPECT_EQ(buffered->record->surface, *c.buffered);
      EXPECT_TRUE(std::ranges::equal(buffered->record->words, c.words));
    }
    auto resident = resident_handler_for(c.words);
    EXPECT_EQ(resident.has_value(), c.resident);
    if (resident) {
      // The table has a single resident record, so whichever words reach it, its handler name is
      // known.
      EXPECT_EQ(resident->record->handler_name, "link_serve");
    }
  }
}

}  // namespace

namespace {

TEST(CommandTable, DescriptorsAgreeWithTheirKind) {
  for (const CommandRecord& record : records()) {
    SCOPED_TRACE(joined(record));
    for (const JsonValue& d : descriptors_of(record)) {
      const std::string name = d["name"];
      SCOPED_TRACE(name);
      // Descriptors come in two kinds with different spelling rules: an argument has exactly one
      // declared name, an option has at least one spelling and each begins with "-".
      if (d["kind"] == "argument") {
        // The display name: the name as declared, which may spell "_" as "-" (journal-source).
        ASSERT_EQ(d["options"].size(), 1u);
        // Works on a copy, so the descriptor keeps its own spelling: "journal-source" becomes
        // "journal_source" here and must then equal the name.
        std::string display = d["options"][0];
        std::replace(display.begin(), display.end(), '-', '_');
        EXPECT_EQ(display, name);
        EXPECT_FALSE(d["is_flag"].get<bool>());
      } else {
        ASSERT_EQ(d["kind"], "option");
        ASSERT_FALSE(d["options"].empty());
        for (const JsonValue& spelling : d["options"]) EXPECT_TRUE(spelling.get<std::string>().starts_with("-"));
      }
      // Flags are the boolean descriptors: present means true, and the default has to be a boolean
      // too. For the others there is no value to set by mere presence, so flag_value is null and
      // no secondary spellings are allowed.
      if (d["is_flag"].get<bool>()) {
        EXPECT_EQ(d["type"], "boolean");
        EXPECT_EQ(d["flag_value"], true);
        EXPECT_TRUE(d["default"].is_boolean());
      } else {
        EXPECT_TRUE(d["flag_value"].is_null());
        EXPECT_TRUE(d["secondary"].empty());
      }
    }
  }
}

// The descriptors that stand apart: each (record, name) with its setting.
TEST(CommandTable, SpecialDescriptorsSitOnTheirRecords) {
  // The sets hold full names such as "entities history kinds", the command words followed by the
  // parameter name. Comparing whole sets catches a setting that appears on a new descriptor as
  // well as one that has gone from a listed one. "import extra" belongs to two of them.
  std::set<std::string> hidden, multiple, all_words;
  for (const CommandRecord& record : records()) {
    for (const JsonValue& d : descriptors_of(record)) {
      const std::string where = joined(record) + " " + d["name"].get<std::string>();
      if (d["hidden"].get<bool>()) hidden.insert(where);
      if (d["multiple"].get<bool>()) multiple.insert(where);
      // An nargs of -1 marks a parameter that takes all the remaining words, hence the name of the
      // set.
      if (d["nargs"] == -1) all_words.insert(where);
    }
  }
  EXPECT_EQ(hidden, (std::set<std::string>{"transcripts read audio", "transcripts read screen", "import extra"}));
  EXPECT_EQ(multiple, (std::set<std::string>{"entities history kinds", "entities network kinds",
                                             "entities overview kinds",
                                             "speakers identify reviewed_near_match_entity_id"}));
  EXPECT_EQ(all_words, (std::set<std::string>{"support attach files", "chat message", "notify message",
                                              "import extra", "identity _args", "navigate _args"}));
}

// Only the profile commands and the journal-source import commands come without a help line.
TEST(CommandTable, HelpLinesAreEmptyOnlyWhereNoneIsGiven) {
  std::set<std::string> without_help;
  for (const CommandRecord& record : records()) {
    if (record.help.empty()) without_help.insert(joined(record));
  }
  // Works in both directions: a listed command that gains a help line fails just as another
  // command that loses its own.
  EXPECT_EQ(without_help, (std::set<std::string>{
                              "import list-staged", "import resolve-config", "import resolve-config-all",
                              "import resolve-entity", "import resolve-staged-facet", "profile brief",
                              "profile cadence", "profile full", "profile list-active"}));
}

}  // namespace
