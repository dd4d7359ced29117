/*
 * Checks how an argument falls back to its TARN_ environment variable, and which error comes back
 * when neither gives a value. The facet cases run from a table; the day, stream and segment
 * lookups are called directly. Errors are compared as whole CommandOutput values or by their
 * stderr text, so the wording is pinned to the last newline.
 */
#include <gtest/gtest.h>

#include <string>

#include "tarnwick_core_tarn_client/kit/env_defaults.h"

namespace {

using namespace tarnwick_core_tarn_client::kit;
using tarnwick_core_tarn_client::CommandOutput;

struct EnvCase {
  std::optional<std::string> given;
  Environment env;
  std::optional<std::string> facet;  // absent: the facet error
};

// An empty argument falls back just as an absent one does, so "" with TARN_FACET=home gives home.
// An empty variable counts as unset, and names match by case: tarn_facet does not serve for
// TARN_FACET.
const EnvCase kFacet[] = {
    {"work", {}, "work"},
    {"work", {{"TARN_FACET", "home"}}, "work"},
    {std::nullopt, {{"TARN_FACET", "home"}}, "home"},
    {"", {{"TARN_FACET", "home"}}, "home"},
    {std::nullopt, {{"TARN_FACET", ""}}, std::nullopt},
    {"", {}, std::nullopt},
    {std::nullopt, {{"tarn_facet", "x"}, {"TARN_DAY", "d"}}, std::nullopt},
};

TEST(EnvDefaults, Facet) {
  for (const EnvCase& c : kFacet) {
    SCOPED_TRACE(c.given.value_or("<absent>"));
    auto facet = facet_or_env(c.given, c.env);
    if (c.facet) {
      ASSERT_TRUE(facet);
      EXPECT_EQ(*facet, *c.facet);
    } else {
      ASSERT_FALSE(facet);
      EXPECT_EQ(facet.error(),
                (CommandOutput{"", "Error: facet is required (pass as argument or set TARN_FACET).\n", 1}));
    }
  }
}

TEST(EnvDefaults, DayStreamSegment) {
  const Environment env = {{"TARN_DAY", "20240102"}, {"TARN_STREAM", "mic"}, {"TARN_SEGMENT", "120000_300"}};
  EXPECT_EQ(day_or_env(std::nullopt, env), "20240102");
  EXPECT_EQ(stream_or_env(std::nullopt, env, "no stream"), "mic");
  EXPECT_EQ(segment_or_env("x", env, "no segment"), "x");
  EXPECT_EQ(segment_or_env(std::nullopt, env, "no segment"), "120000_300");
  EXPECT_EQ(day_or_env(std::nullopt, {}).error(),
            (CommandOutput{"", "Error: day is required (pass as argument or set TARN_DAY).\n", 1}));
  // The caller's text comes without a newline; the lookup adds it.
  EXPECT_EQ(stream_or_env(std::nullopt, {}, "Error: stream is required.").error().stderr_text,
            "Error: stream is required.\n");
}

}  // namespace
