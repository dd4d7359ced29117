// The command table's descriptors of the body, chat start, assistant identity, journal-source,
// health, ledger and profile commands agree with the handlers' own option tables: every
// spelling a descriptor lists is accepted.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/command_table/lookup.h"
#include "support/command_table_source.h"
#include "tarnwick_core_tarn_client/command_table/record.h"
#include "support/handler_record.h"

namespace {

using namespace tarnwick_core_tarn_client;
using tarnwick_test_support::ScriptedTransport;

TEST(ServiceDescriptors, AgreeWithTheHandlers) {
  const std::set<std::string_view> groups = {"body", "chat", "tarn", "import", "health", "ledger", "profile"};
  std::size_t records = 0;
  for (const auto& record : command_table::records()) {
    // Only call-surface records whose first word is in the set are taken; the groups share no
    // other mark.
    if (record.surface != command_table::Surface::Call || !groups.contains(record.words[0])) continue;
    ++records;
    const std::vector<std::string> words(record.words.begin(), record.words.end());
    SCOPED_TRACE(words[0] + " " + words[1]);
    auto match = command_table::handler_for(words);
    ASSERT_TRUE(match);
    for (const JsonValue& descriptor : tarnwick_test_support::descriptors_of(record)) {
      if (descriptor["kind"] != "option") continue;
      for (const JsonValue& spelling : descriptor["options"]) {
        SCOPED_TRACE(spelling.get<std::string>());
        std::vector<std::string> argv{spelling.get<std::string>()};
        // An option that is not a flag needs a value after it, so that the spelling is judged and
        // not a missing argument.
        if (!descriptor["is_flag"].get<bool>()) argv.push_back("v");
        ScriptedTransport transport;
        transport.reply(200, "{}");
        CommandInvocation invocation{.argv = argv, .record = &tarnwick_test_support::record_of(match->handler), .today = "20240301", .transport = transport};
        const CommandOutput output = match->handler(invocation);
        // The handler may still fail, for instance because a required word is absent; only the two
        // texts that mean an unrecognised option or command are ruled out.
        EXPECT_EQ(output.stderr_text.find("unknown option"), std::string::npos) << output.stderr_text;
        EXPECT_NE(output.stderr_text, "Unsupported native tarn command.\n");
      }
    }
  }
  // Keeps the loops above from passing by matching nothing. It has to change when a command is
  // added to these groups or removed from them.
  EXPECT_EQ(records, 25u);
}

}  // namespace
