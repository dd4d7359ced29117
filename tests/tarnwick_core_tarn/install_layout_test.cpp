// `tarn root` and the source-checkout journal depend on where the executable lies, so these
// tests run copies of it placed in a fake checkout or installation prefix.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "tarn_home.h"

namespace tarnwick_tarn_test {
namespace {

namespace fs = std::filesystem;

// Expected output is compared with whole paths as text, so symbolic links in the temporary
// directory's path are resolved first. The directory must already exist, because fs::canonical
// throws otherwise.
std::string canonical(const std::string& path) { return fs::canonical(path).string(); }

TEST(TarnInstallLayout, SourceCheckoutGivesJournalAndRoot) {
  TarnHome home;
  const std::string checkout = canonical(home.dir.mkdir("checkout"));
  home.dir.write("checkout/pyproject.toml", "[project]\n");
  home.dir.mkdir("checkout/.git");
  // The checkout's package directory needs no __init__.py to count for `tarn root`; the next test
  // leaves the directory out and gets an error.
  home.dir.mkdir("checkout/tarnwick");
  // The executable lies two levels below the checkout, so the lookup has to climb from
  // target/release to reach it.
  const std::string tarn = place_executable(checkout + "/target/release");
  const Env env = {{"HOME", home.home}};

  auto r = run_copy(tarn, {"path"}, env);
  EXPECT_EQ(r.out, fmt::format("source\t{}/journal\n", checkout));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);

  r = run_copy(tarn, {"root"}, env);
  EXPECT_EQ(r.out, checkout + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);

  // The configuration and the environment come before the checkout.
  home.dir.write("home/.config/tarnwick/config.toml", "journal = \"/configured\"\n");
  r = run_copy(tarn, {"path"}, env);
  EXPECT_EQ(r.out, "config\t/configured\n");
  // The config file written above is still in place, so this shows the variable winning over the
  // configuration as well as over the checkout.
  r = run_copy(tarn, {"path"}, {{"HOME", home.home}, {"TARNWICK_JOURNAL", "/pinned"}});
  EXPECT_EQ(r.out, "env\t/pinned\n");
}

TEST(TarnInstallLayout, CheckoutWithoutPackageIsNoProjectRoot) {
  TarnHome home;
  const std::string checkout = canonical(home.dir.mkdir("checkout"));
  home.dir.write("checkout/pyproject.toml", "");
  home.dir.write("checkout/.git", "gitdir: elsewhere\n");  // a worktree's .git is a file
  const std::string tarn = place_executable(checkout + "/bin");
  const Env env = {{"HOME", home.home}};

  auto r = run_copy(tarn, {"path"}, env);
  EXPECT_EQ(r.out, fmt::format("source\t{}/journal\n", checkout));

  // The same layout gave a journal above: pyproject.toml and .git are enough for `path`, while
  // `root` also wants the tarnwick package.
  r = run_copy(tarn, {"root"}, env);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, fmt::format("native tarn project root resolution failed: could not locate source checkout or "
                               "installed tarnwick package from {}\n",
                               tarn));
  EXPECT_EQ(r.exit_code, 78);
}

TEST(TarnInstallLayout, InstalledPackageIsTheRootAndNoCheckout) {
  TarnHome home;
  // The prefix itself looks like a checkout: an installation still wins over it.
  const std::string prefix = canonical(home.dir.mkdir("prefix"));
  home.dir.write("prefix/pyproject.toml", "");
  home.dir.mkdir("prefix/.git");
  home.dir.mkdir("prefix/tarnwick");
  // A complete package, but under dist-packages, so its higher version number must not make it the
  // answer.
  home.dir.write("prefix/lib/python3.12/dist-packages/tarnwick/__init__.py", "");
  home.dir.write("prefix/lib/python3.11/site-packages/tarnwick/__init__.py", "");
  home.dir.mkdir("prefix/lib/python3.10/site-packages/tarnwick");  // no __init__.py
  home.dir.write("prefix/lib64/python3.9/site-packages/tarnwick", "not a package");
  const std::string tarn = place_executable(prefix + "/bin");
  const Env env = {{"HOME", home.home}};

  // Of the four candidates only python3.11 has both a site-packages directory and
  // tarnwick/__init__.py. The root is the directory that holds the package, not the package
  // itself.
  auto r = run_copy(tarn, {"root"}, env);
  EXPECT_EQ(r.out, prefix + "/lib/python3.11/site-packages\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);

  // Run from an installation, `path` falls to the default under HOME even though the prefix has
  // the pyproject.toml and .git that gave a source journal above.
  r = run_copy(tarn, {"path"}, env);
  EXPECT_EQ(r.out, fmt::format("default\t{}/journal\n", home.home));
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
}  // namespace tarnwick_tarn_test
