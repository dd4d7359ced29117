// The usage and help texts of the commands read the classic way are generated from their records;
// they must come out exactly as these commands have always printed them.
#include <string_view>

#include <gtest/gtest.h>

#include "tarnwick_core_tarn_client/generated/commands.h"

namespace tarnwick_core_tarn_client::command_table {
namespace {

// A Case owns nothing: texts refers to the generated object and the other members are views, so
// what they point to must outlive it. The usage constants last for the whole program; the help
// strings are locals of the test, which is enough because the cases are read only there.
struct Case {
  std::string_view command;
  const kit::ClassicTexts& texts;
  std::string_view usage;
  std::string_view help;
};

// Compared byte for byte, so the line breaks, the indent of the continuation lines and the final
// newline all belong to the expectation. Reflowing the literal changes what the test demands.
constexpr std::string_view kNotifyUsage =
    "usage: tarn notify [-h] [--title TITLE] [--icon ICON] [--event EVENT]\n"
    "                  [--action ACTION] [--facet FACET] [--app APP]\n"
    "                  [--badge BADGE] [--auto-dismiss AUTO_DISMISS] [--no-dismiss]\n"
    "                  [-v] [-d]\n"
    "                  message [message ...]\n";
constexpr std::string_view kChatUsage = "usage: tarn chat [-h] [--facet FACET] [-v] [-d] [message ...]\n";
// This usage prints as one long line; only the source text is split. The pieces before the last
// end in a space because adjacent literals are joined with nothing between them: without it
// "[--source SOURCE]" and "[--force]" would touch.
constexpr std::string_view kImportUsage =
    "usage: tarn import [-h] [--timestamp TIMESTAMP] [--facet FACET] [--setting SETTING] [--source SOURCE] "
    "[--force] [--auto [AUTO]] [--deterministic-only] [--dry-run] [--backends] [--sync BACKEND] [--save] "
    "[--path PATH] [--list-importers] [--json] [-v] [media]\n";
constexpr std::string_view kJoinUsage =
    "usage: tarn link join [-h] [--home HOME] --code CODE [--as AS_ROLE]\n"
    "                     [--label LABEL]\n";
constexpr std::string_view kServeUsage =
    "usage: tarn link serve [-h] [--label LABEL] [--port PORT]\n"
    "                      [--relay-url RELAY_URL] [--direct]\n";

TEST(ClassicTexts, GeneratedTextsAreTheCommandsOwn) {
  // The help opens with the usage itself, so an edit to kNotifyUsage moves both expectations. The
  // usage already ends its line, so the single newline after it makes the blank line. Descriptions
  // start after 24 characters; "--auto-dismiss AUTO_DISMISS" is 27 long and cannot fit before
  // that, so its description goes to the next line.
  const std::string help_notify = std::string(kNotifyUsage) +
                                  "\n"
                                  "Send a notification via vazevuzu\n"
                                  "\n"
                                  "positional arguments:\n"
                                  "  message               notification message text\n"
                                  "\n"
                                  "options:\n"
                                  "  -h, --help            show this help message and exit\n"
                                  "  --title TITLE         notification title\n"
                                  "  --icon ICON           Lucide icon name (default: mailbox)\n"
                                  "  --event EVENT         event name (default: show)\n"
                                  "  --action ACTION       URL path to open on click\n"
                                  "  --facet FACET         facet context\n"
                                  "  --app APP             source app name\n"
                                  "  --badge BADGE         badge text or number\n"
                                  "  --auto-dismiss AUTO_DISMISS\n"
                                  "                        auto-dismiss after N milliseconds\n"
                                  "  --no-dismiss          make notification non-dismissible\n"
                                  "  -v, --verbose         Enable verbose output\n"
                                  "  -d, --debug           Enable debug logging\n";
  // The description column is narrower than in the notify help: the longest entry, "--facet
  // FACET", takes an indent of 2, 13 characters and a gap of 2, so descriptions start after 17
  // characters.
  const std::string help_chat = std::string(kChatUsage) +
                                "\n"
                                "Chat with your journal\n"
                                "\n"
                                "positional arguments:\n"
                                "  message        Chat message\n"
                                "\n"
                                "options:\n"
                                "  -h, --help     show this help message and exit\n"
                                "  --facet FACET  Facet context\n"
                                "  -v, --verbose  Enable verbose output\n"
                                "  -d, --debug    Enable debug logging\n";
  // This help ends after its description: the flags named in the usage get no "options:" section,
  // and that absence is part of the expectation.
  const std::string help_import = std::string(kImportUsage) +
                                  "\n"
                                  "Import media through the journal\n";
  // Here the options follow the usage directly, with no description line between them.
  const std::string help_join = std::string(kJoinUsage) +
                                "\n"
                                "options:\n"
                                "  -h, --help     show this help message and exit\n"
                                "  --home HOME    Receiver base URL\n"
                                "  --code CODE    pair-link URL\n"
                                "  --as AS_ROLE   Optional tag to join as\n"
                                "  --label LABEL  Local credentials label (defaults to this machine's hostname)\n";
  // "--relay-url RELAY_URL" with its indent fills 23 characters, which leaves no gap of two before
  // the description column at 24, so its description moves down a line.
  const std::string help_serve = std::string(kServeUsage) +
                                 "\n"
                                 "options:\n"
                                 "  -h, --help            show this help message and exit\n"
                                 "  --label LABEL         Observer link bundle label\n"
                                 "  --port PORT           Loopback port to serve on (default: 5015)\n"
                                 "  --relay-url RELAY_URL\n"
                                 "                        Override the vorn relay URL\n"
                                 "  --direct              PL-direct only: dial the journal over the LAN secure\n"
                                 "                        listener, never the vorn relay. Use when the home is\n"
                                 "                        reachable directly (same LAN/VPN) to avoid any relay\n"
                                 "                        dependency.\n";
  // The help strings must be named objects declared before this array: Case::help only views them,
  // and a temporary built inside the initializer would be gone before the loop reads it.
  const Case cases[] = {
      {"notify", handlers::notify::classic_texts::notify, kNotifyUsage, help_notify},
      {"chat", handlers::chat::classic_texts::chat, kChatUsage, help_chat},
      {"import", handlers::import::classic_texts::import_top_level, kImportUsage, help_import},
      {"link join", handlers::link::classic_texts::link_join, kJoinUsage, help_join},
      {"link serve", handlers::link::classic_texts::link_serve, kServeUsage, help_serve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Usage and help are separate members of the generated texts, so each is compared. EXPECT
    // rather than ASSERT lets the remaining commands be checked after a mismatch.
    EXPECT_EQ(c.texts.usage, c.usage);
    EXPECT_EQ(c.texts.help, c.help);
  }
}

}  // namespace
}  // namespace tarnwick_core_tarn_client::command_table
