// The body commands' text lines at handler level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "support/handler_record.h"

namespace {

using namespace tarnwick_core_tarn_client;
using tarnwick_test_support::ScriptedTransport;
namespace body = handlers::body;

TEST(Body, WindowBriefLabel) {
  // Each pair is a label as raw JSON text and the third output line it must give. Only null, false
  // and the empty string drop that line. The number 0, an empty array and an empty object still
  // print, and so does a single space.
  const std::pair<std::string, std::string> labels[] = {
      {"0", "0\n"}, {"[]", "[]\n"}, {"{}", "{}\n"}, {"\"\"", ""}, {"false", ""}, {"null", ""},
      {"\" \"", " \n"}, {"true", "True\n"}, {"0.0", "0.0\n"},
  };
  for (const auto& [label, line] : labels) {
    SCOPED_TRACE(label);
    ScriptedTransport transport;
    // The label is spliced in unquoted so that it can be any JSON type. The null entry_total has
    // to print as "None".
    transport.reply(200, R"({"from": 1, "entry_total": null, "brief_label": )" + label + "}");
    CommandInvocation invocation{.argv = {"--to", "b", "--from", "a"}, .record = &tarnwick_test_support::record_of(&body::window), .transport = transport};
    EXPECT_EQ(body::window(invocation), (CommandOutput{"window: 1 to None\nentries: None\n" + line, "", 0}));
    ASSERT_EQ(transport.requests().size(), 1u);
    // The words gave --to before --from, yet the query has from first: its order does not follow
    // the command line.
    EXPECT_EQ(transport.requests()[0].query,
              (std::vector<QueryParam>{QueryParam::single("from", "a"), QueryParam::single("to", "b")}));
  }
}

TEST(Body, StatusEntries) {
  // Only a JSON integer that fits in a signed 64-bit value is printed. 9223372036854775807 passes,
  // one more gives 0, and so do 12.0, the string "5" and null. Negative totals are kept.
  const std::pair<std::string, std::string> totals[] = {
      {"12.0", "0"}, {"-7", "-7"}, {"\"5\"", "0"}, {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "0"}, {"null", "0"},
  };
  for (const auto& [total, entries] : totals) {
    SCOPED_TRACE(total);
    ScriptedTransport transport;
    transport.reply(200, R"({"imports": [{}], "normalized": {"total": )" + total + "}}");
    CommandInvocation invocation{.record = &tarnwick_test_support::record_of(&body::status), .transport = transport};
    EXPECT_EQ(body::status(invocation), (CommandOutput{"imports: 1\nentries: " + entries + "\n", "", 0}));
  }
}

}  // namespace
