/*
 * Feeds whole briefing documents to content production as family 14 and compares the resulting
 * chunk text character for character. An object gives one chunk with five sections in a fixed
 * order, and a section with nothing to show says "Nothing to report." An array or a document that
 * does not parse gives no chunk. The shared runner also asks for the agent "morning_briefing" and
 * no warnings in each case, so those two documents still name the agent.
 */
#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;

constexpr std::uint8_t kFamily = 14;
constexpr std::string_view kPath = "20250301/talents/morning_briefing.json";

// The four sections after "Your Day" when none of them has anything.
const std::string kQuietRest =
    "\n\n## Yesterday\n\nNothing to report.\n\n## Needs Attention\n\nNothing to report.\n\n## Forward Look\n\n"
    "Nothing to report.\n\n## Reading\n\nNothing to report.";

// Strings at namespace scope in one file are initialised in the order they are defined, so
// kQuietRest must stay above this line and both above kCases, which copies their text.
const std::string kAllQuiet = "## Your Day\n\nNothing to report." + kQuietRest;

// The sections differ in what they accept: a bare "plain" in your_day or "Call Bo" in
// needs_attention is dropped, while forward_look keeps bare values and writes 1.0 as "1.0" and an
// object as compact JSON.
const RenderCase kCases[] = {
    {"only your_day", R"json({"your_day":[{"time":"08:00","text":"Standup"}]})json",
     {"## Your Day\n\n- **08:00** — Standup" + kQuietRest}},
    {"empty object: five quiet sections", "{}", {kAllQuiet}},
    {"preamble with an empty middle line and CRLF",
     R"json({"metadata":{"coverage_preamble":"  Covers Monday\r\n\nfrom all streams "}})json",
     {"> Covers Monday\n>\n> from all streams\n\n" + kAllQuiet}},
    {"metadata that is not an object is ignored", R"json({"metadata":"Covers","your_day":"Standup"})json",
     {kAllQuiet}},
    {"your_day: empty text dropped, no time, object elements only",
     R"json({"your_day":[{"time":"09:00","text":"  "},{"text":"Café ☕"},"plain",{"time":7,"text":1.5}]})json",
     {"## Your Day\n\n- Café ☕\n- **7** — 1.5" + kQuietRest}},
    {"yesterday of falsy values, forward_look of any value",
     R"json({"yesterday":[0,"",false,null,[]],"forward_look":[{"a":1},1.0," x ",true,2]})json",
     {"## Your Day\n\nNothing to report.\n\n## Yesterday\n\nNothing to report.\n\n## Needs Attention\n\n"
      "Nothing to report.\n\n## Forward Look\n\n- {\"a\":1}\n- 1.0\n- x\n- true\n- 2\n\n## Reading\n\n"
      "Nothing to report."}},
    {"needs_attention and reading",
     R"json({"needs_attention":[{"text":"Call Ana"},"Call Bo",{"text":""}],
             "reading":[{"facet":"work","summary":"Read"},{"facet":"home"},{"summary":"Only summary"},{},5]})json",
     {"## Your Day\n\nNothing to report.\n\n## Yesterday\n\nNothing to report.\n\n## Needs Attention\n\n"
      "- Call Ana\n\n## Forward Look\n\nNothing to report.\n\n## Reading\n\n- **work** — Read\n- **home**\n"
      "- Only summary"}},
    {"document that is an array", "[{\"your_day\":[]}]", {}},
    {"document that does not parse", "{\"your_day\":", {}},
};

TEST(MorningBriefing, Renders) { tarnwick_test::expect_render_cases(kFamily, kPath, "morning_briefing", kCases); }

}  // namespace
