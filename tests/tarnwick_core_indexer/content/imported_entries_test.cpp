/*
 * Checks imported notes files, whose first object record is a header naming the source and whose
 * later object records are entries. The render cases cover notes, highlights, calendar events and
 * plain entries; the other tests read the agent name through produce_chunks and check
 * twelve_hour_start alone.
 */
#include "tarnwick_core_indexer/content/imported_entries.h"

#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;
using namespace tarnwick_core_indexer::content;

constexpr std::string_view kPath = "20250301/import.obsidian/imported.jsonl";
// Has to be defined before kCases, whose rows are built from it through file() during static
// initialization; the other order would read a string not yet constructed.
const std::string kHeader = R"json({"import":{"source":"obsidian"}})json";

// The header record followed by `entries`.
std::string file(std::string_view entries) { return kHeader + "\n" + std::string(entries); }

// Types match with case, so "Note" renders as a plain entry, as does a type that isn't text. Falsy
// list members are dropped: the tags "", "a" and 0 leave "a". An attendee is shown by name, by
// email or as its own text. A time that can't be read is left out while the duration stays. In the
// last row the array before the header is passed over, and the note that carries "import" is used
// up as the header.
const RenderCase kCases[] = {
    {"only the header", kHeader, {}},
    {"notes",
     file("{\"type\":\"note\",\"tags\":[\"\",\"a\",0],\"content\":\"Body\"}\n"
          "{\"type\":\"note\",\"title\":\"T\",\"content\":\"C\"}\n"
          "{\"type\":\"note\",\"title\":\"Ação\",\"tags\":[\"x\",{\"k\":1}],\"wikilinks\":[\"Page\",false]}\n"
          "{\"type\":\"note\",\"tags\":\"a\",\"wikilinks\":[0]}\n"),
     {"## Untitled note\nTags: a\n\nBody", "## T\n\nC", "## Ação\nTags: x, {\"k\":1}\nLinks: Page", "## Untitled note"}},
    {"type Note is plain", file("{\"type\":\"Note\",\"content\":\"c\"}\n"), {"c"}},
    {"highlights",
     file("{\"type\":\"highlight\",\"book_title\":\"Dune\",\"author\":\"Herbert\",\"page\":12,\"location\":300,"
          "\"content\":\"Fear\",\"clip_type\":\"note\"}\n"
          "{\"type\":\"highlight\",\"content\":\"Fear\",\"clip_type\":\"highlight\"}\n"
          "{\"type\":\"highlight\",\"location\":\"4-5\"}\n"),
     {"## Dune by Herbert\nPage 12 | Location 300\n\nNote: Fear", "## Unknown book\n\n> Fear",
      "## Unknown book\nLocation 4-5"}},
    {"calendar events",
     file("{\"type\":\"calendar_event\",\"title\":\"Sync\",\"ts\":\"2025-03-01T13:30:00\",\"duration_minutes\":30,"
          "\"location\":\"Room 1\",\"attendees\":[{\"name\":\"Ana\"},{\"email\":\"bo@x.org\"},\"Cy\",null,false,\"\","
          "{}],\"content\":\"Agenda\"}\n"
          "{\"type\":\"calendar_event\",\"ts\":\"2025-03-01\",\"duration_minutes\":30}\n"
          "{\"type\":\"calendar_event\",\"ts\":\"2025-03-01T25:00\",\"duration_minutes\":1.5}\n"
          "{\"type\":\"calendar_event\",\"ts\":\"2025-03-01T00:15\",\"attendees\":[null]}\n"),
     {"## Sync\n01:30 PM | 30 min\nLocation: Room 1\nAttendees: Ana, bo@x.org, Cy\n\nAgenda",
      "## Untitled event\n30 min", "## Untitled event\n1.5 min", "## Untitled event\n12:15 AM"}},
    {"plain entries",
     file("{\"type\":\"plain\",\"title\":\"Only title\"}\n{\"content\":\"just content\"}\n{}\n"
          "{\"type\":5,\"title\":\"t\",\"content\":\"c\"}\n{\"title\":\"\",\"content\":false}\n"),
     {"## Only title", "just content", "## t\n\nc"}},
    {"records that are not objects are not entries, nor is a header that is an entry",
     "[1]\n{\"type\":\"note\",\"content\":\"skip me\",\"import\":{\"source\":\"obsidian\"}}\n\"s\"\n"
     "{\"content\":\"kept\"}\n",
     {"kept"}},
};

TEST(ImportedEntries, Render) { tarnwick_test::expect_render_cases(4, kPath, "import.obsidian", kCases); }

TEST(ImportedEntries, AgentFromTheHeader) {
  // The path is the same in each case, so the agent can only come from the header. Content without
  // a readable record gives no agent at all, while a header without a text source gives
  // "import.unknown". The source is appended as it stands, spaces and case included.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"not json\n", std::nullopt},
      {R"json({"import":{"source":5}})json", "import.unknown"},
      {R"json({"import":"obsidian"})json", "import.unknown"},
      {R"json({"source":"obsidian"})json", "import.unknown"},
      {R"json({"import":{"source":" Kindle "}})json", "import. Kindle "},
  };
  for (const auto& [content, agent] : cases) {
    const auto produced = produce_chunks(IndexFamily::ImportedNotes, kPath, content);
    EXPECT_EQ(produced.agent, agent) << content;
    // The header is never an entry itself, so none of these contents may produce a chunk.
    EXPECT_TRUE(produced.chunks.empty()) << content;
  }
}

TEST(ImportedEntries, TwelveHourStart) {
  // Hours 0 and 12 both read 12, the first as AM and the second as PM; from 13 on, 12 is
  // subtracted, so 23:59 becomes "11:59 PM". Hours and minutes need two ASCII digits each after
  // the "T", at most 23 and 59, or there is no result.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"2025-03-01T09:05:00", "09:05 AM"}, {"2025-03-01T13:30", "01:30 PM"}, {"2025-03-01T00:15", "12:15 AM"},
      {"2025-03-01T12:00", "12:00 PM"},    {"2025-03-01T11:59", "11:59 AM"}, {"2025-03-01T23:59", "11:59 PM"},
      {"2025-03-01T25:00", std::nullopt},  {"2025-03-01T9:30", std::nullopt}, {"2025-03-01T12:60", std::nullopt},
      {"2025-03-01", std::nullopt},        {"T12:3", std::nullopt},            {"T12:é0", std::nullopt},
  };
  for (const auto& [ts, start] : cases) EXPECT_EQ(twelve_hour_start(ts), start) << ts;
}

}  // namespace
