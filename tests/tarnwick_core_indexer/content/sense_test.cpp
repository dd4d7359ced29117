/*
 * Renders a sense document as one chunk of optional parts: heading, summary, entities, facets and
 * speakers. A part without content is left out together with its heading, and a document with no
 * parts gives no chunk, though the agent "sense" is still expected.
 */
#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;

// Speakers need both a truthy meeting_detected, where 1 will do, and a name that is not blank:
// ["Ana"," ",3] gives "Ana, 3". A facet is kept when it has at least a level.
const RenderCase kCases[] = {
    {"every section",
     R"json({"content_type":"meeting","emotional_register":"calm","activity_summary":"Planning","entities":[{"type":"person","name":"Ana","context":"host","level":"high"},{"name":""},{"name":"Bo"},"x"],"facets":[{"facet":"work","activity":"planning","level":"2"},{"facet":"home"},{"activity":"cooking","level":1},{"level":"low"},{}],"meeting_detected":true,"speakers":["Ana"," ",3]})json",
     {"## Sense: meeting · calm\n\nPlanning\n\n### Entities\n- person: Ana — host (high)\n- Bo\n\n### Facets\n"
      "- work: planning (2)\n- home\n- cooking (1)\n- (low)\n\n**Speakers:** Ana, 3"}},
    {"speakers without a meeting", R"json({"speakers":["Ana"],"meeting_detected":false})json", {}},
    {"speakers in a meeting", R"json({"speakers":["Ana"],"meeting_detected":1})json", {"**Speakers:** Ana"}},
    {"empty speakers in a meeting", R"json({"speakers":[""," "],"meeting_detected":true})json", {}},
    {"summary only, nameless entities", R"json({"activity_summary":" Cozinhar ","entities":[{}]})json",
     {"Cozinhar"}},
    {"only the register", R"json({"emotional_register":"tense","facets":"x"})json", {"## Sense: tense"}},
    {"empty object", "{}", {}},
    {"document that is an array", "[{}]", {}},
    {"document that does not parse", "{", {}},
};

TEST(Sense, Renders) {
  tarnwick_test::expect_render_cases(13, "20250301/default/091500_300/talents/sense.json", "sense", kCases);
}

}  // namespace
