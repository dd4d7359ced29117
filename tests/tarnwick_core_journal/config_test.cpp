/*
 * Checks how the journal setting is read from .config/tarnwick/config.toml under a given home
 * directory. The outcome has two layers: an outer error, and inside a success an optional that is
 * empty when there is no usable setting. A missing file, broken TOML, a value of another type and
 * a directory in the file's place all count as no setting; bytes that are not UTF-8 give the
 * error.
 */
#include "tarnwick_core_journal/config.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tarnwick_core_journal {
namespace {

struct ConfigCase {
  std::string name;
  std::optional<std::string> content;  // absent: no file at all
  std::optional<std::string> expected;
};

const ConfigCase kConfigs[] = {
    {"missing file", std::nullopt, std::nullopt},
    {"plain string", "journal = \"/data/j\"\n", "/data/j"},
    {"kept untrimmed", "journal = \"  /data/j  \"", "  /data/j  "},
    {"escapes decoded", "journal = \"/data/\\u00e9t\\u00e9\"", "/data/\xC3\xA9t\xC3\xA9"},
    {"literal string", "journal = '/data/j\\x'", "/data/j\\x"},
    {"multi-line string", "journal = \"\"\"\n/data/j\"\"\"", "/data/j"},
    {"number ignored", "journal = 5", std::nullopt},
    {"table ignored", "[journal]\npath = \"/x\"", std::nullopt},
    {"nested key ignored", "[other]\njournal = \"/x\"", std::nullopt},
    {"other keys only", "name = \"x\"", std::nullopt},
    {"not TOML", "journal = = \"/x\"", std::nullopt},
    {"empty file", "", std::nullopt},
};

TEST(ReadConfigJournal, TopLevelStringOnly) {
  for (const auto& c : kConfigs) {
    SCOPED_TRACE(c.name);
    tarnwick_test::TempDir home;
    // Without content nothing is written, which keeps "missing file" apart from "empty file".
    if (c.content) home.write(".config/tarnwick/config.toml", *c.content);
    const auto result = read_config_journal(home.path());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.expected);
  }
}

TEST(ReadConfigJournal, NotUtf8IsTheOnlyError) {
  tarnwick_test::TempDir home;
  // The byte FF can never occur in UTF-8, so the text fails although its TOML shape is fine.
  home.write(".config/tarnwick/config.toml", "journal = \"/data/\xff\"");
  const auto result = read_config_journal(home.path());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), ConfigError::NotUtf8);
  EXPECT_EQ(describe(result.error()), "config is not valid UTF-8");
}

TEST(ReadConfigJournal, DirectoryInPlaceOfFileIsNoSetting) {
  tarnwick_test::TempDir home;
  home.mkdir(".config/tarnwick/config.toml");
  const auto result = read_config_journal(home.path());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::nullopt);
}

}  // namespace
}  // namespace tarnwick_core_journal
