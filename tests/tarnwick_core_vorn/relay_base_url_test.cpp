/*
 * Checks how the relay base URL is settled from an environment value, then the journal config,
 * then the built-in default origin.
 */
#include "tarnwick_core_vorn/relay_base_url.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tarnwick_core_support/relay_origin.h"

namespace tarnwick_core_vorn::relay_base_url {
namespace {

struct BaseCase {
  std::optional<std::string> env;
  std::optional<std::string> config;
  std::string expected;
};

TEST(SettleRelayBaseUrl, Table) {
  // Surrounding whitespace, Unicode spaces included, and all trailing slashes are removed. An
  // environment value of " /// " is left empty and gives way to the config. A config value of
  // "///" settles as an empty URL, whereas a blank one, a non-string or unparsable JSON gives the
  // default.
  const BaseCase cases[] = {
      {"  https://env.example//  ", R"({"link":{"relay_url":"https://config.example"}})", "https://env.example"},
      {"\xE3\x80\x80https://env.example/\xE3\x80\x80", std::nullopt, "https://env.example"},  // ideographic space
      {" /// ", R"({"link":{"relay_url":" https://config.example/ "}})", "https://config.example"},
      {std::nullopt, R"({"link":{"relay_url":"///"}})", ""},
      {std::nullopt, R"({"link":{"relay_url":"   "}})", std::string(tarnwick_core_support::kDefaultRelayOrigin)},
      {std::nullopt, R"({"link":{"relay_url":7}})", std::string(tarnwick_core_support::kDefaultRelayOrigin)},
      {std::nullopt, "not json", std::string(tarnwick_core_support::kDefaultRelayOrigin)},
      {std::nullopt, std::nullopt, std::string(tarnwick_core_support::kDefaultRelayOrigin)},
      {"\xFF", std::nullopt, std::string(tarnwick_core_support::kDefaultRelayOrigin)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.value_or("<unset>") + " | " + c.config.value_or("<none>"));
    tarnwick_test::TempDir dir;
    if (c.config) dir.write("config/journal.json", *c.config);
    // The view points into the row's own string, which outlives the call.
    const auto env = c.env ? std::optional<std::string_view>(*c.env) : std::nullopt;
    EXPECT_EQ(settle_relay_base_url(env, dir.path()), c.expected);
  }
}

}  // namespace
}  // namespace tarnwick_core_vorn::relay_base_url
