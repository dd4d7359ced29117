/*
 * Renders a screen document as its trimmed narrative followed by an entities section, which is
 * written even when there is nothing to list. An array gives no chunk.
 */
#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;

// An entity with a type but no name keeps the gap, as in "person:  (owner)". Name 0 and role false
// count as empty, so that entity is left out and the heading says "Not specified".
const RenderCase kCases[] = {
    {"empty object still gives the entities heading", "{}", {"## Entities\n\nNot specified"}},
    {"narrative and entities of every shape",
     R"json({"narrative":"  Reading mail  ","entities":[{"role":"reviewer"},{"type":"person","role":"owner"},
             {"type":"app","name":"Mail","context":"inbox"},{"name":"Zoë","context":"chat"},"x",{},{"type":""}]})json",
     {"Reading mail\n\n## Entities\n\n- Entity (reviewer)\n- person:  (owner)\n- app: Mail - inbox\n"
      "- Zoë - chat"}},
    {"numeric narrative, falsy narrative", R"json({"narrative":3.0,"entities":[{"name":0,"role":false}]})json",
     {"3.0\n\n## Entities\n\nNot specified"}},
    {"entities that are not an array", R"json({"narrative":false,"entities":{"name":"x"}})json",
     {"## Entities\n\nNot specified"}},
    {"document that is an array", "[1,2]", {}},
};

TEST(Screen, Renders) {
  tarnwick_test::expect_render_cases(12, "20250301/default/091500_300/talents/screen.json", "screen", kCases);
}

}  // namespace
