/*
 * Checks how one JSON document becomes a single markdown chunk with seven sections in a fixed
 * order. A section that nothing fills still gets its heading and a placeholder sentence, so the
 * outline is the same for each object; a document that is an array yields no chunk.
 */
#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;

// Empty objects and items that aren't objects are skipped, and a list left without items counts as
// empty, as with "assets":["a"]. An item with some field but no name stays, as "Unnamed party" or
// "Unnamed asset", and the tier "not_applicable" and type "unspecified" are not printed. A
// condition with only a timing uses it as its text too, which gives "- yearly\n  Timing: yearly".
// Overview and summary accept other types as JSON text, so 2.0 stays "2.0", whereas a list section
// given an object falls back to the placeholder.
const RenderCase kCases[] = {
    {"empty object: seven empty sections", "{}",
     {"## Overview\n\nNot specified in this document\n\n## Parties and Roles\n\nNot specified in this document\n\n"
      "## Key Provisions\n\nNot specified in this document\n\n## Assets and Property\n\nNot specified in this "
      "document\n\n## Conditions and Triggers\n\nNot specified in this document\n\n## Important Dates\n\nNot "
      "specified in this document\n\n## Summary\n\nNot specified in this document"}},
    {"every section",
     R"json({"overview":" A lease ","parties":[{"name":"Ana","role":"landlord","formal_term":"Lessor","appointment_tier":"primary","context":"owns flat"},{"appointment_tier":"not_applicable"},{},"x",{"role":"tenant"}],"key_provisions":[{"type":"Rent","text":"1000 a month","applies_to":"tenant"},{"type":"Deposit"},{"applies_to":"both"},{}],"assets":[{"name":"Flat","asset_type":"real_estate","disposition":"leased"},{"asset_type":"unspecified","disposition":"kept"},{}],"conditions":[{"trigger":"Late rent","effect":"fee","date_or_timing":"after 5 days"},{"trigger":"Break"},{"date_or_timing":"yearly"},{"effect":"renews"},{}],"important_dates":[{"date":"2025-03-01","meaning":"start"},{"date":"2026-03-01"},{"meaning":"review"},{}],"summary":"One-year lease"})json",
     {"## Overview\n\nA lease\n\n## Parties and Roles\n\n- Ana - landlord (Lessor) [primary]\n  owns flat\n"
      "- Unnamed party\n- Unnamed party - tenant\n\n## Key Provisions\n\n- **Rent:** 1000 a month\n"
      "  Applies to: tenant\n- **Deposit:**\n-\n  Applies to: both\n\n## Assets and Property\n\n"
      "- **Flat** (real_estate) - leased\n- Unnamed asset - kept\n\n## Conditions and Triggers\n\n"
      "- **Late rent:** fee\n  Timing: after 5 days\n- **Break:**\n- yearly\n  Timing: yearly\n- renews\n\n"
      "## Important Dates\n\n- **2025-03-01:** start\n- 2026-03-01\n- review\n\n## Summary\n\nOne-year lease"}},
    {"mistyped fields", R"json({"overview":2.0,"parties":{"name":"x"},"assets":["a"],"summary":["Acordo","é"]})json",
     {"## Overview\n\n2.0\n\n## Parties and Roles\n\nNot specified in this document\n\n## Key Provisions\n\nNot "
      "specified in this document\n\n## Assets and Property\n\nNot specified in this document\n\n## Conditions "
      "and Triggers\n\nNot specified in this document\n\n## Important Dates\n\nNot specified in this document\n\n"
      "## Summary\n\n[\"Acordo\",\"é\"]"}},
    {"document that is an array", "[{}]", {}},
};

TEST(Documents, Render) {
  tarnwick_test::expect_render_cases(11, "20250301/default/091500_300/talents/documents.json", "documents", kCases);
}

}  // namespace
