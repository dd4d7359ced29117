// A key or credential a command sends is hidden where the server's answer echoes it, and nowhere
// else: values that are also words, digits, or pieces of the command's own texts leave the
// command's members, the key name, the URL and model given and the fixed texts as they are.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/echoed_secrets.h"
#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "support/handler_record.h"

namespace {

using tarnwick_core_tarn_client::CommandInvocation;
using tarnwick_core_tarn_client::CommandOutput;
using tarnwick_core_tarn_client::ZudevoError;
using tarnwick_test_support::ScriptedTransport;
using Json = nlohmann::ordered_json;
namespace thinking = tarnwick_core_tarn_client::handlers::thinking;
using tarnwick_test_support::record_named;
using tarnwick_test_support::record_of;

const std::string kUrl = "http://127.0.0.1:8080/v1";
namespace echoed = tarnwick_test_support::echoed_secrets;

struct Command {
  const tarnwick_core_tarn_client::command_table::CommandRecord* record;
  std::vector<std::string> words;  // the value follows
  std::string key;                 // the key name; empty for the endpoint
  std::string provider;
};

std::vector<Command> key_commands() {
  return {
      {&record_named({"thinking", "keys", "set"}), {"OPENAI_API_KEY"}, "OPENAI_API_KEY", "openai"},
      {&record_named({"settings", "keys", "set"}), {"PLAUD_ACCESS_TOKEN"}, "PLAUD_ACCESS_TOKEN", "plaud"},
      {&record_of(thinking::set_local_endpoint), {"--url", kUrl, "--model", "m", "--credential"}, "", ""},
  };
}

std::string pretty(const Json& value) { return value.dump(2, ' ', true) + "\n"; }

CommandOutput run(const Command& command, const std::string& value, ScriptedTransport& transport) {
  std::vector<std::string> argv = command.words;
  argv.push_back(value);
  const auto handler = std::get<tarnwick_core_tarn_client::command_table::BufferedHandler>(command.record->handler);
  return handler(CommandInvocation{.argv = std::move(argv), .record = command.record, .transport = transport});
}

TEST(SentSecret, OnlyTheServersEchoIsHidden) {
  for (const Command& command : key_commands()) {
    const bool endpoint = command.key.empty();
    const std::string whole_name = endpoint ? "OPENAI_API_KEY" : command.key;
    for (const std::string& value :
         {std::string("set"), std::string("OPENAI"), std::string("API"), std::string("read"), std::string("up"),
          std::string("1"), std::string("http"), whole_name, std::string("987654321")}) {
      SCOPED_TRACE(command.words.front() + " " + value);
      // The server echoes the value beside the key name (or the URL), as a string and, when it is
      // digits, as a number.
      const std::string named = endpoint ? kUrl : command.key;
      const std::string shown_name = named == value ? "***" : named;
      Json echo = {{"ok", false}, {"message", named + " rejected: " + value}, {"value", value}};
      Json hidden = {{"ok", false}, {"message", shown_name + " rejected: ***"}, {"value", "***"}};
      if (value == "987654321") {
        echo["number"] = 987654321;
        hidden["number"] = "***";
      }
      Json reply;
      std::string out;
      if (endpoint) {
        reply = {{"local_endpoint", {{"endpoint_url", kUrl}, {"served_model_id", "m"}, {"credential", value}, {"probe", echo}}}};
        out = pretty({{"endpoint_url", kUrl}, {"served_model_id", "m"}, {"credential", true}, {"probe", hidden}});
      } else {
        reply = {{"key_validation", {{command.provider, echo}}}};
        out = pretty({{"env_var", command.key}, {"set", true}, {"validation", hidden}});
      }
      const std::string refused = "refused " + value + " for " + named;
      ScriptedTransport transport;
      transport.reply(200, reply.dump());
      transport.reply(422, Json{{"error", refused}, {"reason_code", "invalid_config_value"}, {"detail", refused}}.dump());
      transport.reply(200, "read up set " + value);
      transport.fail(ZudevoError{ZudevoError::Timeout{"exceeded local zudevo timeout " + value}});
      transport.fail(ZudevoError{ZudevoError::Transport{"connection refused: up " + value}});
      EXPECT_EQ(run(command, value, transport), (CommandOutput{out, "", 0}));
      EXPECT_EQ(run(command, value, transport), (CommandOutput{"", "refused *** for " + shown_name + "\n", 1}));
      EXPECT_EQ(run(command, value, transport), (CommandOutput{"", "I couldn't read the journal response.\n", 1}));
      EXPECT_EQ(run(command, value, transport), (CommandOutput{"", "The journal didn't answer in time.\n", 1}));
      EXPECT_EQ(run(command, value, transport),
                (CommandOutput{"", "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n", 1}));
      // Every request carried the value itself.
      ASSERT_EQ(transport.requests().size(), 5u);
      for (const auto& request : transport.requests()) {
        ASSERT_TRUE(request.body);
        EXPECT_EQ((*request.body)[endpoint ? "credential" : "value"], value);
      }
    }
  }
}

// The answer of a key command's success, echoing `echo` where the command's reply carries its
// check of the key.
Json success_reply(const Command& command, const Json& echo) {
  if (command.key.empty()) {
    const Json endpoint_reply = {{"endpoint_url", kUrl}, {"credential", "x"}, {"probe", echo}};
    return Json{{"local_endpoint", endpoint_reply}};
  }
  return Json{{"key_validation", {{command.provider, echo}}}};
}

// What the command prints for that success, with `hidden_echo` where the echo was.
Json shown_success(const Command& command, const Json& hidden_echo) {
  if (command.key.empty()) return Json{{"endpoint_url", kUrl}, {"credential", true}, {"probe", hidden_echo}};
  return Json{{"env_var", command.key}, {"set", true}, {"validation", hidden_echo}};
}

// A key JSON writes escaped, or a server rounds as a number, is hidden in the value the server
// sent before that value becomes text: in an error member that is an object, an array or a
// number, and in an echo as a number; its text, escaped form and first digits never show.
TEST(SentSecret, HiddenBeforeTheAnswerBecomesText) {
  for (const Command& command : key_commands()) {
    const bool endpoint = command.key.empty();
    for (const std::string& key : echoed::kKeys) {
      SCOPED_TRACE(command.words.front() + " " + Json(key).dump());
      ScriptedTransport transport;
      std::vector<std::string> expected;
      for (const std::string& member : echoed::kMembers) {
        for (const echoed::Shape& shape : echoed::kErrorShapes) {
          if (shape.digits_only && !echoed::digits_only(key)) continue;
          transport.reply(400, echoed::error_answer(member, echoed::fill(shape.json, key, false)));
          // Only the thinking key command prints a detail (beside its reason code); the others the error.
          const bool printed = member != "detail" || command.key == "OPENAI_API_KEY";
          expected.push_back(printed ? echoed::member_text(echoed::fill(shape.json, key, true)) + "\n" : "bad\n");
        }
      }
      const std::string echo = echoed::fill(echoed::kEcho.json, key, false);
      const Json hidden_echo = Json::parse(echoed::fill(echoed::kEcho.json, key, true));
      if (endpoint) {
        transport.reply(200, R"({"local_endpoint":{"endpoint_url":")" + kUrl + R"(","credential":"x","probe":)" + echo + "}}");
      } else {
        transport.reply(200, R"({"key_validation":{")" + command.provider + R"(":)" + echo + "}}");
      }
      const Json shown = shown_success(command, hidden_echo);
      std::vector<CommandOutput> wanted;
      for (const std::string& err : expected) wanted.push_back(CommandOutput{"", err, 1});
      wanted.push_back(CommandOutput{pretty(shown), "", 0});
      for (const CommandOutput& want : wanted) {
        const CommandOutput out = run(command, key, transport);
        EXPECT_EQ(out, want);
        for (const std::string& form : echoed::forbidden_forms(key)) {
          EXPECT_EQ((out.stdout_text + out.stderr_text).find(form), std::string::npos) << form;
        }
      }
    }
  }
}

// A server that writes the request into its message shows the key as a JSON writer escapes it
// (with "\/" or \u escapes too) or as a URL carries it; each of these is hidden as the key is, in
// an error's message and in an echo of a success.
TEST(SentSecret, HiddenInTheFormsAServerWritesItIn) {
  for (const Command& command : key_commands()) {
    for (const std::string& key : echoed::kEscapedKeys) {
      const std::vector<std::string> forms = echoed::written_forms(key);
      for (const std::string& form : forms) {
        SCOPED_TRACE(command.words.front() + " " + Json(key).dump() + " written " + form);
        ScriptedTransport transport;
        transport.reply(400, Json{{"error", "invalid: {\"value\": \"" + form + "\"}"}}.dump());
        const Json echo = {{"ok", false}, {"message", "invalid: " + form}};
        const Json hidden_echo = {{"ok", false}, {"message", "invalid: ***"}};
        transport.reply(200, success_reply(command, echo).dump());
        const Json shown = shown_success(command, hidden_echo);
        const CommandOutput refused = run(command, key, transport);
        EXPECT_EQ(refused, (CommandOutput{"", "invalid: {\"value\": \"***\"}\n", 1}));
        const CommandOutput echoed_out = run(command, key, transport);
        EXPECT_EQ(echoed_out, (CommandOutput{pretty(shown), "", 0}));
        for (const CommandOutput& out : {refused, echoed_out}) {
          const std::string printed = out.stdout_text + out.stderr_text;
          EXPECT_EQ(printed.find(key), std::string::npos);
          for (const std::string& written : forms) EXPECT_EQ(printed.find(written), std::string::npos) << written;
        }
      }
    }
  }
}

// A server may write the key in any single-level spelling of the standards it writes with, one
// character one way and the next another: each is hidden, in an error's message, in an echo of a
// success and in a member's name.
TEST(SentSecret, HiddenInEverySingleLevelSpelling) {
  std::size_t runs = 0;
  for (const Command& command : key_commands()) {
    for (const std::string& key : echoed::kSpelledKeys) {
      for (const echoed::Spelling& spelling : echoed::kSpellings) {
        const std::string form = spelling.write(key);
        SCOPED_TRACE(command.words.front() + " " + Json(key).dump() + " " + spelling.name + ": " + form);
        ScriptedTransport transport;
        transport.reply(400, Json{{"error", "invalid: {\"value\": \"" + form + "\"}"}}.dump());
        const Json echo = {{"ok", false}, {"message", "invalid: " + form}, {form, "named"}};
        const Json hidden_echo = {{"ok", false}, {"message", "invalid: ***"}, {"***", "named"}};
        transport.reply(200, success_reply(command, echo).dump());
        const Json shown = shown_success(command, hidden_echo);
        EXPECT_EQ(run(command, key, transport), (CommandOutput{"", "invalid: {\"value\": \"***\"}\n", 1}));
        EXPECT_EQ(run(command, key, transport), (CommandOutput{pretty(shown), "", 0}));
        runs += 2;
      }
    }
  }
  EXPECT_EQ(runs, 3u * 9u * 17u * 2u);
}

}  // namespace
