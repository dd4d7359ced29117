/*
 * Checks how activity records become markdown chunks and how a segment key such as "093000_2700"
 * splits into a start and a duration. The render cases run whole records through the shared
 * helper; parse_segment_span is also tested alone, because in a chunk a refused key shows only as
 * a missing time line.
 */
#include "tarnwick_core_indexer/content/activities.h"

#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;
using namespace tarnwick_core_indexer::content;

// The time line spans the segments: 09:30 plus 2700 seconds gives 10:15, while 23:30 plus 7200
// seconds would pass midnight and stops at 23:59. One unusable segment removes the whole line.
// "hidden" goes by truthiness, so the text "no" gives "Hidden: yes" but 0 and false give no line.
// A level keeps its number form, 2 or 1.0.
const RenderCase kCases[] = {
    {"empty record", "{}\n", {"### Untitled activity"}},
    {"every field",
     R"json({"title":"Deep focus","activity":"deep_work","facet":"work","day":"20250301","segments":["093000_2700"],"level_avg":0.75,"description":" Writing ","details":"the chapter","participation":[{"name":"Ana"},{"entity_id":"bob"},{},"x",{"name":" ","entity_id":"cy"}],"story":{"body":"  Wrote all morning. ","topics":["writing"," ",3,"  focus "]},"hidden":"no"})json",
     {"### Deep focus\n- Activity: deep_work\n- Facet: work\n- Day: 20250301\n- Time: 09:30-10:15\n- Level: 0.75\n"
      "- Description: Writing\n- Details: the chapter\n- Participation: Ana, bob, cy\n\nWrote all morning.\n"
      "Topics: writing, focus\n- Hidden: yes"}},
    {"title from the id, null level, hidden zero", R"json({"id":"team_meeting","level_avg":null,"hidden":0})json",
     {"### Team Meeting\n- Activity: team_meeting\n- Level: "}},
    {"description as title, integer and float levels",
     "{\"description\":\"Lunch\",\"level_avg\":2}\n{\"activity\":\"ÉTÉ_plans\",\"level_avg\":1.0}\n",
     {"### Lunch\n- Level: 2\n- Description: Lunch", "### Été Plans\n- Activity: ÉTÉ_plans\n- Level: 1.0"}},
    {"time range capped at the end of the day", R"json({"segments":["230000_60","233000_7200"]})json",
     {"### Untitled activity\n- Time: 23:00-23:59"}},
    {"segments that give no time",
     "{\"segments\":[\"093000_2700\",5]}\n{\"segments\":[]}\n{\"segments\":\"093000_60\"}\n"
     "{\"segments\":[\"0930_60\"]}\n",
     {"### Untitled activity", "### Untitled activity", "### Untitled activity", "### Untitled activity"}},
    {"story without body or with a blank one, hidden false",
     R"json({"title":"x","story":{"body":"   ","topics":[]},"hidden":false})json", {"### x"}},
    {"story that is not an object", R"json({"title":"x","story":"body"})json", {"### x"}},
};

TEST(Activities, Renders) { tarnwick_test::expect_render_cases(2, "facets/work/activities/a.jsonl", "activity", kCases); }

TEST(Activities, ParseSegmentSpan) {
  // The start is in seconds since midnight: 9 * 3600 + 30 * 60 = 34200. The duration must fit 32
  // unsigned bits, so 4294967295 is accepted and one more is refused rather than wrapped. Missing
  // or extra characters, even a trailing space, refuse the key.
  const std::pair<std::string_view, std::optional<SegmentSpan>> cases[] = {
      {"093000_2700", SegmentSpan{34200, 2700}},
      {"235959_0", SegmentSpan{86399, 0}},
      {"000000_4294967295", SegmentSpan{0, 4294967295u}},
      {"000000_4294967296", std::nullopt},
      {"240000_1", std::nullopt},
      {"096000_1", std::nullopt},
      {"093060_1", std::nullopt},
      {"093000_", std::nullopt},
      {"093000_1_2", std::nullopt},
      {"09300_12", std::nullopt},
      {"093000x12", std::nullopt},
      {"093000_12 ", std::nullopt},
  };
  for (const auto& [key, span] : cases) EXPECT_EQ(parse_segment_span(key), span) << key;
}

}  // namespace
