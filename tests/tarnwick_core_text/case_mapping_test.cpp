#include <gtest/gtest.h>

#include <string>

#include "tarnwick_core_text/case_mapping.h"

namespace {

using tarnwick_core_text::lower_case_char;
using tarnwick_core_text::lower_case_text;
using tarnwick_core_text::upper_case_char;

TEST(CaseMapping, LowersWholeTextsWithContext) {
  const struct {
    std::string text, lower;
  } cases[] = {
      {"ANA", "ana"},
      {"Anastasia", "anastasia"},
      {"ÉCOLE", "école"},
      {"ΟΔΟΣ ΟΔΟΣ", "οδο\u03c2 οδο\u03c2"},  // a capital sigma ending a word takes the final form
      {"İstanbul", "i̇stanbul"},  // U+0130 lowers to i and a combining dot, whatever the locale
      {"ǅ", "ǆ"},                 // a title-case digraph
      {"", ""},
      {"\xff", "\xEF\xBF\xBD"},  // ill-formed UTF-8 reads as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(lower_case_text(c.text), c.lower) << c.text;
}

TEST(CaseMapping, MapsOneCharacterAlone) {
  EXPECT_EQ(lower_case_char(U'Σ'), U"σ");
  EXPECT_EQ(lower_case_char(U'\u0130'), U"i\u0307");
  EXPECT_EQ(upper_case_char(U'ß'), U"SS");
  EXPECT_EQ(upper_case_char(U'a'), U"A");
  EXPECT_EQ(lower_case_char(U'1'), U"1");
}

}  // namespace
