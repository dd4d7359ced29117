/*
 * Checks the chunks rendered from browser records: one for an added or updated block with text and
 * one for a page start, none for other kinds.
 */
#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;

// Kinds are compared after trimming but with case, so " heading " gets "###" and "Heading" stays
// plain text. The page title falls back to the site, then the url, then "Browser Page"; a site
// used this way still appears in the line below, as in "## s\n\ns".
const RenderCase kCases[] = {
    {"deltas",
     "{\"t\":\"delta\",\"op\":\"add\",\"block\":{\"text\":\" New text \"}}\n"
     "{\"t\":\"delta\",\"op\":\" update \",\"block\":{\"text\":42}}\n"
     "{\"t\":\"delta\",\"op\":\"delete\",\"block\":{\"text\":\"x\"}}\n"
     "{\"t\":\"delta\",\"op\":\"update\",\"block\":\"x\"}\n"
     "{\"t\":\"delta\",\"op\":\"update\",\"block\":{\"text\":\"\"}}\n",
     {"New text", "42"}},
    {"bare page start", R"json({"t":"segment_start"})json", {"## Browser Page"}},
    {"page start with blocks",
     R"json({"t":"segment_start","title":"Docs","site":"example.org","url":"https://example.org/a","adapter":"chrome","blocks":[{"type":"heading","text":"Intro"},{"text":"Body"},"x",{"type":" heading ","text":"Más"},{"type":"heading","text":""},{"type":"Heading","text":"Tail"}]})json",
     {"## Docs\n\nchrome · example.org\n\n### Intro\nBody\n### Más\nTail"}},
    {"heading falls back to site, then url",
     "{\"t\":\" segment_start \",\"site\":\"s\"}\n{\"t\":\"segment_start\",\"url\":\"https://e.org\",\"blocks\":{}}\n",
     {"## s\n\ns", "## https://e.org"}},
    {"other record kinds", "{\"t\":\"other\"}\n{}\n{\"t\":1}\n", {}},
};

TEST(Browser, Renders) {
  tarnwick_test::expect_render_cases(7, "20250301/default/091500_300/browser_chrome.jsonl", "browser", kCases);
}

}  // namespace
