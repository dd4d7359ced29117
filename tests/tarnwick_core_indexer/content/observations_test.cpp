/*
 * Renders observation records, one chunk for each JSON line, as "- content" with the day added in
 * parentheses when it has a value.
 */
#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;

// Content is not trimmed: "  x " gives "-   x ". A day of 0 or "" counts as absent.
const RenderCase kCases[] = {
    {"content and day", R"json({"content":"Likes tea","source_day":"20250301"})json",
     {"- Likes tea (observed: 20250301)"}},
    {"empty record", "{}", {"- "}},
    {"any content value, numeric day", R"json({"content":{"a":1},"source_day":20250301})json",
     {"- {\"a\":1} (observed: 20250301)"}},
    {"falsy day", "{\"content\":null,\"source_day\":0}\n{\"content\":\"  x \",\"source_day\":\"\"}\n",
     {"- ", "-   x "}},
    {"non-ASCII and a float", R"json({"content":"Gosta de café","source_day":2.5})json",
     {"- Gosta de café (observed: 2.5)"}},
};

TEST(Observations, Render) {
  tarnwick_test::expect_render_cases(10, "facets/work/entities/ana/observations.jsonl", "observation", kCases);
}

}  // namespace
