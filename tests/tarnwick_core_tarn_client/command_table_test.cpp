#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "support/command_table_source.h"
#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/command_table/lookup.h"
#include "tarnwick_core_tarn_client/command_table/record.h"
#include "tarnwick_core_tarn_client/json_value.h"

namespace {

using tarnwick_core_tarn_client::JsonValue;
using tarnwick_test_support::descriptors_of;
using tarnwick_core_tarn_client::command_table::handler_for;
using tarnwick_core_tarn_client::command_table::resident_handler_for;
using tarnwick_core_tarn_client::command_table::CommandRecord;
using tarnwick_core_tarn_client::command_table::records;

template <class Key>
std::map<std::string, int> count_by(Key key) {
  std::map<std::string, int> counts;
  for (const CommandRecord& record : records()) ++counts[key(record)];
  return counts;
}

std::string joined(const CommandRecord& record) {
  std::string out;
  for (auto word : record.words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

TEST(CommandTable, HoldsTheRecordsInTheirCounts) {
  EXPECT_EQ(records().size(), 155u);
  EXPECT_EQ(count_by([](auto& r) { return std::string(r.surface); }),
            (std::map<std::string, int>{{"tarn-call", 150}, {"tarn-chat", 1}, {"tarn-import", 1},
                                        {"tarn-link", 2}, {"tarn-notify", 1}}));
  EXPECT_EQ(count_by([](auto& r) { return std::string(r.kind); }),
            (std::map<std::string, int>{{"command", 148}, {"top-level", 5}, {"callback", 2}}));
  EXPECT_EQ(count_by([](auto& r) { return r.method ? std::string(tarnwick_core_tarn_client::method_name(*r.method)) : "-"; }),
            (std::map<std::string, int>{{"GET", 70}, {"POST", 74}, {"PUT", 2}, {"DELETE", 1}, {"-", 8}}));
  EXPECT_EQ(count_by([](auto& r) { return std::to_string(r.words.size()); }),
            (std::map<std::string, int>{{"1", 5}, {"2", 118}, {"3", 32}}));
  EXPECT_EQ(count_by([](auto& r) { return r.surface == "tarn-call" ? std::string(r.transport) : "other"; }),
            (std::map<std::string, int>{{"http", 147}, {"local", 1}, {"moved-stub", 2}, {"other", 5}}));
  EXPECT_EQ(std::ranges::count_if(records(), [](auto& r) { return r.resident; }), 1);
  EXPECT_EQ(count_by([](auto& r) {
              return std::holds_alternative<tarnwick_core_tarn_client::command_table::ResidentHandler>(r.handler) ? "resident"
                                                                                                               : "buffered";
            }),
            (std::map<std::string, int>{{"buffered", 154}, {"resident", 1}}));
  EXPECT_EQ(tarnwick_core_tarn_client::command_table::max_word_count(), 3u);
}

TEST(CommandTable, EveryRecordIsWellFormed) {
  std::set<std::vector<std::string>> seen;
  for (const CommandRecord& record : records()) {
    SCOPED_TRACE(joined(record));
    EXPECT_TRUE(seen.insert({record.words.begin(), record.words.end()}).second) << "words repeat";
    EXPECT_EQ(record.method.has_value(), record.transport == "http");
    EXPECT_EQ(record.path_template.has_value(), record.transport == "http");
    if (record.path_template) {
      EXPECT_TRUE(record.path_template->starts_with("/"));
    }
    if (record.route_id) {
      EXPECT_EQ(record.transport, "http");
    }
    EXPECT_TRUE(record.authority_file.ends_with("/authority.toml"));
    EXPECT_FALSE(record.operation_id.empty());
    EXPECT_FALSE(record.handler_name.empty());
    EXPECT_EQ(record.resident, record.words.size() == 2 && record.words[0] == "link" && record.words[1] == "serve");
    EXPECT_EQ(record.resident, std::holds_alternative<tarnwick_core_tarn_client::command_table::ResidentHandler>(record.handler));
    if (record.surface == "tarn-call" && record.kind == "command") {
      EXPECT_EQ(record.operation_id.substr(0, record.words[0].size() + 1), std::string(record.words[0]) + ".");
    }
  }
}

// The placeholders a path template may hold.
TEST(CommandTable, PathTemplatesUseKnownPlaceholders) {
  const std::set<std::string> known = {"day",       "name",         "facet_name",   "span_id",  "ticket_id",
                                       "entity_id", "stream",       "segment_key",  "item_id",  "ambiguity_id",
                                       "merge_id",  "operation_id", "cluster_id",   "source",   "slug",
                                       "month"};
  for (const CommandRecord& record : records()) {
    if (!record.path_template) continue;
    std::string_view path = *record.path_template;
    for (auto open = path.find('{'); open != std::string_view::npos; open = path.find('{', open + 1)) {
      auto close = path.find('}', open);
      ASSERT_NE(close, std::string_view::npos) << path;
      EXPECT_TRUE(known.contains(std::string(path.substr(open + 1, close - open - 1)))) << path;
    }
  }
}

TEST(CommandTable, SourceDescriptorsHaveTheirKeys) {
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
      EXPECT_EQ(descriptor["count"], false);
    }
  }
}

struct Telling {
  std::vector<std::string> words;
  std::string surface, kind, transport, operation_id, handler_name;
  std::optional<std::string> method, path, route;
  std::string help;
};

const Telling kTelling[] = {
    {{"link", "observer-pause"}, "tarn-call", "command", "local", "link.observer-pause", "observer_pause", {}, {}, {},
     "Pause linked observers (not yet available)."},
    {{"identity"}, "tarn-call", "callback", "moved-stub", "moved.identity", "identity", {}, {}, {},
     "Moved to `journal identity`."},
    {{"navigate"}, "tarn-call", "callback", "moved-stub", "moved.navigate", "navigate", {}, {}, {},
     "Moved to `journal navigate`."},
    {{"chat"}, "tarn-chat", "top-level", "top-level-chat", "chat.top_level", "chat", {}, {}, {},
     "Chat with your journal"},
    {{"import"}, "tarn-import", "top-level", "top-level-import", "import.top_level", "import_top_level", {}, {}, {},
     "Import media through the journal"},
    {{"link", "join"}, "tarn-link", "top-level", "top-level-link", "link.join", "link_join", {}, {}, {},
     "join a tarnwick with a short code or pair link"},
    {{"link", "serve"}, "tarn-link", "top-level", "top-level-link", "link.serve", "link_serve", {}, {}, {},
     "serve a paired journal over the local link bridge"},
    {{"notify"}, "tarn-notify", "top-level", "top-level-notify", "notify.top_level", "notify", {}, {}, {},
     "Send a notification via vazevuzu"},
    {{"link", "authorized-clients"}, "tarn-call", "command", "http", "link.authorized-clients", "authorized_clients",
     "GET", "/app/network/api/devices", "link.devices",
     "List every authorized client cert: fingerprint, label, last-seen (flat view)."},
    {{"link", "list"}, "tarn-call", "command", "http", "link.list", "list", "GET", "/app/network/api/devices",
     "link.devices", "Print every paired device with its last-seen time."},
    {{"thinking", "clear-local-endpoint"}, "tarn-call", "command", "http", "thinking.clear-local-endpoint",
     "clear_local_endpoint", "DELETE", "/app/thinking/api/local/endpoint", "thinking.local.endpoint.delete",
     "Clear the BYO local provider endpoint."},
    {{"thinking", "keys", "set"}, "tarn-call", "command", "http", "thinking.keys.set", "keys_set", "PUT",
     "/app/thinking/api/keys", "thinking.keys.update", "Set an AI key in journal config."},
    {{"entities", "move"}, "tarn-call", "command", "http", "entities.move", "move_entity", "POST",
     "/app/entities/api/move", "entities.move", "Move an entity from one facet to another."},
    {{"health", "for-range"}, "tarn-call", "command", "http", "health.for_range", "for_range", "GET",
     "/api/health/range", "health.for_range", "Render the journal-data trust report for an inclusive day range."},
    {{"settings", "keys", "set"}, "tarn-call", "command", "http", "settings.keys.set", "keys_set", "POST",
     "/app/settings/api/config", "settings.config.update", "Set an API key in journal config."},
    {{"activities", "get"}, "tarn-call", "command", "http", "activities.get", "get", "GET",
     "/app/activities/api/day/{day}/record/{span_id}", {}, "Fetch one activity record by ID."},
};

TEST(CommandTable, TellingRows) {
  for (const Telling& c : kTelling) {
    SCOPED_TRACE(c.operation_id);
    auto it = std::ranges::find_if(records(), [&](const CommandRecord& r) {
      return std::ranges::equal(r.words, c.words, [](std::string_view a, const std::string& b) { return a == b; });
    });
    ASSERT_NE(it, records().end());
    EXPECT_EQ(it->surface, c.surface);
    EXPECT_EQ(it->kind, c.kind);
    EXPECT_EQ(it->transport, c.transport);
    EXPECT_EQ(it->operation_id, c.operation_id);
    EXPECT_EQ(it->handler_name, c.handler_name);
    EXPECT_EQ(it->method ? std::optional<std::string>(tarnwick_core_tarn_client::method_name(*it->method)) : std::nullopt,
              c.method);
    EXPECT_EQ(it->path_template, c.path);
    EXPECT_EQ(it->route_id, c.route);
    EXPECT_EQ(it->help, c.help);
  }
}

TEST(CommandTable, GroupsStandInTableOrder) {
  std::vector<std::string> groups;
  for (const CommandRecord& record : records()) {
    std::string group = std::string(record.surface) + ":" + std::string(record.words[0]);
    if (groups.empty() || groups.back() != group) groups.push_back(group);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{
                        "tarn-call:activities", "tarn-call:awareness", "tarn-call:body", "tarn-call:chat",
                        "tarn-call:entities", "tarn-call:facets", "tarn-call:import", "tarn-call:link",
                        "tarn-call:settings", "tarn-call:tarn", "tarn-call:speakers", "tarn-call:support",
                        "tarn-call:thinking", "tarn-call:transcripts", "tarn-chat:chat", "tarn-import:import",
                        "tarn-link:link", "tarn-call:identity", "tarn-call:navigate", "tarn-notify:notify",
                        "tarn-call:health", "tarn-call:ledger", "tarn-call:profile"}));
}

struct LookupCase {
  std::vector<std::string> words;
  std::optional<std::string> buffered;  // the surface found by handler_for, if any
  bool resident;
};

const LookupCase kLookups[] = {
    {{"link", "serve"}, std::nullopt, true},
    {{"link", "join"}, "tarn-link", false},
    {{"chat"}, "tarn-chat", false},
    {{"chat", "start"}, "tarn-call", false},
    {{"entities"}, std::nullopt, false},
    {{}, std::nullopt, false},
    {{"Entities", "search"}, std::nullopt, false},
    {{"entities", "search", "x"}, std::nullopt, false},
    {{"settings", "keys", "set"}, "tarn-call", false},
};

TEST(CommandTable, FindsRecordsByExactWords) {
  for (const LookupCase& c : kLookups) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    auto buffered = handler_for(c.words);
    EXPECT_EQ(buffered.has_value(), c.buffered.has_value());
    if (buffered && c.buffered) {
      EXPECT_EQ(buffered->record->surface, *c.buffered);
      EXPECT_TRUE(std::ranges::equal(buffered->record->words, c.words));
    }
    auto resident = resident_handler_for(c.words);
    EXPECT_EQ(resident.has_value(), c.resident);
    if (resident) {
      EXPECT_EQ(resident->record->handler_name, "link_serve");
    }
  }
}

}  // namespace

namespace {

TEST(CommandTable, DescriptorsAgreeWithTheirKind) {
  std::map<std::string, int> totals;
  for (const CommandRecord& record : records()) {
    SCOPED_TRACE(joined(record));
    for (const JsonValue& d : descriptors_of(record)) {
      const std::string name = d["name"];
      SCOPED_TRACE(name);
      ++totals[d["kind"]];
      if (d["kind"] == "argument") {
        // The display name: the name as declared, which may spell "_" as "-" (journal-source).
        ASSERT_EQ(d["options"].size(), 1u);
        std::string display = d["options"][0];
        std::replace(display.begin(), display.end(), '-', '_');
        EXPECT_EQ(display, name);
        EXPECT_FALSE(d["is_flag"].get<bool>());
        totals["required arguments"] += d["required"].get<bool>();
      } else {
        ASSERT_EQ(d["kind"], "option");
        ASSERT_FALSE(d["options"].empty());
        for (const JsonValue& spelling : d["options"]) EXPECT_TRUE(spelling.get<std::string>().starts_with("-"));
        totals["required options"] += d["required"].get<bool>();
      }
      if (d["is_flag"].get<bool>()) {
        ++totals["flags"];
        EXPECT_EQ(d["type"], "boolean");
        EXPECT_EQ(d["flag_value"], true);
        EXPECT_TRUE(d["default"].is_boolean());
      } else {
        EXPECT_TRUE(d["flag_value"].is_null());
        EXPECT_TRUE(d["secondary"].empty());
      }
      totals["hidden"] += d["hidden"].get<bool>();
      totals["multiple"] += d["multiple"].get<bool>();
      totals["all words"] += d["nargs"] == -1;
    }
  }
  EXPECT_EQ(totals["option"] + totals["argument"], 438);
  EXPECT_EQ(totals["option"], 323);
  EXPECT_EQ(totals["flags"], 127);
  EXPECT_EQ(totals["required options"], 27);
  EXPECT_EQ(totals["argument"], 115);
  EXPECT_EQ(totals["required arguments"], 98);
  EXPECT_EQ(totals["hidden"], 3);
  EXPECT_EQ(totals["multiple"], 4);
  EXPECT_EQ(totals["all words"], 6);
}

// The descriptors that stand apart: each (record, name) with its setting.
TEST(CommandTable, SpecialDescriptorsSitOnTheirRecords) {
  std::set<std::string> hidden, multiple, all_words;
  for (const CommandRecord& record : records()) {
    for (const JsonValue& d : descriptors_of(record)) {
      const std::string where = joined(record) + " " + d["name"].get<std::string>();
      if (d["hidden"].get<bool>()) hidden.insert(where);
      if (d["multiple"].get<bool>()) multiple.insert(where);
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

TEST(CommandTable, RouteIdsSitOnTheRecordsThatNameOne) {
  EXPECT_EQ(count_by([](auto& r) { return r.route_id ? std::string(r.words[0]) : "-"; }),
            (std::map<std::string, int>{{"-", 110}, {"entities", 1}, {"health", 1}, {"import", 5}, {"link", 2},
                                        {"settings", 14}, {"tarn", 4}, {"thinking", 18}}));
}

// Only the profile commands and the journal-source import commands come without a help line.
TEST(CommandTable, HelpLinesAreEmptyOnlyWhereNoneIsGiven) {
  std::set<std::string> without_help;
  for (const CommandRecord& record : records()) {
    if (record.help.empty()) without_help.insert(std::string(record.surface) + " " + joined(record));
  }
  EXPECT_EQ(without_help, (std::set<std::string>{
                              "tarn-call import list-staged", "tarn-call import resolve-config",
                              "tarn-call import resolve-config-all", "tarn-call import resolve-entity",
                              "tarn-call import resolve-staged-facet", "tarn-call profile brief",
                              "tarn-call profile cadence", "tarn-call profile full", "tarn-call profile list-active"}));
}

}  // namespace
