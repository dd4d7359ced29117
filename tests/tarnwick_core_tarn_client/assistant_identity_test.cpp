// The assistant identity commands at handler level: the one value option in its long, short and
// joined spellings, recorded under the long one, and the bodies sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "support/handler_record.h"

namespace {

using namespace tarnwick_core_tarn_client;
using tarnwick_test_support::ScriptedTransport;
namespace identity = handlers::assistant_identity;

using Handler = CommandOutput (*)(const CommandInvocation&);

// Each row runs one handler with one argv and compares the dumped request body, so the expected
// text fixes spelling, null against empty string, and member order.
TEST(AssistantIdentity, OptionSpellingsAndBodies) {
  struct Case {
    Handler handler;
    std::vector<std::string> words;
    std::string body;
  };
  // The last value given wins: "-s=one", then "--status two", then "-s=three" sends "three". A
  // joined word splits at its first "=", so "--status=a=b" gives "a=b". A separate value is taken
  // even when it looks like an option, as "-x" is, and words after the name are dropped. With no
  // option, status is "chosen" and bio is null, while "--bio=" sends an empty string instead of
  // null.
  const Case cases[] = {
      {identity::set_name, {"Ada"}, R"({"name":"Ada","status":"chosen"})"},
      {identity::set_name, {"-s", "x", "Ada", "extra"}, R"({"name":"Ada","status":"x"})"},
      {identity::set_name, {"Ada", "--status", "-x"}, R"({"name":"Ada","status":"-x"})"},
      {identity::set_name, {"--status=a=b", "Ada"}, R"({"name":"Ada","status":"a=b"})"},
      {identity::set_name, {"-s=one", "Ada", "--status", "two", "-s=three"}, R"({"name":"Ada","status":"three"})"},
      {identity::set_name, {"-s", "one", "Ada", "--status=two"}, R"({"name":"Ada","status":"two"})"},
      {identity::set_name, {"", "-s", ""}, R"({"name":"","status":""})"},
      {identity::set_owner, {"Ada"}, R"({"name":"Ada","bio":null})"},
      {identity::set_owner, {"Ada", "--bio="}, R"({"name":"Ada","bio":""})"},
      {identity::set_owner, {"-b", "Writes.", "Ada"}, R"({"name":"Ada","bio":"Writes."})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ScriptedTransport transport;
    transport.reply(200, "{}");
    CommandInvocation invocation{.argv = c.words, .record = &tarnwick_test_support::record_of(c.handler), .transport = transport};
    EXPECT_EQ(c.handler(invocation), (CommandOutput{"{}\n", "", 0}));
    // These two are ASSERTs because the lines after them index the list and dereference the body.
    ASSERT_EQ(transport.requests().size(), 1u);
    ASSERT_TRUE(transport.requests()[0].body.has_value());
    EXPECT_EQ(transport.requests()[0].body->dump(), c.body);
  }
}

TEST(AssistantIdentity, ParseErrors) {
  struct Case {
    Handler handler;
    std::vector<std::string> words;
    std::string err;
  };
  // The message quotes the word as typed, so the joined "--status=x" is reported with its value.
  // Options belong to one command: -b is unknown to set_name, and --status is unknown to
  // set_owner. A lone "-" counts as an unknown option, not as a name.
  const Case cases[] = {
      {identity::set_name, {"Ada", "-s"}, "Error: option -s requires an argument."},
      {identity::set_name, {"Ada", "--status"}, "Error: option --status requires an argument."},
      {identity::set_name, {"-x", "Ada"}, "Error: unknown option -x."},
      {identity::set_name, {"Ada", "-b", "x"}, "Error: unknown option -b."},
      {identity::set_owner, {"Ada", "--status=x"}, "Error: unknown option --status=x."},
      {identity::set_owner, {"Ada", "-"}, "Error: unknown option -."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // No reply is scripted, since parsing has to fail before anything is sent.
    ScriptedTransport transport;
    CommandInvocation invocation{.argv = c.words, .record = &tarnwick_test_support::record_of(c.handler), .transport = transport};
    EXPECT_EQ(c.handler(invocation), (CommandOutput{"", c.err + "\n", 1}));
    EXPECT_TRUE(transport.requests().empty());
  }
}

}  // namespace
