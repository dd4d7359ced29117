/*
 * Checks how the journal's place is worked out from plain values rather than from the process
 * environment. The home directory is normalised first, then the first applicable source wins: the
 * environment, the config, a source checkout, and last the home directory. The result carries the
 * source along with the path, and each source has a fixed label. Detecting a checkout is the part
 * that needs real files, so it alone uses a temporary directory.
 */
#include "tarnwick_core_journal/location.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tarnwick_core_journal {
namespace {

using Opt = std::optional<std::string>;

struct HomeCase {
  Opt home_env;
  Opt fallback;
  Opt expected;
};

// Repeated and trailing slashes and "." pieces are removed, but ".." stays: "./a/../b" gives
// "a/../b". Exactly two leading slashes survive when a name follows, as in "//net/me", while three
// shrink to one. A leading "~" yields no home, and an empty value yields "/".
const HomeCase kHomes[] = {
    {"/home/me/", std::nullopt, "/home/me"},
    {"/home//me/./", std::nullopt, "/home/me"},
    {"//net/me", std::nullopt, "//net/me"},
    {"///home", std::nullopt, "/home"},
    {"./a/../b", std::nullopt, "a/../b"},
    {"/.", std::nullopt, "/"},
    {".", std::nullopt, "."},
    {"./", std::nullopt, "."},
    {"", std::nullopt, "/"},
    {"///", std::nullopt, "/"},
    {"//", std::nullopt, "/"},
    {"~", std::nullopt, std::nullopt},
    {"~/me", std::nullopt, std::nullopt},
    {"/a/~b", std::nullopt, "/a/~b"},
    // HOME wins even when empty; the fallback is only for an unset HOME.
    {"", "/fallback", "/"},
    {std::nullopt, "/fallback/", "/fallback"},
    {std::nullopt, "~x", std::nullopt},
    {std::nullopt, std::nullopt, std::nullopt},
};

TEST(DiscoverHome, Normalisation) {
  for (const auto& c : kHomes) {
    // An unset value is shown as a word, so it can be told from an empty one.
    SCOPED_TRACE(c.home_env.value_or("<unset>") + " | " + c.fallback.value_or("<unset>"));
    EXPECT_EQ(discover_home(c.home_env, c.fallback), c.expected);
  }
}

struct ResolveCase {
  Opt env;
  Opt config;
  Opt checkout;
  std::string home;
  ResolvedJournal expected;
};

// The environment value is taken with its spaces, whereas the config value is trimmed at both
// ends: "  /cfg dir \n" gives "/cfg dir". An empty environment value or a blank config value
// passes the choice on. For the last two sources "journal" is appended, without doubling a slash
// after "/" or "/co/" and without a "./" for the home ".".
const ResolveCase kResolve[] = {
    {"/env", "/cfg", "/co", "/h", {"/env", JournalSource::Env}},
    {" /env ", std::nullopt, std::nullopt, "/h", {" /env ", JournalSource::Env}},
    {"", "/cfg", std::nullopt, "/h", {"/cfg", JournalSource::Config}},
    {std::nullopt, "  /cfg dir \n", std::nullopt, "/h", {"/cfg dir", JournalSource::Config}},
    {std::nullopt, " \t ", std::nullopt, "/h", {"/h/journal", JournalSource::Default}},
    {std::nullopt, std::nullopt, "/co", "/h", {"/co/journal", JournalSource::Source}},
    {std::nullopt, "", "/co/", "/h", {"/co/journal", JournalSource::Source}},
    {std::nullopt, std::nullopt, std::nullopt, "/", {"/journal", JournalSource::Default}},
    {std::nullopt, std::nullopt, std::nullopt, "//net/me", {"//net/me/journal", JournalSource::Default}},
    {std::nullopt, std::nullopt, std::nullopt, ".", {"journal", JournalSource::Default}},
    {std::nullopt, std::nullopt, std::nullopt, "", {"journal", JournalSource::Default}},
    {std::nullopt, std::nullopt, std::nullopt, "rel", {"rel/journal", JournalSource::Default}},
};

TEST(ResolveJournalPath, FirstRuleThatApplies) {
  for (const auto& c : kResolve) {
    SCOPED_TRACE(c.env.value_or("<unset>") + " | " + c.config.value_or("<unset>") + " | " +
                 c.checkout.value_or("<unset>") + " | " + c.home);
    // The comparison covers the source as well as the path, so the right path from the wrong rule
    // fails.
    EXPECT_EQ(resolve_journal_path(c.env, c.config, c.checkout, c.home), c.expected);
  }
}

TEST(JournalSource, LabelsInCodeOrder) {
  EXPECT_EQ(label(JournalSource::Env), "env");
  EXPECT_EQ(label(JournalSource::Config), "config");
  EXPECT_EQ(label(JournalSource::Source), "source");
  EXPECT_EQ(label(JournalSource::Default), "default");
  // Pins the number too, so reordering the enumerators or inserting one before Default fails here.
  EXPECT_EQ(static_cast<int>(JournalSource::Default), 3);
}

TEST(DetectCheckoutRoot, NeedsBothEntriesAndFollowsLinks) {
  tarnwick_test::TempDir dir;
  const std::string root = dir.mkdir("co");
  // The entries are added one at a time, to show that neither an empty directory nor
  // pyproject.toml alone is enough.
  EXPECT_EQ(detect_checkout_root(root), std::nullopt);
  dir.write("co/pyproject.toml", "");
  EXPECT_EQ(detect_checkout_root(root), std::nullopt);
  dir.mkdir("co/.git");
  EXPECT_EQ(detect_checkout_root(root), root);

  // A worktree's .git is a file; a link to something real counts; a dangling link does not.
  const std::string other = dir.mkdir("other");
  dir.write("other/.git", "gitdir: elsewhere");
  ASSERT_EQ(::symlink((dir / "co/pyproject.toml").c_str(), (dir / "other/pyproject.toml").c_str()), 0);
  EXPECT_EQ(detect_checkout_root(other), other);
  const std::string dangling = dir.mkdir("dangling");
  dir.mkdir("dangling/.git");
  // The .git entry is present here, so only the link without a target can cause the refusal.
  ASSERT_EQ(::symlink((dir / "missing").c_str(), (dir / "dangling/pyproject.toml").c_str()), 0);
  EXPECT_EQ(detect_checkout_root(dangling), std::nullopt);
}

}  // namespace
}  // namespace tarnwick_core_journal
