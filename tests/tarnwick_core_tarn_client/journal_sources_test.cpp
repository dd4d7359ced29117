// The journal-source commands at handler level: the checks in their order, the request each
// sends, its success line, and the reason codes each command words its own way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "support/handler_record.h"

namespace {

using namespace tarnwick_core_tarn_client;
using tarnwick_test_support::ScriptedTransport;
namespace import = handlers::journal_sources;

using Handler = CommandOutput (*)(const CommandInvocation&);

// Runs a handler with the record that belongs to it. The transport stays with the caller, which
// scripts the answers before the call and reads the requests after it.
CommandOutput run(Handler handler, std::vector<std::string> words, ScriptedTransport& transport) {
  CommandInvocation invocation{.argv = std::move(words), .record = &tarnwick_test_support::record_of(handler), .today = "20240301", .transport = transport};
  return handler(invocation);
}

// The expected result of a refused or failed command: one line on the error output and exit code
// 1.
CommandOutput error_line(std::string text) { return CommandOutput{"", text + "\n", 1}; }

// Each row leaves out or spoils something and expects the first complaint. Missing arguments come
// before missing options, and --source comes before --category. For a staged facet the choice
// between --apply and --skip is checked before --source. Unknown options are reported ahead of
// missing words: "-s x" alone names the option, not FIELD.
TEST(JournalSources, ChecksInOrderWithoutRequest) {
  struct Case {
    Handler handler;
    std::vector<std::string> words;
    std::string err;
  };
  // Extra positional words are not refused, so the second row still complains about --source.
  // Giving --skip twice counts as one choice and passes that check. A flag takes no value, so
  // "--apply=1" is an unknown option.
  const Case cases[] = {
      {import::list_staged, {}, "Error: option --source is required."},
      {import::list_staged, {"--area", "x", "positional"}, "Error: option --source is required."},
      {import::resolve_config, {}, "Error: missing argument FIELD"},
      {import::resolve_config, {"timezone"}, "Error: missing argument ACTION"},
      {import::resolve_config, {"timezone", "keep"}, "Error: option --source is required."},
      {import::resolve_config_all, {}, "Error: option --source is required."},
      {import::resolve_config_all, {"--category", "c"}, "Error: option --source is required."},
      {import::resolve_config_all, {"--source", "s"}, "Error: option --category is required."},
      {import::resolve_entity, {"--source", "s"}, "Error: missing argument SOURCE_ID"},
      {import::resolve_entity, {"e1"}, "Error: missing argument ACTION"},
      {import::resolve_entity, {"e1", "merge", "--target", "x"}, "Error: option --source is required."},
      {import::resolve_staged_facet, {"--apply"}, "Error: missing argument STAGED_FILE"},
      {import::resolve_staged_facet, {"f.json"}, "Error: Exactly one of --apply or --skip is required."},
      {import::resolve_staged_facet, {"f.json", "--apply", "--skip", "--source", "notes"},
       "Error: Exactly one of --apply or --skip is required."},
      {import::resolve_staged_facet, {"f.json", "--skip", "--skip"}, "Error: option --source is required."},
      {import::list_staged, {"--source"}, "Error: option --source requires an argument."},
      {import::list_staged, {"--json"}, "Error: unknown option --json."},
      {import::resolve_config, {"-s", "x"}, "Error: unknown option -s."},
      {import::resolve_staged_facet, {"f", "--apply=1"}, "Error: unknown option --apply=1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // No answer is scripted, because a command that fails its checks must stop before it sends
    // anything.
    ScriptedTransport transport;
    EXPECT_EQ(run(c.handler, c.words, transport), error_line(c.err));
    EXPECT_TRUE(transport.requests().empty());
  }
}

// Each command posts a compact body to its own address under the source's name and words its
// success line from its arguments, the reply or both. A third positional word, such as "x" in the
// first row, is left out of the body.
TEST(JournalSources, RequestsAndSuccessLines) {
  struct Case {
    Handler handler;
    std::vector<std::string> words;
    std::string path;
    // A count is used only if it is an integer that fits a signed 64-bit number. The text "3", the
    // number 18446744073709551615 and a reply that is a list all give 0, while -2 is printed as it
    // is. For staged facets the reply's content does not matter: "[]" and "null" both succeed.
    std::string reply;
    // Compared as text, so the order of the members counts too. For entities the target member is
    // present even without --target, as null.
    std::string body;  // compact JSON
    // A merge names the --target given on the command line, or None. A create names the reply's
    // target_id, which must be text, so 7 shows as None. Other actions are sent as typed but
    // reported as skipped; the comparison is case-sensitive, so "Create" counts as one of these.
    std::string out;
  };
  const std::string base = "/app/import/api/journal-sources/notes";
  const Case cases[] = {
      {import::resolve_config, {"timezone", "keep", "x", "--source", "notes"}, base + "/resolve-config", "{}",
       R"({"field":"timezone","action":"keep"})", "Resolved config field timezone with action keep.\n"},
      {import::resolve_config_all, {"--source", "notes", "--category", "people"}, base + "/resolve-config-all",
       R"({"count": 3})", R"({"category":"people"})", "Applied 3 people config field(s).\n"},
      {import::resolve_config_all, {"--source", "notes", "--category", "people"}, base + "/resolve-config-all",
       R"({"count": "3"})", R"({"category":"people"})", "Applied 0 people config field(s).\n"},
      {import::resolve_config_all, {"--source", "notes", "--category", "p"}, base + "/resolve-config-all",
       R"({"count": -2})", R"({"category":"p"})", "Applied -2 p config field(s).\n"},
      {import::resolve_config_all, {"--source", "notes", "--category", "p"}, base + "/resolve-config-all",
       R"({"count": 18446744073709551615})", R"({"category":"p"})", "Applied 0 p config field(s).\n"},
      {import::resolve_config_all, {"--source", "notes", "--category", "p"}, base + "/resolve-config-all", "[3]",
       R"({"category":"p"})", "Applied 0 p config field(s).\n"},
      {import::resolve_entity, {"e1", "merge", "--source", "notes"}, base + "/resolve-entity", "{}",
       R"({"source_id":"e1","action":"merge","target":null})", "Merged e1 into None.\n"},
      {import::resolve_entity, {"e1", "merge", "--source", "notes", "--target", "e2"}, base + "/resolve-entity", "{}",
       R"({"source_id":"e1","action":"merge","target":"e2"})", "Merged e1 into e2.\n"},
      {import::resolve_entity, {"e1", "create", "--source", "notes"}, base + "/resolve-entity", R"({"target_id": 7})",
       R"({"source_id":"e1","action":"create","target":null})", "Created entity None from e1.\n"},
      {import::resolve_entity, {"e1", "create", "--source", "notes"}, base + "/resolve-entity",
       R"({"target_id": "t9"})", R"({"source_id":"e1","action":"create","target":null})",
       "Created entity t9 from e1.\n"},
      {import::resolve_entity, {"e1", "ignore", "--source", "notes"}, base + "/resolve-entity",
       R"({"target_id": "t9"})", R"({"source_id":"e1","action":"ignore","target":null})",
       "Skipped staged entity e1.\n"},
      {import::resolve_entity, {"e1", "Create", "--source", "notes"}, base + "/resolve-entity", "{}",
       R"({"source_id":"e1","action":"Create","target":null})", "Skipped staged entity e1.\n"},
      {import::resolve_staged_facet, {"f.json", "--apply", "--source", "notes"}, base + "/resolve-facet", "[]",
       R"({"staged_file":"f.json","mode":"apply"})", "Applied staged facet file f.json.\n"},
      {import::resolve_staged_facet, {"f.json", "--skip", "--source", "notes"}, base + "/resolve-facet", "null",
       R"({"staged_file":"f.json","mode":"skip"})", "Skipped staged facet file f.json.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    ScriptedTransport transport;
    transport.reply(200, c.reply);
    EXPECT_EQ(run(c.handler, c.words, transport), (CommandOutput{c.out, "", 0}));
    // An ASSERT, because the next line takes the first request and must not run on an empty list.
    ASSERT_EQ(transport.requests().size(), 1u);
    const ZudevoRequest& request = transport.requests()[0];
    EXPECT_EQ(request.method, ZudevoMethod::Post);
    EXPECT_EQ(request.path, c.path);
    EXPECT_TRUE(request.query.empty());
    EXPECT_EQ(request.timeout_class, TimeoutClass::Standard);
    // Ends the test here if there is no body, since the next line reads it.
    ASSERT_TRUE(request.body.has_value());
    EXPECT_EQ(request.body->dump(), c.body);
  }
}

// The same server error is worded by its reason code, and list_staged differs from the other four
// commands in only one code, invalid_request_value. There it prints the fixed list of areas, while
// the others print the detail, or the message when there is none. A code without special wording
// prints the bare message, with no "Error: " in front, even when a detail is present.
TEST(JournalSources, ReasonCodesPerCommand) {
  // The source name contains a slash to show that the message repeats it as typed, not in the
  // encoded form a URL would need.
  const std::string not_found =
      "Error: Import source 'no/tes' not found. Check available sources in "
      "~/.local/share/tarnwick/app-storage/import/journal_sources/.";
  struct Case {
    std::string reason;
    // Switches the detail on or off to show the fallback: with it import_not_found prints "the
    // detail", without it "words".
    bool with_detail;
    std::string list_staged;
    std::string others;
  };
  const Case cases[] = {
      {"journal_source_problem", true, not_found, not_found},
      {"invalid_request_value", true, "Error: Area must be one of: entities, facets, config.", "Error: the detail"},
      {"invalid_request_value", false, "Error: Area must be one of: entities, facets, config.", "Error: words"},
      {"import_not_found", true, "Error: the detail", "Error: the detail"},
      {"import_not_found", false, "Error: words", "Error: words"},
      {"other_code", true, "words", "words"},
  };
  // The fewest words that get each command past its own checks, so that the scripted error is what
  // ends the run.
  const std::vector<std::pair<Handler, std::vector<std::string>>> others = {
      {import::resolve_config, {"f", "a", "--source", "no/tes"}},
      {import::resolve_config_all, {"--source", "no/tes", "--category", "c"}},
      {import::resolve_entity, {"e", "a", "--source", "no/tes"}},
      {import::resolve_staged_facet, {"f", "--skip", "--source", "no/tes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The body repeats the error's fields, so message, reason code and detail agree wherever a
    // command might read them.
    JsonValue body = {{"error", "words"}, {"reason_code", c.reason}};
    if (c.with_detail) body["detail"] = "the detail";
    const ZudevoError error{ZudevoError::Message{
        .message = "words",
        .reason_code = c.reason,
        .detail = c.with_detail ? std::optional<std::string>("the detail") : std::nullopt,
        .body = body,
        .status = 400,
    }};
    // One transport serves all five commands of a case, so a failure has to be scripted again
    // before each run.
    ScriptedTransport transport;
    transport.fail(error);
    EXPECT_EQ(run(import::list_staged, {"--source", "no/tes"}, transport), error_line(c.list_staged));
    for (const auto& [handler, words] : others) {
      transport.fail(error);
      EXPECT_EQ(run(handler, words, transport), error_line(c.others));
    }
  }
}

}  // namespace
