/*
 * Checks the three readers of the link's JSON files: posture, link state and service token. Each
 * table row writes at most one file into a new temporary directory, calls the reader on that
 * directory and compares the value or the error. An absent file means something different to each
 * reader: a default posture, an error, or no token.
 */
#include "tarnwick_core_vorn/link_state_files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tarnwick_core_vorn::link_state_files {
namespace {

struct PostureCase {
  std::optional<std::string> config;  // none: no file
  std::expected<std::string, ConfigReadError> expected;
};

// Only the exact string "vorn" selects that posture. Other case, added spaces or an unexpected
// JSON shape gives "direct", while text that does not parse, including an empty file or nesting
// 100,000 deep, is an error.
TEST(ReadPosture, Table) {
  const PostureCase cases[] = {
      {std::nullopt, "direct"},
      {R"({"link":{"posture":"vorn"}})", "vorn"},
      {R"({"link":{"posture":"Vorn"}})", "direct"},
      {R"({"link":{"posture":" vorn"}})", "direct"},
      {R"({"link":"vorn"})", "direct"},
      {"[]", "direct"},
      {"", std::unexpected(ConfigReadError::Invalid)},
      {"{", std::unexpected(ConfigReadError::Invalid)},
      {R"({"link":{"posture":"vorn"},"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
       std::unexpected(ConfigReadError::Invalid)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.value_or("<none>"));
    tarnwick_test::TempDir dir;
    if (c.config) dir.write("config/journal.json", *c.config);
    EXPECT_EQ(read_posture(dir.path()), c.expected);
  }
}

TEST(LoadLinkState, Table) {
  struct Case {
    std::optional<std::string> text;
    std::expected<LinkState, LinkFileError> expected;
  };
  // An absent or empty label becomes the fallback passed in the call. A `locked_at` that is
  // fractional or one past the signed 64-bit maximum is dropped without failing the load, but an
  // empty or non-string `instance_id` fails it. Ill-formed UTF-8 is reported as Read, not Invalid.
  const Case cases[] = {
      {std::nullopt, std::unexpected(LinkFileError::Missing)},
      {R"({"instance_id":"i","home_label":"Home","locked_at":-1})", LinkState{"i", "Home", -1}},
      {R"({"instance_id":"i","home_label":""})", LinkState{"i", "tarnwick", std::nullopt}},
      {R"({"instance_id":"i","locked_at":1.5})", LinkState{"i", "tarnwick", std::nullopt}},
      {R"({"instance_id":"i","locked_at":9223372036854775808})", LinkState{"i", "tarnwick", std::nullopt}},
      {R"({"instance_id":"i","locked_at":9223372036854775807})", LinkState{"i", "tarnwick", 9223372036854775807}},
      {R"({"instance_id":""})", std::unexpected(LinkFileError::Invalid)},
      {R"({"instance_id":42})", std::unexpected(LinkFileError::Invalid)},
      {"[]", std::unexpected(LinkFileError::Invalid)},
      {R"({"instance_id":"i","x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
       std::unexpected(LinkFileError::Invalid)},
      {"{\"instance_id\":\"\xFF\"}", std::unexpected(LinkFileError::Read)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    tarnwick_test::TempDir dir;
    if (c.text) dir.write("link/state.json", *c.text);
    EXPECT_EQ(load_link_state(dir.path(), "tarnwick"), c.expected);
  }
}

TEST(LoadLinkServiceToken, Table) {
  struct Case {
    std::optional<std::string> text;
    std::expected<std::optional<std::string>, LinkFileError> expected;
  };
  using Token = std::optional<std::string>;
  // The account token is used only when the service token is absent or an empty kind of value: "",
  // 0, -0.0, false, null or {}. A non-empty value of the wrong type, such as true, 1 or [0],
  // blocks that fallback and gives no token. Token text keeps its spaces.
  const Case cases[] = {
      {std::nullopt, Token()},
      {R"({"service_token":"s","account_token":"a"})", Token("s")},
      {R"({"service_token":"","account_token":"a"})", Token("a")},
      {R"({"service_token":true,"account_token":"a"})", Token()},
      {R"({"service_token":1,"account_token":"a"})", Token()},
      {R"({"service_token":[0],"account_token":"a"})", Token()},
      {R"({"service_token":0,"account_token":"a"})", Token("a")},
      {R"({"service_token":-0.0,"account_token":"a"})", Token("a")},
      {R"({"service_token":false,"account_token":"a"})", Token("a")},
      {R"({"service_token":null,"account_token":"a"})", Token("a")},
      {R"({"service_token":{},"account_token":"a"})", Token("a")},
      {R"({"account_token":""})", Token()},
      {R"({"service_token":" s "})", Token(" s ")},
      {"", std::unexpected(LinkFileError::Invalid)},
      {"[1]", std::unexpected(LinkFileError::Invalid)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    tarnwick_test::TempDir dir;
    if (c.text) dir.write("link/tokens/account.json", *c.text);
    EXPECT_EQ(load_link_service_token(dir.path()), c.expected);
  }
}

}  // namespace
}  // namespace tarnwick_core_vorn::link_state_files
