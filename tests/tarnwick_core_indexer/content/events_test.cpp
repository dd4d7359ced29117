/*
 * Checks the chunk rendered from an event record in its two forms, occurred and planned; a record
 * without a title yields nothing.
 */
#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;

// A present but falsy "occurred" (false, 0, "" or null) makes the event planned; a missing one
// doesn't. Times are cut to five characters, not bytes: "środa 10:00" becomes "środa", which takes
// six bytes. The creation line appears only for planned events and needs a source of eight digits
// followed by "/".
const RenderCase kCases[] = {
    {"planned event",
     R"json({"title":"Review","type":"MEETING","occurred":false,"start":"2025-03-01T10:00","end":"2025-03-01T11:00","participants":["Ana","",null,"Bo"],"source":"20250301/talents/x.md","summary":"Quarterly","details":"Room 4"})json",
     {"### Planned Meeting: Review\n\n**Time Scheduled:** 2025- - 2025-\n**Expected Participants:** Ana, Bo\n"
      "**Created on:** 2025-03-01\n\nQuarterly\n\nRoom 4\n"}},
    {"same event without occurred",
     R"json({"title":"Review","start":"10:00","end":5,"participants":["Ana"],"source":"20250301/x"})json",
     {"### Event: Review\n\n**Time Occurred:** 10:00\n**Participants:** Ana\n"}},
    {"no title, empty title", "{}\n{\"title\":\"\"}\n{\"type\":\"call\"}\n", {}},
    {"numeric start, numeric title", R"json({"title":7,"start":5,"occurred":true})json", {"### Event: 7\n\n"}},
    {"falsy occurred values plan the event, short or wrong sources give no creation line",
     "{\"title\":\"a\",\"occurred\":0,\"source\":\"2025030/x\"}\n"
     "{\"title\":\"b\",\"occurred\":\"\",\"source\":\"2025030a/x\"}\n"
     "{\"title\":\"c\",\"occurred\":null,\"source\":\"20250301\"}\n",
     {"### Planned Event: a\n\n", "### Planned Event: b\n\n", "### Planned Event: c\n\n"}},
    {"characters, not bytes, and empty participants",
     R"json({"title":"Feira","type":"mercado","start":"środa 10:00","participants":[""," "],"summary":"  "})json",
     {"### Mercado: Feira\n\n**Time Occurred:** środa\n**Participants:**  \n\n  \n"}},
};

TEST(Events, Render) { tarnwick_test::expect_render_cases(1, "facets/work/events/20250301.jsonl", "event", kCases); }

}  // namespace
