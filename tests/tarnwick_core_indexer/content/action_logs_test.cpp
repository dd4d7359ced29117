/*
 * Renders action log records, one JSON object a line, and compares the markdown chunk made from
 * each. A record without a usable action yields no chunk; a missing actor or source reads
 * "unknown", while the time, talent link and parameters are simply left out.
 */
#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;

// Has to stay above kCases, which copies it during static initialization, in order of declaration.
// Its 150 letters are cut to 100 plus "...".
const std::string kLong(150, 'x');

// The cut counts characters: "é" and 101 letters make 102, of which "é" and 99 letters stay. A
// time is taken as written, without its fraction or a shift for the offset, and needs two digits
// per part after a "T".
const RenderCase kCases[] = {
    {"only an action", R"json({"action":"create_note"})json", {"### Create Note by unknown\n\n**Source:** unknown\n"}},
    {"every field",
     R"json({"action":"send_message","actor":"tarn","source":"cli","timestamp":"2025-03-01T09:15:30.123+01:00","use_id":"u1","params":{"to":"Ana","body":")json" +
         kLong + R"json(","opts":{"a":[1,2.5]},"none":null,"n":3,"ok":true}})json",
     {"### Send Message by tarn\n\n**Source:** cli | **Time:** 09:15:30\n**Talent:** [u1](/app/tarn/u1)\n\n"
      "**Parameters:**\n- to: Ana\n- body: " +
      std::string(100, 'x') +
      "...\n- opts: {\"a\":[1,2.5]}\n- none: \n- n: 3\n- ok: true\n"}},
    {"timestamps that give no time",
     "{\"action\":\"a\",\"timestamp\":\"2025-03-01 09:15:30\"}\n"
     "{\"action\":\"a\",\"timestamp\":\"2025-03-01T9:15:30\"}\n"
     "{\"action\":\"a\",\"timestamp\":\"2025-03-01T09:15:3\"}\n"
     "{\"action\":\"a\",\"timestamp\":1700000000}\n",
     {"### A by unknown\n\n**Source:** unknown\n", "### A by unknown\n\n**Source:** unknown\n",
      "### A by unknown\n\n**Source:** unknown\n", "### A by unknown\n\n**Source:** unknown\n"}},
    {"empty or mistyped params", "{\"action\":\"x\",\"params\":{}}\n{\"action\":\"x\",\"params\":\"p\"}\n",
     {"### X by unknown\n\n**Source:** unknown\n", "### X by unknown\n\n**Source:** unknown\n"}},
    {"no action", "{\"actor\":\"tarn\"}\n{\"action\":\"\"}\n{\"action\":false}\n", {}},
    {"non-ASCII parameter cut by characters", std::string(R"json({"action":"note","params":{"t":"é)json") + std::string(101, 'a') + R"json("}})json",
     {"### Note by unknown\n\n**Source:** unknown\n\n**Parameters:**\n- t: é" + std::string(99, 'a') + "...\n"}},
};

TEST(ActionLogs, Render) { tarnwick_test::expect_render_cases(3, "config/actions/20250301.jsonl", "action", kCases); }

}  // namespace
