/*
 * Checks the command-line grammar in process, without starting the executable. Each table row goes
 * through evaluate_args, and the command it returns is compared with the expected one by ==. A
 * rejected line yields a plain Usage value that carries no reason, so the rows cannot tell one
 * kind of mistake from another.
 */
#include "tarnwick_core_cli/args.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace tarnwick_core_cli {
namespace {

// The arguments start at the command word, without a program name. Fields that an expected value
// does not name keep their defaults.
struct GrammarCase {
  std::vector<std::string> args;
  CliCommand expected;
};

// Neither byte can occur in valid UTF-8, so the row using it shows that a file name is passed on
// unchanged.
const std::string kNotUtf8 = "\xff\xfe";

// A value is refused only when it is a flag of the same command. So "--journal --create" is a
// usage error under journal-path, but under indexer, which has no --create, it names a journal
// called "--create". A flag may appear once, in either spelling, and order does not matter.
// --rescan-file excludes --rescan and --rescan-full but goes with --reset. The forms
// "--journal=/j" and "-vd" are not split.
const GrammarCase kGrammar[] = {
    {{}, Usage{}},
    {{"--help"}, Usage{}},
    {{"-h"}, Usage{}},
    {{"help"}, Usage{}},
    {{"--version"}, Version{}},
    {{"--version", "--version"}, Usage{}},
    {{"--version", "indexer"}, Usage{}},
    {{"--VERSION"}, Usage{}},
    {{"__tarnwick_identity=tarn"}, Usage{}},
    {{"indexer", "__tarnwick_identity=tarn"}, Usage{}},

    {{"journal-path"}, JournalPath{}},
    {{"journal-path", "--create"}, JournalPath{.journal = std::nullopt, .create = true}},
    {{"journal-path", "--journal", "/j"}, JournalPath{.journal = "/j", .create = false}},
    {{"journal-path", "--create", "--journal", "/j"}, JournalPath{.journal = "/j", .create = true}},
    {{"journal-path", "--journal", ""}, JournalPath{.journal = "", .create = false}},
    {{"journal-path", "--journal", "-x"}, JournalPath{.journal = "-x", .create = false}},
    {{"journal-path", "--journal", "--reset"}, JournalPath{.journal = "--reset", .create = false}},
    {{"journal-path", "--journal"}, Usage{}},
    {{"journal-path", "--journal", "--create"}, Usage{}},
    {{"journal-path", "--journal", "--journal"}, Usage{}},
    {{"journal-path", "--create", "--create"}, Usage{}},
    {{"journal-path", "--journal", "a", "--journal", "b"}, Usage{}},
    {{"journal-path", "--journal=/j"}, Usage{}},
    {{"journal-path", "extra"}, Usage{}},

    {{"indexer"}, Indexer{}},
    {{"indexer", "--reset", "--rebuild-edges", "--rescan", "--rescan-full"},
     Indexer{.reset = true, .rebuild_edges = true, .rescan = true, .rescan_full = true}},
    {{"indexer", "--rescan-full", "--journal", "/j"}, Indexer{.journal = "/j", .rescan_full = true}},
    {{"indexer", "--rescan-file", "a.md", "--reset"}, Indexer{.rescan_file = "a.md", .reset = true}},
    {{"indexer", "--rescan-file", ""}, Indexer{.rescan_file = ""}},
    {{"indexer", "--rescan-file", kNotUtf8}, Indexer{.rescan_file = kNotUtf8}},
    {{"indexer", "--journal", "--create"}, Indexer{.journal = "--create"}},
    {{"indexer", "--rescan-file", "--reset"}, Usage{}},
    {{"indexer", "--journal", "--rescan-file"}, Usage{}},
    {{"indexer", "--rescan-file"}, Usage{}},
    {{"indexer", "--rescan-file", "a", "--rescan"}, Usage{}},
    {{"indexer", "--rescan-full", "--rescan-file", "a"}, Usage{}},
    {{"indexer", "--reset", "--reset"}, Usage{}},
    {{"indexer", "--rescan-file", "a", "--rescan-file", "b"}, Usage{}},
    {{"indexer", "--create"}, Usage{}},

    {{"vorn", "service"}, VornService{}},
    {{"vorn", "service", "-v"}, VornService{.verbose = true}},
    {{"vorn", "service", "--debug", "--verbose"}, VornService{.verbose = true, .debug = true}},
    {{"vorn", "service", "-v", "-d"}, VornService{.verbose = true, .debug = true}},
    {{"vorn", "service", "-v", "--verbose"}, Usage{}},
    {{"vorn", "service", "-d", "-d"}, Usage{}},
    {{"vorn", "service", "-vd"}, Usage{}},
    {{"vorn"}, Usage{}},
    {{"vorn", "other"}, Usage{}},
};

TEST(EvaluateArgs, Grammar) {
  for (const auto& c : kGrammar) {
    // The check below reports only true or false, so this trace is what names the failing row.
    SCOPED_TRACE(fmt::format("args: [{}]", fmt::join(c.args, " ")));
    EXPECT_TRUE(evaluate_args(c.args) == c.expected);
  }
}

// The line includes its newline, so a caller can write it out as it is.
TEST(VersionLine, NamesTheExecutable) { EXPECT_EQ(version_line(kVersion), fmt::format("tarnwick-core {}\n", kVersion)); }

}  // namespace
}  // namespace tarnwick_core_cli
