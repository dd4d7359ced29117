// The transcripts commands' pieces that need no server: source switches, window ends, the byte
// budget, scan's pending slots and lines, and the speakers view.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/handlers/transcripts/clock_text.h"
#include "tarnwick_core_tarn_client/handlers/transcripts/read_request.h"
#include "tarnwick_core_tarn_client/handlers/transcripts/scan_view.h"
#include "tarnwick_core_tarn_client/handlers/transcripts/speakers_view.h"

namespace {

using namespace tarnwick_core_tarn_client::handlers::transcripts;
using tarnwick_core_tarn_client::JsonValue;

// The rows show three rules. With no flag the result is transcripts and agents, without percepts.
// A full or raw flag picks a preset: full turns on all three, raw leaves agents off. Naming
// sources one by one replaces the default with just those named, so transcripts plus percepts
// gives {true, true, false} and agents does not creep back in.
TEST(TranscriptsRead, SourceSwitches) {
  const struct {
    SourceFlags flags;
    // Positional initialisers follow the order transcripts, percepts, agents, as the three
    // single-source rows show. Reordering the fields of SourceSwitches would silently change what
    // these rows mean.
    SourceSwitches sent;
  } cases[] = {
      {{}, {true, false, true}},
      {{.full = true}, {true, true, true}},
      {{.raw = true}, {true, true, false}},
      {{.transcripts = true}, {true, false, false}},
      {{.percepts = true}, {false, true, false}},
      {{.agents = true}, {false, false, true}},
      {{.transcripts = true, .percepts = true}, {true, true, false}},
      {{.percepts = true, .agents = true}, {false, true, true}},
      {{.transcripts = true, .agents = true}, {true, false, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(source_switches(c.flags), c.sent) << c.flags.full << c.flags.raw << c.flags.transcripts
                                                << c.flags.percepts << c.flags.agents;
  }
}

// A start is six characters read as three two-character numbers for hours, minutes and seconds;
// the length is in minutes and the end wraps within a day, so 23:30:00 plus 60 gives 00:30:00. The
// pieces are not range-checked: hour 99 wraps to 03, and "-1-1-1" is minus 3661 seconds, which
// lands on 22:58:59. A wrong length, a space or a bare sign gives no end at all.
TEST(TranscriptsRead, WindowEnds) {
  const struct {
    std::string start;
    // The extreme rows need the length reduced before it is scaled to seconds, or the product
    // would overflow. INT64_MAX modulo 1440 is 1087 minutes, or 18:07; INT64_MIN leaves -1088,
    // which wraps to 352 minutes, or 05:52.
    std::int64_t length;
    std::optional<std::string> end;
  } cases[] = {
      {"000000", 30, "003000"},
      {"233000", 60, "003000"},
      {"000000", -30, "233000"},
      {"093015", 1440, "093015"},
      {"000000", INT64_MAX, "180700"},
      {"000000", INT64_MIN, "055200"},
      {"235959", INT64_MAX, "180659"},
      {"-1-1-1", 0, "225859"},
      {"+1+1+1", 0, "010101"},
      {"990000", 0, "030000"},
      {"0930", 30, std::nullopt},
      {"0930000", 30, std::nullopt},
      {"09 000", 30, std::nullopt},
      {"0-0000", 30, std::nullopt},
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 30, std::nullopt},  // six bytes, three letters
  };
  for (const auto& c : cases) EXPECT_EQ(window_end(c.start, c.length), c.end) << c.start << " " << c.length;
}

// A budget of 0 means no limit, and text exactly as long as the budget is not cut. The budget
// covers the text alone, since the closing newline is added on top of it. The truncation note goes
// to stderr, so stdout stays pure markdown.
TEST(TranscriptsRead, BudgetsMarkdown) {
  EXPECT_EQ(budget_markdown("abc", 0).stdout_text, "abc\n");
  EXPECT_EQ(budget_markdown("abc", 3).stdout_text, "abc\n");
  EXPECT_EQ(budget_markdown("abc", 3).stderr_text, "");
  // The text is four bytes and a cut at 3 would keep the first byte of the two-byte letter, so the
  // cut moves back to 2. The note still reports the full size and the budget asked for, not the
  // bytes kept.
  const BudgetedMarkdown cut = budget_markdown("ab\xc3\xa9", 3);  // "é" would be split
  EXPECT_EQ(cut.stdout_text, "ab\n");
  EXPECT_EQ(cut.stderr_text, "[truncated: 4 bytes total, --max 3]\n");
  // The three-byte euro sign starts at offset 16383, so a cut at 16384 would keep one byte of it
  // and the output falls back to 16383 letters.
  const std::string big = std::string(16383, 'x') + "\xe2\x82\xac" + std::string(3614, 'y');  // 20,000 bytes
  const BudgetedMarkdown note = budget_markdown(big, 16384);
  EXPECT_EQ(note.stdout_text, std::string(16383, 'x') + "\n");
  EXPECT_EQ(note.stderr_text, "[truncated: 20,000 bytes total, --max 16,384]\n");
  // Seven digits check that the thousands separator is repeated, not placed once.
  EXPECT_EQ(budget_markdown(std::string(1234568, 'z'), 1234567).stderr_text,
            "[truncated: 1,234,568 bytes total, --max 1,234,567]\n");
}

// The text is split at its first colon, and the result is hours times 60 plus minutes. In
// "09:30:00" the second piece is "30:00", which is not a number and counts as 0, hence 540 rather
// than 570. Text without a colon gives 0, signs are accepted ("-1:30" is -60 + 30), and a leading
// space spoils its piece, so " 1:2" is 2.
TEST(TranscriptsScan, ClockMinutes) {
  const struct {
    std::string text;
    std::int64_t minutes;
  } cases[] = {
      {"09:30", 570}, {"09:30:00", 540}, {"None", 0},   {"", 0},      {"10", 0},      {"-1:30", -30},
      {"x:15", 15},   {"+2:+5", 125},    {"1:2:3", 60}, {" 1:2", 2},  {"24:00", 1440},
  };
  for (const auto& c : cases) EXPECT_EQ(clock_minutes(c.text), c.minutes) << c.text;
  // Reply pieces may be any 64-bit numbers; the sum does not wrap.
  EXPECT_EQ(clock_minutes("9223372036854775807:9223372036854775807"),
            static_cast<__int128>(INT64_MAX) * 61);
  // The left side is 60 times the right, so a result clamped to 64 bits would make the two equal
  // and lose their order.
  EXPECT_GT(clock_minutes("9223372036854775807:0"), clock_minutes("0:9223372036854775807"));
}

// Builds a reply's segment list in which each entry has pending audio, so the slot tests vary
// nothing but the start text.
JsonValue pending(std::vector<std::string> starts) {
  JsonValue segments = JsonValue::array();
  for (auto& start : starts) segments.push_back({{"start", start}, {"data_state", {{"audio", "pending"}}}});
  return segments;
}

// Slots are quarter hours: the minute is rounded down to a multiple of 15 and the end is 15
// minutes later. Hour and minute come from fixed byte positions, 0-1 and 3-4, which is why "9:5"
// and "0930" are too short while "\xc3\xa9:00" still yields a slot. Rounding goes towards minus
// infinity, so minute -5 falls in -15. The expected slot at 00:00 precedes -1:-15, so callers
// cannot count on slots sorted by time.
TEST(TranscriptsScan, PendingBuckets) {
  using Buckets = std::vector<PendingBucket>;
  // Minute 52 rounds down to 45, and the end at minute 60 carries into the next hour.
  EXPECT_EQ(pending_buckets(pending({"09:52:10"})), (Buckets{{"09:45", "10:00", {"09:52:10"}}}));
  // The carry past hour 23 wraps to "00:00" instead of printing "24:00".
  EXPECT_EQ(pending_buckets(pending({"23:50:00"})), (Buckets{{"23:45", "00:00", {"23:50:00"}}}));
  // The starts inside a slot come out sorted although the input is not, and they keep their
  // original text, seconds or none.
  EXPECT_EQ(pending_buckets(pending({"09:05:00", "10:14:59", "09:00:00", "09:14"})),
            (Buckets{{"09:00", "09:15", {"09:00:00", "09:05:00", "09:14"}}, {"10:00", "10:15", {"10:14:59"}}}));
  // Pieces that are not numbers count as 0; a sign and a digit is a number.
  EXPECT_EQ(pending_buckets(pending({"ab:cd", "-1:-5"})),
            (Buckets{{"00:00", "00:15", {"ab:cd"}}, {"-1:-15", "-1:00", {"-1:-5"}}}));
  // Starts too short for both pieces, or cut inside a character by them, have no slot.
  EXPECT_EQ(pending_buckets(pending({"9:5", "0930", "\xc3\xa9:00", "09:0\xc3\xa9", "0\xc3\xa9:00"})),
            (Buckets{{"00:00", "00:15", {"\xc3\xa9:00"}}}));
  // Only pending audio with a string start counts.
  JsonValue others = JsonValue::parse(R"([{"start": "09:00", "data_state": {"audio": "done"}},
      {"start": 900, "data_state": {"audio": "pending"}}, {"start": "09:00"}, 5])");
  // The four entries fail for different reasons: audio already done, a numeric start, no
  // data_state, and an element that is not an object. Odd entries are skipped without an error.
  EXPECT_TRUE(pending_buckets(others).empty());
}

// An absent list, or one that is not an array, prints as "(none)". Values are shown in Python
// style, so a missing end reads "None" and a JSON true reads "True". A pending start is attached
// to a range through its slot: 09:52:10 lies in 09:45 to 10:00, so it shows under 09:00 - 10:00
// and not under the range that begins at 10:00. The note lists starts in time order even when the
// reply does not.
TEST(TranscriptsScan, Lines) {
  const struct {
    std::string reply;
    std::vector<std::string> lines;
  } cases[] = {
      {R"({})", {"Transcripts:", "  (none)", "Percepts:", "  (none)"}},
      {R"({"audio": [{"start": "09:00", "end": "10:00"}], "screen": [{"start": "08:00"}],
           "segments": [{"start": "09:52:10", "data_state": {"audio": "pending"}},
                        {"start": "09:05:00", "data_state": {"audio": "pending"}}]})",
       {"Transcripts:", "  09:00 - 10:00 (2 segments pending at 09:05:00, 09:52:10)", "Percepts:", "  08:00 - None"}},
      {R"({"audio": [{"start": "09:00:00", "end": "10:00:00"}, {"start": "10:00", "end": "11:00"}],
           "segments": [{"start": "09:52:10", "data_state": {"audio": "pending"}}]})",
       {"Transcripts:", "  09:00:00 - 10:00:00 (1 segment pending at 09:52:10)", "  10:00 - 11:00", "Percepts:",
        "  (none)"}},
      {R"({"audio": [{"start": "23:00", "end": "23:59"}],
           "segments": [{"start": "23:50:00", "data_state": {"audio": "pending"}}]})",
       {"Transcripts:", "  23:00 - 23:59", "Percepts:", "  (none)"}},
      {R"({"audio": "x", "screen": [{"start": 5, "end": true}]})",
       {"Transcripts:", "  (none)", "Percepts:", "  5 - True"}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_lines(JsonValue::parse(c.reply)), c.lines) << c.reply;
}

// The chunks cover the fallbacks one by one: a full entry, a non-audio chunk that must be dropped,
// a null name, an absent name, an unknown state, and a state of the wrong type.
TEST(TranscriptsSpeakers, ResultAndLines) {
  const JsonValue reply = JsonValue::parse(R"({"chunks": [
      {"type": "audio", "sentence_id": 3, "speaker_source": "voice", "time": "09:00:01", "markdown": "Hi",
       "has_embedding": true, "speaker_actionable": true,
       "speaker_label": {"name": "Ana", "confidence_state": "confirmed"}},
      {"type": "screen", "sentence_id": 4},
      {"type": "audio", "sentence_id": 5, "time": 12, "speaker_label": {"name": null, "entity_id": "e1"}},
      {"type": "audio", "speaker_label": {"entity_id": "e2", "confidence": 0.5}},
      {"type": "audio", "speaker_label": {"name": "Bo", "confidence_state": "unknown"}},
      {"type": "audio", "speaker_label": {"entity_id": "e3", "confidence": "high", "confidence_state": 1}}
  ]})");
  const JsonValue result = speakers_result("20250101", "cam", "090000_300", reply);
  // Comparing the dumped text makes key order part of the contract. Absent time and markdown
  // become the string "None", absent ids and sources stay null, and the number 12 turns into the
  // string "12". The speaker object carries over the label keys that were present, without filling
  // in the others.
  EXPECT_EQ(result.dump(),
            R"({"day":"20250101","stream":"cam","segment_key":"090000_300","speaker_labels":{},"sentences":[)"
            R"({"sentence_id":3,"speaker_source":"voice","time":"09:00:01","text":"Hi","has_embedding":true,"actionable":true,"speaker":{"name":"Ana","confidence_state":"confirmed"}},)"
            R"({"sentence_id":5,"speaker_source":null,"time":"12","text":"None","has_embedding":false,"actionable":false,"speaker":{"name":null,"entity_id":"e1"}},)"
            R"({"sentence_id":null,"speaker_source":null,"time":"None","text":"None","has_embedding":false,"actionable":false,"speaker":{"entity_id":"e2","confidence":0.5}},)"
            R"({"sentence_id":null,"speaker_source":null,"time":"None","text":"None","has_embedding":false,"actionable":false,"speaker":{"name":"Bo","confidence_state":"unknown"}},)"
            R"({"sentence_id":null,"speaker_source":null,"time":"None","text":"None","has_embedding":false,"actionable":false,"speaker":{"entity_id":"e3","confidence":"high","confidence_state":1}}]})");
  // An absent name falls back to the entity id, but a name that is present and null does not: the
  // e1 entry prints "unknown voice". A state of "unknown" hides the name as well, as with Bo, and
  // an absent or non-string state prints as [unknown].
  EXPECT_EQ(speakers_lines(result),
            (std::vector<std::string>{
                "Speakers for 20250101/cam/090000_300:",
                "  * #3 voice 09:00:01 Ana [confirmed] Hi",
                "  - #5 None 12 unknown voice [unknown] None",
                "  - #None None None e2 [unknown] None",
                "  - #None None None unknown voice [unknown] None",
                "  - #None None None e3 [unknown] None",
                "",
                "* actionable: tarn call speakers correct <day> <stream> <segment> <source> <sentence-id> <new-speaker>",
                "- not actionable: tarn call speakers tag-owner <day> <stream> <segment> <source> <sentence-id>",
            }));
  // With no chunks the heading is followed directly by "(none)", while speaker_labels passes
  // through unchanged.
  const JsonValue empty = speakers_result("d", "s", "k", JsonValue::parse(R"({"speaker_labels": {"a": 1}})"));
  EXPECT_EQ(empty["speaker_labels"], (JsonValue{{"a", 1}}));
  EXPECT_EQ(speakers_lines(empty)[1], "  (none)");
}

}  // namespace
