/*
 * Produces file contents for numbered index families by filling JSON or markdown templates with
 * random words, names and numbers. FamilyRecordWriter::file picks the builder for a family;
 * builders for line-based families append one JSON object per line, and the others return one
 * whole document. All draws come from the writer's single random engine, so a result depends on
 * the seed and on the calls made before it, and a fresh writer is needed to repeat it. Fields that
 * cycle with the record index, such as hours and record kinds, do not depend on the seed.
 */
#include "family_records.h"

#include <fmt/core.h>

#include <array>

namespace family_records {
namespace {

// These words are pasted into JSON strings without escaping, so they must not contain quotes,
// backslashes or control characters; the same holds for the two lists below. "café" and "señal"
// put multi-byte UTF-8 characters into the text.
constexpr std::array<std::string_view, 14> kWords = {"review", "design", "copy",   "timeline", "budget", "garden", "run",
                                                     "doctor", "meeting", "draft", "plan",     "coffee", "café",   "señal"};
constexpr std::array<std::string_view, 6> kPeople = {"Alice Moreau", "Ben Okafor", "Chen Wei",
                                                     "Dana Ruiz",    "Eli Novak",  "Farah Haddad"};
constexpr std::array<std::string_view, 3> kFacets = {"work", "home", "health"};

}  // namespace

// The views point into string literals, so they stay valid after the writer is gone.
std::string_view FamilyRecordWriter::word() { return kWords[pick(kWords.size())]; }
std::string_view FamilyRecordWriter::person() { return kPeople[pick(kPeople.size())]; }

// Words are separated by single spaces with no final period; a count of zero or less gives an
// empty string and draws nothing.
std::string FamilyRecordWriter::sentence(int words) {
  std::string out;
  for (int i = 0; i < words; ++i) {
    if (i > 0) out.push_back(' ');
    out += word();
  }
  return out;
}

std::string FamilyRecordWriter::segment_key() {
  // Hour and minute, seconds fixed at 00, then a length from 300 to 1800 in steps of 300. Draws of
  // 7, 5 and 2 give "070500_900".
  return fmt::format("{:02}{:02}00_{}", pick(24), pick(60), 300 * (1 + pick(6)));
}

// The numbers are the callers' way to name a family, so a builder must keep its number. 0 and
// anything above 14 fall through to markdown.
std::string FamilyRecordWriter::file(std::uint8_t family, int records) {
  switch (family) {
    case 1: return events(records);
    case 2: return activities(records);
    case 3: return action_logs(records);
    case 4: return imported_entries(records);
    case 5: return transcript(records);
    case 6: return chat(records);
    case 7: return browser(records);
    case 8: return talent_records(records);
    case 9: return entities(records);
    case 10: return observations(records);
    case 11: return documents(records);
    case 12: return screen(records);
    case 13: return sense(records);
    case 14: return morning_briefing(records);
    default: return markdown(records);
  }
}

std::string FamilyRecordWriter::events(int records) {
  std::string out;
  for (int i = 0; i < records; ++i) {
    // One event in three, on average, is marked as not having occurred.
    const bool planned = pick(3) == 0;
    out += fmt::format(
        R"({{"title": "{}", "type": "meeting", "occurred": {}, "start": "{:02}:00", "end": "{:02}:30", )"
        R"("participants": ["{}", "{}"], "source": "20240101/talents/flow.md", "summary": "{}", "details": "{}"}})",
        sentence(3), planned ? "false" : "true", 8 + i % 10, 8 + i % 10, person(), person(), sentence(12), sentence(8));
    out += "\n";
  }
  return out;
}

std::string FamilyRecordWriter::activities(int records) {
  std::string out;
  for (int i = 0; i < records; ++i) {
    // The template is split into adjacent raw literals that the compiler joins, so the comma and
    // space at the end of one piece are part of the JSON. level_avg is not padded: a draw of 5
    // gives 0.5, not 0.05. One participant is given by name and the other by entity id, so both
    // forms occur in each record.
    out += fmt::format(
        R"({{"title": "{}", "activity": "deep_work", "facet": "{}", "day": "20240101", "segments": ["{}", "{}"], )"
        R"("level_avg": 0.{}, "description": "{}", "participation": [{{"name": "{}"}}, {{"entity_id": "chen_wei"}}], )"
        R"("story": {{"body": "{}", "topics": ["{}", "{}"]}}, "hidden": {}}})",
        sentence(2), kFacets[pick(kFacets.size())], segment_key(), segment_key(), pick(100), sentence(10), person(),
        sentence(20), word(), word(), pick(5) == 0 ? "true" : "false");
    out += "\n";
  }
  return out;
}

std::string FamilyRecordWriter::action_logs(int records) {
  std::string out;
  for (int i = 0; i < records; ++i) {
    out += fmt::format(
        R"({{"action": "create_{}", "actor": "tarn", "source": "chat", "timestamp": "2024-01-01T{:02}:{:02}:00Z", )"
        R"("use_id": "u{}", "params": {{"title": "{}", "body": "{}", "count": {}}}}})",
        word(), pick(24), pick(60), pick(100000), sentence(3), sentence(40), pick(10));
    out += "\n";
  }
  return out;
}

std::string FamilyRecordWriter::imported_entries(int records) {
  // The newline sits in an ordinary literal because a raw one would write a backslash and an n.
  // This header line comes on top of the requested records, so 5 records make 6 lines.
  std::string out = R"({"import": {"source": "notes"}})" "\n";
  for (int i = 0; i < records; ++i) {
    // Cycles through a note, a highlight, a calendar event and an entry with no type, so four or
    // more records cover all the shapes.
    switch (i % 4) {
      case 0:
        out += fmt::format(R"({{"type": "note", "title": "{}", "tags": ["{}", ""], "wikilinks": ["{}"], "content": "{}"}})",
                           sentence(3), word(), word(), sentence(30));
        break;
      case 1:
        out += fmt::format(R"({{"type": "highlight", "book_title": "{}", "author": "{}", "page": {}, "content": "{}"}})",
                           sentence(3), person(), pick(400), sentence(15));
        break;
      case 2:
        out += fmt::format(
            R"({{"type": "calendar_event", "title": "{}", "ts": "2024-01-01T{:02}:{:02}:00", "duration_minutes": 30, )"
            R"("attendees": [{{"name": "{}"}}, {{"email": "x@example.org"}}], "content": "{}"}})",
            sentence(3), pick(24), pick(60), person(), sentence(10));
        break;
      default:
        out += fmt::format(R"({{"title": "{}", "content": "{}"}})", sentence(3), sentence(20));
        break;
    }
    out += "\n";
  }
  return out;
}

std::string FamilyRecordWriter::transcript(int records) {
  std::string out = R"({"title": "Imported conversation"})" "\n";
  for (int i = 0; i < records; ++i) {
    // The record index serves as seconds: i = 75 gives 00:01:15. Minutes wrap after an hour, so i
    // = 3600 is 00:00:00 again. Speakers alternate, starting with the user.
    out += fmt::format(R"({{"start": "00:{:02}:{:02}", "speaker": "{}", "text": "{}"}})", i / 60 % 60, i % 60,
                       i % 2 == 0 ? "user" : "assistant", sentence(25));
    out += "\n";
  }
  return out;
}

std::string FamilyRecordWriter::chat(int records) {
  std::string out;
  for (int i = 0; i < records; ++i) {
    // The order makes a small conversation: the owner writes, a talent starts, it finishes, and
    // the reply follows. A count that is not a multiple of four stops partway through.
    switch (i % 4) {
      case 0: out += fmt::format(R"({{"kind": "owner_message", "text": "{}"}})", sentence(12)); break;
      case 1: out += fmt::format(R"({{"kind": "talent_spawned", "name": "scout", "task": "{}"}})", sentence(5)); break;
      case 2: out += fmt::format(R"({{"kind": "talent_finished", "name": "scout", "summary": "{}"}})", sentence(8)); break;
      default: out += fmt::format(R"({{"kind": "tarn_message", "text": "{}"}})", sentence(30)); break;
    }
    out += "\n";
  }
  return out;
}

std::string FamilyRecordWriter::browser(int records) {
  std::string out = fmt::format(
      R"({{"t": "segment_start", "title": "{}", "site": "example.org", "url": "https://example.org/{}", )"
      R"("adapter": "chrome", "blocks": [{{"type": "heading", "text": "{}"}}, {{"type": "paragraph", "text": "{}"}}]}})",
      sentence(4), word(), sentence(3), sentence(40));
  out += "\n";
  // The segment_start line counts as the first record, so the loop starts at 1 and a count of 0 or
  // 1 still gives that line. Every third index is a delete: 7 records make one start, four adds
  // and two deletes.
  for (int i = 1; i < records; ++i) {
    out += fmt::format(R"({{"t": "delta", "op": "{}", "block": {{"type": "paragraph", "text": "{}"}}}})",
                       i % 3 == 0 ? "delete" : "add", sentence(20));
    out += "\n";
  }
  return out;
}

std::string FamilyRecordWriter::talent_records(int records) {
  std::string out;
  for (int i = 0; i < records; ++i) {
    // The digit is 1 to 9, so confidence lies between 0.1 and 0.9.
    out += fmt::format(R"({{"decision": "{}", "who": ["{}", "{}"], "confidence": 0.{}, "day": "20240101"}})",
                       sentence(8), person(), person(), 1 + pick(9));
    out += "\n";
  }
  return out;
}

std::string FamilyRecordWriter::entities(int records) {
  std::string out;
  for (int i = 0; i < records; ++i) {
    // The id is unique within a file, but names come from a list of six, so from the seventh
    // record on at least one name must repeat under different ids.
    out += fmt::format(
        R"({{"id": "p{}", "type": "Person", "name": "{}", "description": "{}", "tags": ["{}"], "aka": ["{}"], )"
        R"("team": "{}", "projects": ["{}", "{}"], "last_seen": "20240101"}})",
        i, person(), sentence(10), word(), word(), word(), word(), word());
    out += "\n";
  }
  return out;
}

std::string FamilyRecordWriter::observations(int records) {
  std::string out;
  for (int i = 0; i < records; ++i) {
    // Days run from 20240101 to 20240128 and then repeat, so record 28 is 20240101 again.
    out += fmt::format(R"({{"content": "{}", "source_day": "202401{:02}"}})", sentence(12), 1 + i % 28);
    out += "\n";
  }
  return out;
}

std::string FamilyRecordWriter::documents(int items) {
  std::string parties, provisions, dates;
  for (int i = 0; i < items; ++i) {
    // Used by all three lists: the separator precedes each item but the first. With no items the
    // lists stay empty and the document is still valid JSON.
    const std::string_view comma = i > 0 ? ", " : "";
    parties += fmt::format(R"({}{{"name": "{}", "role": "{}", "formal_term": "Party {}", "context": "{}"}})", comma,
                           person(), word(), i, sentence(6));
    provisions += fmt::format(R"({}{{"type": "{}", "text": "{}", "applies_to": "{}"}})", comma, word(), sentence(15),
                              person());
    // The month is a single digit after a fixed 0, which is why the cycle stops at nine: i = 8
    // gives 2024-09-01 and i = 9 gives 2024-01-01.
    dates += fmt::format(R"({}{{"date": "2024-0{}-01", "meaning": "{}"}})", comma, 1 + i % 9, sentence(3));
  }
  // Parties, provisions and dates grow with the item count, while assets and conditions hold one
  // entry each whatever the count.
  return fmt::format(
      R"({{"overview": "{}", "parties": [{}], "key_provisions": [{}], "assets": [{{"name": "{}", "asset_type": )"
      R"("unspecified", "disposition": "{}"}}], "conditions": [{{"trigger": "{}", "effect": "{}", "date_or_timing": )"
      R"("yearly"}}], "important_dates": [{}], "summary": "{}"}})",
      sentence(20), parties, provisions, word(), sentence(4), sentence(3), sentence(6), dates, sentence(25));
}

std::string FamilyRecordWriter::screen(int items) {
  std::string entities;
  for (int i = 0; i < items; ++i) {
    entities += fmt::format(R"({}{{"type": "person", "name": "{}", "role": "{}", "context": "{}"}})", i > 0 ? ", " : "",
                            person(), word(), sentence(5));
  }
  // The narrative stays at 60 words; the entity list is what scales with the item count.
  return fmt::format(R"({{"narrative": "{}", "entities": [{}]}})", sentence(60), entities);
}

std::string FamilyRecordWriter::sense(int items) {
  std::string entities, facets;
  // Each pass adds one entity and one facet entry, so both lists have the same length. Facets come
  // from a list of three and repeat in longer documents.
  for (int i = 0; i < items; ++i) {
    const std::string_view comma = i > 0 ? ", " : "";
    entities += fmt::format(R"({}{{"type": "person", "name": "{}", "context": "{}", "level": "high"}})", comma,
                            person(), sentence(4));
    facets += fmt::format(R"({}{{"facet": "{}", "activity": "{}", "level": "medium"}})", comma,
                          kFacets[pick(kFacets.size())], sentence(2));
  }
  return fmt::format(
      R"({{"content_type": "meeting", "emotional_register": "calm", "activity_summary": "{}", "entities": [{}], )"
      R"("facets": [{}], "meeting_detected": true, "speakers": ["{}", "{}"]}})",
      sentence(25), entities, facets, person(), person());
}

std::string FamilyRecordWriter::morning_briefing(int items) {
  std::string your_day, bullets, reading;
  for (int i = 0; i < items; ++i) {
    const std::string_view comma = i > 0 ? ", " : "";
    your_day += fmt::format(R"({}{{"time": "{:02}:00", "text": "{}"}})", comma, 8 + i % 12, sentence(6));
    bullets += fmt::format(R"({}"{}")", comma, sentence(8));
    reading += fmt::format(R"({}{{"facet": "{}", "summary": "{}"}})", comma, kFacets[pick(kFacets.size())],
                           sentence(12));
  }
  // Inside a raw literal \n stays a backslash and an n, which is the JSON escape, so a parser
  // turns it into a blank line between the two sentences; a real newline would make the string
  // invalid. The bullets are used twice, so "yesterday" and "forward_look" hold the same text.
  return fmt::format(
      R"({{"metadata": {{"coverage_preamble": "{}\n\n{}"}}, "your_day": [{}], "yesterday": [{}], )"
      R"("needs_attention": [{{"text": "{}"}}], "forward_look": [{}], "reading": [{}]}})",
      sentence(8), sentence(5), your_day, bullets, sentence(6), bullets, reading);
}

std::string FamilyRecordWriter::markdown(int sections) {
  std::string out = fmt::format("# {}\n", sentence(2));
  // The leading newline puts a blank line before each heading. A count of 0 leaves just the title
  // line.
  for (int i = 0; i < sections; ++i) out += fmt::format("\n## {}\n{}.\n", sentence(2), sentence(20));
  return out;
}

}  // namespace family_records
