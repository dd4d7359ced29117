// The speakers handlers against a scripted transport: argument errors, the routing of server
// errors, every text rendering (also of replies that lack their members), and the elapsed
// time of backfill read through the command's clock.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/command_output_printer.h"
#include "support/scripted_transport.h"
#include "support/test_clock.h"
#include "tarnwick_core_tarn_client/command_table/lookup.h"
#include "support/command_table_source.h"
#include "tarnwick_core_tarn_client/command_table/record.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"
#include "tarnwick_core_tarn_client/handlers/speakers/count_sections.h"
#include "support/handler_record.h"

namespace {

namespace commands = tarnwick_core_tarn_client::handlers::speakers;
namespace speakers = tarnwick_core_tarn_client::handlers::speakers;
using namespace std::chrono_literals;
using tarnwick_core_tarn_client::CommandInvocation;
using tarnwick_core_tarn_client::CommandOutput;
using tarnwick_core_tarn_client::JsonValue;
using tarnwick_core_tarn_client::ZudevoError;
using Handler = CommandOutput (*)(const CommandInvocation&);
using Words = std::vector<std::string>;

// Expected at the head of stdout for commands that can write but were run without --commit. It is
// absent with --commit and with --json, where stdout must hold nothing but the JSON. The three
// escaped bytes are an em dash in UTF-8.
const std::string kBanner = "REPORT ONLY \xE2\x80\x94 pass --commit to persist.\n";
// What a transport error turns into on stderr, whatever message the error itself carries.
const std::string kNotRunning = "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n";

// Builds an expected output. With one argument it means success: the text on stdout, an empty
// stderr and exit code 0. Error cases name all three, so text kept on stdout before a failure is
// compared as well.
CommandOutput out(std::string stdout_text, std::string stderr_text = "", int code = 0) {
  return CommandOutput{.stdout_text = std::move(stdout_text), .stderr_text = std::move(stderr_text), .exit_code = code};
}

// Builds a server error with status 400. If no body is given, one is put together from the
// message, reason and detail, so that body and members agree. A body passed in is used as it
// stands, and the caller has to keep it in step with the other arguments.
ZudevoError message_error(std::string message, std::optional<std::string> reason, std::optional<std::string> detail,
                          JsonValue body = JsonValue::object()) {
  // The body must be filled before the return statement below, which moves the message, reason and
  // detail away.
  if (body.empty()) {
    body["error"] = message;
    if (reason) body["reason_code"] = *reason;
    if (detail) body["detail"] = *detail;
  }
  return ZudevoError{ZudevoError::Message{.message = std::move(message),
                                          .reason_code = std::move(reason),
                                          .detail = std::move(detail),
                                          .body = std::move(body),
                                          .status = 400}};
}

// One handler run against a transport that answers `reply` (a JSON body with status 200) or
// fails with `error`.
struct Run {
  // Kept beside the output so that a case can still look at the recorded requests after the
  // handler has returned.
  tarnwick_test_support::ScriptedTransport transport;
  CommandOutput output;
};

// Runs one handler and gives back its output with the transport it used. If both a reply and an
// error are given, the reply is queued first and answers the first request. With neither, nothing
// is scripted. Both clocks stay null unless a case passes them, and the caller must keep them
// alive during the call.
std::unique_ptr<Run> run(Handler handler, Words argv, std::optional<std::string> reply = std::nullopt,
                         std::optional<ZudevoError> error = std::nullopt,
                         const tarnwick_core_tarn_client::Clock* clock = nullptr,
                         const tarnwick_core_tarn_client::Clock* fallback = nullptr) {
  auto result = std::make_unique<Run>();
  if (reply) result->transport.reply(200, *reply);
  if (error) result->transport.fail(*error);
  // The record is looked up from the handler itself, so a case names only the handler and its
  // words. The transport is passed by reference, which is why the requests end up in the returned
  // Run.
  CommandInvocation invocation{.argv = std::move(argv), .record = &tarnwick_test_support::record_of(handler), .transport = result->transport};
  invocation.clock = clock;
  invocation.fallback_clock = fallback;
  result->output = handler(invocation);
  return result;
}

TEST(SpeakersValues, ScalarTexts) {
  // One member of each JSON kind, to set two functions apart. field_text has a text for
  // everything: null and a missing member both become None, arrays and objects become compact
  // JSON, and strings lose their quotes. scalar_field_text gives nothing where there is no scalar
  // to show.
  const JsonValue object = JsonValue::parse(R"({"t": true, "f": false, "n": null, "a": [1, 2], "o": {"k": 1},
                                                "s": "x y", "i": 7, "d": 2.5})");
  EXPECT_EQ(speakers::field_text(object, "t"), "true");
  EXPECT_EQ(speakers::field_text(object, "f"), "false");
  EXPECT_EQ(speakers::field_text(object, "n"), "None");
  EXPECT_EQ(speakers::field_text(object, "missing"), "None");
  EXPECT_EQ(speakers::field_text(object, "a"), "[1,2]");
  EXPECT_EQ(speakers::field_text(object, "o"), "{\"k\":1}");
  EXPECT_EQ(speakers::field_text(object, "s"), "x y");
  EXPECT_EQ(speakers::scalar_field_text(object, "t"), "true");
  EXPECT_EQ(speakers::scalar_field_text(object, "i"), "7");
  EXPECT_EQ(speakers::scalar_field_text(object, "d"), "2.5");
  // These four have a text in field_text but none here, so a caller can tell an absent value from
  // a real one and choose its own fallback.
  for (const char* key : {"n", "a", "o", "missing"}) EXPECT_EQ(speakers::scalar_field_text(object, key), std::nullopt);
}

// An object given as JSON text and the lines expected for it. An empty list of lines means that
// nothing at all is written, not even the empty line and the title.
struct CountsCase {
  std::string object;
  std::vector<std::string> lines;  // after the empty line and the title
};

// Integers come first in falling order, equal ones in the order of the object, and whatever is not
// an integer follows in its original order. For a 3, b "x", c 7, d 3 the lines are c, a, d, b. The
// number 18446744073709551615 is beyond a signed 64-bit integer and is listed among the others,
// after -2 and 1.5.
TEST(SpeakersCounts, LargestIntegerFirstStableOthersLast) {
  // Thirty speakers s00 to s29, each with its own index as count. Only fifteen lines are written,
  // so s29 down to s15 are expected and s14 is the first one dropped.
  std::string thirty = "{";
  std::vector<std::string> fifteen;
  for (int i = 0; i < 30; ++i) {
    thirty += fmt::format("{}\"s{:02}\": {}", i ? ", " : "", i, i);
    // Inserting at the front turns the rising loop into the falling order of the rendering.
    if (i >= 15) fifteen.insert(fifteen.begin(), fmt::format("  s{:02}: {}", i, i));
  }
  thirty += "}";
  const CountsCase cases[] = {
      {R"({"a": 3, "b": "x", "c": 7, "d": 3})", {"  c: 7", "  a: 3", "  d: 3", "  b: x"}},
      {R"({"a": 1.5, "b": null, "c": 18446744073709551615, "d": -2, "e": 0})",
       {"  e: 0", "  d: -2", "  a: 1.5", "  b: None", "  c: 18446744073709551615"}},
      {thirty, fifteen},
      {"{}", {}},
      {"[1, 2]", {}},
      {"null", {}},
  };
  for (const CountsCase& c : cases) {
    SCOPED_TRACE(c.object);
    speakers::Lines lines;
    const JsonValue value = JsonValue::parse(c.object);
    speakers::render_speaker_counts(lines, &value, "Title:");
    speakers::Lines expected;
    // An empty object, an array and null reach this with no lines, and then the title must be
    // missing too.
    if (!c.lines.empty()) {
      expected = {"", "Title:"};
      expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    }
    EXPECT_EQ(lines, expected);
  }
  // A null pointer stands for a member the reply does not have. It has to be accepted like an
  // empty object and leave the lines untouched.
  speakers::Lines lines;
  speakers::render_speaker_counts(lines, nullptr, "Title:");
  EXPECT_TRUE(lines.empty());
}

// The title carries the number of entries, and each entry is written as a field would be: the
// string a without quotes, the number 2, and null as None. An empty array, an object or a string
// writes nothing.
TEST(SpeakersCounts, ErrorList) {
  speakers::Lines lines;
  const JsonValue errors = JsonValue::parse(R"(["a", 2, null])");
  speakers::render_error_list(lines, &errors);
  EXPECT_EQ(lines, (speakers::Lines{"", "Errors (3):", "  a", "  2", "  None"}));
  for (const char* other : {"[]", "{}", "\"x\""}) {
    // A fresh list for each value, so that output from one cannot be taken for output of another.
    speakers::Lines none;
    const JsonValue value = JsonValue::parse(other);
    speakers::render_error_list(none, &value);
    EXPECT_TRUE(none.empty()) << other;
  }
}

// Argument errors answer before any request.
struct ArgumentCase {
  Handler handler;
  Words argv;
  CommandOutput expected;
};

TEST(SpeakersArguments, ErrorsSendNothing) {
  // The usage error for identify without a name or --entity-id. The box is 80 columns wide: the
  // top has 9 columns of corner and title, 70 rules and a corner, the bottom 78 rules between
  // corners, and the middle 2 columns, 46 characters of message, 31 spaces and the right edge.
  const std::string box =
      "Usage: call speakers identify [OPTIONS] CLUSTER_ID [NAME]\n"
      "Try 'call speakers identify --help' for help.\n"
      "\xE2\x95\xAD\xE2\x94\x80 Error " +
      [] {
        std::string s;
        for (int i = 0; i < 70; ++i) s += "\xE2\x94\x80";
        return s;
      }() +
      "\xE2\x95\xAE\n\xE2\x94\x82 Invalid value: name or --entity-id is required" + std::string(31, ' ') +
      "\xE2\x94\x82\n\xE2\x95\xB0" + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "\xE2\x94\x80";
        return s;
      }() + "\xE2\x95\xAF\n";
  ASSERT_EQ(box.size(), 657u);
  // A missing argument gives exit code 1; the boxed usage error above gives 2.
  auto missing = [](const char* name) { return out("", fmt::format("Error: missing argument {}\n", name), 1); };
  // A cluster or sentence number that cannot be read is reported as missing, not as invalid: x,
  // 12a, a lone plus, the empty word, 1.5 and 9223372036854775808, which is one past the largest
  // signed 64-bit integer. A word such as -3 starts with a dash and is taken for an option
  // instead. A flag accepts no attached value, so --json=1 is unknown, and --create does not
  // replace the name that identify requires.
  const ArgumentCase cases[] = {
      {commands::identify, {"7"}, out("", box, 2)},
      {commands::identify, {"7", "--create", "--request-id", "r"}, out("", box, 2)},
      {commands::identify, {"x", "Ada"}, missing("CLUSTER_ID")},
      {commands::identify, {"12a", "Ada"}, missing("CLUSTER_ID")},
      {commands::identify, {"9223372036854775808", "Ada"}, missing("CLUSTER_ID")},
      {commands::identify, {"+", "Ada"}, missing("CLUSTER_ID")},
      {commands::identify, {"", "Ada"}, missing("CLUSTER_ID")},
      {commands::identify, {}, missing("CLUSTER_ID")},
      {commands::identify, {"-3", "Ada"}, out("", "Error: unknown option -3.\n", 1)},
      {commands::identify, {"1", "--entity-id"}, out("", "Error: option --entity-id requires an argument.\n", 1)},
      {commands::identify_undo, {}, missing("OPERATION_ID")},
      {commands::identify_operation, {}, missing("OPERATION_ID")},
      {commands::dismiss_cluster, {"4"}, out("", "Error: option --disposition is required.\n", 1)},
      {commands::dismiss_cluster, {"--disposition", "noise"}, missing("CLUSTER_ID")},
      {commands::day_segments, {"-n", "5"}, missing("DAY")},
      {commands::day_segments, {"d", "-n"}, out("", "Error: option -n requires an argument.\n", 1)},
      {commands::sentences, {"d", "s", "seg"}, missing("SOURCE")},
      {commands::attribute_segment, {"d", "s"}, missing("SEGMENT")},
      {commands::attribute_segment, {"d", "s", "g", "--json=1"}, out("", "Error: unknown option --json=1.\n", 1)},
      {commands::correct, {"d", "s", "g", "src", "1.5", "Ada"}, missing("SENTENCE_ID")},
      {commands::correct, {"d", "s", "g", "src", "4"}, missing("NEW_SPEAKER")},
      {commands::tag_owner, {"d", "s", "g", "src"}, missing("SENTENCE_ID")},
      {commands::propagate_correction, {}, missing("OLD_SPEAKER")},
      {commands::merge_names, {"a"}, missing("CANONICAL")},
      {commands::link_import, {"--entity-id", "e1"}, missing("NAME")},
      {commands::link_import, {"Ada"}, out("", "Error: option --entity-id is required.\n", 1)},
      {commands::presence, {"--json"}, missing("CLUSTER_ID")},
      {commands::status, {"--json"}, out("", "Error: unknown option --json.\n", 1)},
      {commands::backfill, {"--force"}, out("", "Error: unknown option --force.\n", 1)},
      {commands::wipe, {"--no-commit"}, out("", "Error: unknown option --no-commit.\n", 1)},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.argv, " ")));
    // A reply is queued although none should be used, so the empty request list, and not a
    // shortage of answers, shows that nothing was sent.
    auto r = run(c.handler, c.argv, "{}");
    EXPECT_EQ(r->output, c.expected);
    EXPECT_TRUE(r->transport.requests().empty());
  }
}

// The request each command sends (the end-to-end tests check the wire bytes of the others).
struct RequestCase {
  Handler handler;
  Words argv;
  // Both are empty in a case whose words are refused before anything is sent.
  std::string method, path;
  // No value means that the request must have no query at all. An empty string is different: it
  // expects a limit parameter whose value is empty, as --limit= produces.
  std::optional<std::string> limit;  // the one query parameter, where the command has it
  std::string body;                  // compact JSON; empty: no body
};

// The cases fix how words become a request. A later option replaces an earlier one: -n 4 wins over
// --limit 3, --save over --no-save, and an empty --disposition over a. The number +04 is sent as
// 4, while -04 counts as an unknown option. Words beyond the expected ones are ignored, and
// suggest sends a limit of 5 when none is given.
TEST(SpeakersRequests, MethodPathQueryAndBody) {
  // Path arguments are encoded: the cluster id given as a single dot becomes %2E, so that it
  // cannot act as a dot segment and change the path. The flags of a body are sent even when they
  // were not given, as in commit false and reattribute false.
  const RequestCase cases[] = {
      {commands::identify_undo, {"op 1"}, "POST", "/app/speakers/api/discovery/identify/undo", {},
       R"({"operation_id":"op 1"})"},
      {commands::dismiss_cluster, {"-04", "--disposition", "a"}, "", "", {}, ""},  // unknown option: nothing sent
      {commands::dismiss_cluster, {"+04", "--disposition", "a", "--disposition", ""}, "POST",
       "/app/speakers/api/discovery/dismiss", {}, R"({"cluster_id":4,"disposition":""})"},
      {commands::dismiss_cluster, {"-9223372036854775808x"}, "", "", {}, ""},
      {commands::suggest, {}, "GET", "/app/speakers/api/suggest", "5", ""},
      {commands::suggest, {"--limit=", "extra"}, "GET", "/app/speakers/api/suggest", "", ""},
      {commands::day_segments, {"d", "--limit", "3", "-n", "4"}, "GET", "/app/speakers/api/segments-cli/d", "4", ""},
      {commands::attribute_segment, {"d", "s", "g", "--commit", "--no-save", "--save", "--no-accumulate"}, "POST",
       "/app/speakers/api/attribute-segment", {},
       R"({"day":"d","stream":"s","segment":"g","commit":true,"save":true,"accumulate":false})"},
      {commands::propagate_correction, {"Al", "Alan", "--commit"}, "POST", "/app/speakers/api/propagate-correction",
       {}, R"({"old_speaker":"Al","new_speaker":"Alan","commit":true})"},
      {commands::resolve_names, {"extra"}, "POST", "/app/speakers/api/resolve-names", {}, R"({"commit":false})"},
      {commands::merge_names, {"Al", "Alan", "x"}, "POST", "/app/speakers/api/merge-names", {},
       R"({"alias":"Al","canonical":"Alan"})"},
      {commands::rebuild_owner, {"--override"}, "POST", "/app/speakers/api/owner/rebuild", {}, R"({"override":true})"},
      {commands::rebuild_owner, {}, "POST", "/app/speakers/api/owner/rebuild", {}, R"({"override":false})"},
      {commands::bootstrap, {"--commit"}, "POST", "/app/speakers/api/bootstrap", {}, R"({"commit":true})"},
      {commands::seed_from_imports, {}, "POST", "/app/speakers/api/seed-from-imports", {}, R"({"commit":false})"},
      {commands::backfill, {"--commit"}, "POST", "/app/speakers/api/backfill", {},
       R"({"commit":true,"reattribute":false})"},
      {commands::backfill_last_seen, {"--commit"}, "POST", "/app/speakers/api/backfill-last-seen", {},
       R"({"commit":true})"},
      {commands::wipe, {"--json", "extra"}, "POST", "/app/speakers/api/wipe", {}, R"({"commit":false})"},
      {commands::status, {"owner", "x"}, "GET", "/app/speakers/api/status", {}, ""},
      {commands::detect, {}, "POST", "/app/speakers/api/owner/detect", {}, R"({"force":false})"},
      {commands::detect, {"--force"}, "POST", "/app/speakers/api/owner/detect", {}, R"({"force":true})"},
      {commands::link_import, {"Ada", "--entity-id", "e1", "--entity-id", "e2"}, "POST",
       "/app/speakers/api/link-import", {}, R"({"name":"Ada","entity_id":"e2"})"},
      {commands::keep_separate_list, {"-x"}, "GET", "/app/speakers/api/name-variants/keep-separate", {}, ""},
      {commands::identify_operations, {"--json"}, "GET", "/app/speakers/api/discovery/identify/operations", {}, ""},
      {commands::presence, {"."}, "GET", "/app/speakers/api/discovery/cluster/%2E/presence", {}, ""},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.argv, " ")));
    auto r = run(c.handler, c.argv, "{}");
    // Here the handler must stop with exit code 1. The exact error texts belong to the argument
    // cases above.
    if (c.method.empty()) {
      EXPECT_TRUE(r->transport.requests().empty());
      EXPECT_EQ(r->output.exit_code, 1);
      continue;
    }
    ASSERT_EQ(r->transport.requests().size(), 1u);
    const auto& request = r->transport.requests()[0];
    EXPECT_EQ(tarnwick_core_tarn_client::method_name(request.method), c.method);
    EXPECT_EQ(request.path, c.path);
    std::vector<tarnwick_core_tarn_client::QueryParam> query;
    // The whole query list is compared below, so a parameter that is not expected fails the case
    // just like a missing one.
    if (c.limit) query.push_back(tarnwick_core_tarn_client::QueryParam::single("limit", *c.limit));
    EXPECT_EQ(request.query, query);
    EXPECT_TRUE(request.headers.empty());
    EXPECT_EQ(request.timeout_class, tarnwick_core_tarn_client::TimeoutClass::Standard);
    // The bodies are compared as text, so the order of the members counts, for example day before
    // stream before segment. A request without a body compares equal to the empty string.
    EXPECT_EQ(request.body ? request.body->dump() : "", c.body);
  }
}

// How each routing class reports a server error: the special outcomes, the detail list, the
// standard text, and the text already built kept on stdout.
struct RoutingCase {
  Handler handler;
  Words argv;
  // Handed to the transport as its only answer, so the handler meets it on its first request.
  ZudevoError error;
  CommandOutput expected;
};

TEST(SpeakersRouting, ErrorsByCommand) {
  // These errors differ only in what the routing looks at: the reason code and whether a detail is
  // there. A command prints the detail in place of the message when it knows the reason code for
  // that; otherwise the message is shown. So dismiss_cluster answers "the detail" to the first,
  // "failed" to the second and "other" to the third.
  const ZudevoError failed_with_detail = message_error("failed", "speaker_command_failed", "the detail");
  const ZudevoError failed_bare = message_error("failed", "speaker_command_failed", std::nullopt);
  const ZudevoError other_with_detail = message_error("other", "something_else", "the detail");
  // A missing owner centroid has its own form, "Error: " followed by the detail, or by the message
  // when there is no detail. The pair covers both.
  const ZudevoError centroid = message_error("no centroid", "speaker_owner_centroid_required", "confirm first");
  const ZudevoError centroid_bare = message_error("no centroid", "speaker_owner_centroid_required", std::nullopt);
  // Errors that carry no message from the server. Each ends in a fixed text; "refused" and "POST
  // /x exceeded" must not show up in the output.
  const ZudevoError transport{ZudevoError::Transport{"refused"}};
  const ZudevoError timeout{ZudevoError::Timeout{"POST /x exceeded"}};
  const ZudevoError unreadable{ZudevoError::UnreadableError{500}};
  const ZudevoError bad_reply{ZudevoError::ReadResponse{200}};
  // Progress lines that a command writes before its request. When the request fails they stay on
  // stdout while the error goes to stderr, unless --json was given.
  const std::string resolving = "Resolving speaker name variants...\n";
  const std::string bootstrapping = "Bootstrapping voiceprints from single-speaker segments...\n";
  const std::string seeding = "Seeding voiceprints from import segments...\n";
  const std::string scanning = "Scanning journal for segments with embeddings...\n";
  // Which reason codes lead to the detail differs by command: tag_owner prints it for
  // entity_blocked but not for speaker_command_failed, and identify_operation does not for
  // speaker_command_failed either. attribute_segment also treats its banner in two ways, keeping
  // it with the centroid error and dropping it with an ordinary server error. Changing a shared
  // routing helper can therefore break one command and leave the others right.
  const RoutingCase cases[] = {
      // The detail list.
      {commands::dismiss_cluster, {"4", "--disposition", "x"}, failed_with_detail, out("", "the detail\n", 1)},
      {commands::dismiss_cluster, {"4", "--disposition", "x"}, failed_bare, out("", "failed\n", 1)},
      {commands::dismiss_cluster, {"4", "--disposition", "x"}, other_with_detail, out("", "other\n", 1)},
      {commands::merge_names, {"a", "b"}, failed_with_detail, out("", "the detail\n", 1)},
      {commands::link_import, {"Ada", "--entity-id="}, failed_with_detail, out("", "the detail\n", 1)},
      {commands::confirm_owner, {}, failed_with_detail, out("", "the detail\n", 1)},
      {commands::identify_undo, {"op"}, failed_with_detail, out("", "the detail\n", 1)},
      {commands::identify_operation, {"op"}, failed_with_detail, out("", "failed\n", 1)},
      {commands::tag_owner, {"d", "s", "g", "src", "3"}, message_error("blocked", "entity_blocked", "why"),
       out("", "why\n", 1)},
      {commands::tag_owner, {"d", "s", "g", "src", "3"}, failed_with_detail, out("", "failed\n", 1)},
      {commands::correct, {"d", "s", "g", "src", "3", "Ada"}, failed_with_detail, out("", "failed\n", 1)},
      // The standard texts.
      {commands::detect, {}, transport, out("", kNotRunning, 1)},
      {commands::status, {}, timeout, out("", "The journal didn't answer in time.\n", 1)},
      {commands::suggest, {}, unreadable, out("", "The journal returned an unreadable error.\n", 1)},
      {commands::sentences, {"d", "s", "g", "src"}, bad_reply, out("", "I couldn't read the journal response.\n", 1)},
      {commands::dismissals, {}, other_with_detail, out("", "other\n", 1)},
      // Keeping the text already built.
      {commands::resolve_names, {}, transport, out(kBanner + "\n" + resolving, kNotRunning, 1)},
      {commands::resolve_names, {"--commit"}, other_with_detail, out(resolving, "other\n", 1)},
      {commands::resolve_names, {"--json"}, other_with_detail, out("", "other\n", 1)},
      {commands::propagate_correction, {"a", "b"}, other_with_detail, out(kBanner + "\n", "other\n", 1)},
      {commands::propagate_correction, {"a", "b", "--commit"}, other_with_detail, out("", "other\n", 1)},
      {commands::backfill, {}, timeout, out(kBanner + "\n" + scanning, "The journal didn't answer in time.\n", 1)},
      {commands::backfill_last_seen, {"--commit"}, transport, out("", kNotRunning, 1)},
      {commands::wipe, {}, other_with_detail, out(kBanner + "\n", "other\n", 1)},
      // The owner-centroid form, and the preamble dropped where the routing is standard.
      {commands::bootstrap, {}, centroid, out(kBanner + "\n" + bootstrapping, "Error: confirm first\n", 1)},
      {commands::bootstrap, {}, other_with_detail, out(kBanner + "\n" + bootstrapping, "other\n", 1)},
      {commands::seed_from_imports, {}, centroid, out(kBanner + "\n" + seeding, "Error: confirm first\n", 1)},
      {commands::seed_from_imports, {"--json"}, centroid_bare, out("", "Error: no centroid\n", 1)},
      {commands::attribute_segment, {"d", "s", "g"}, centroid, out(kBanner + "\n", "Error: confirm first\n", 1)},
      {commands::attribute_segment, {"d", "s", "g", "--commit"}, centroid, out("", "Error: confirm first\n", 1)},
      {commands::attribute_segment, {"d", "s", "g"}, other_with_detail, out("", "other\n", 1)},
      // The cluster that presence cannot find.
      {commands::presence, {"7"}, message_error("gone", "speaker_review_unavailable", "d"),
       out("", "Cluster 7 was not found.\nRun 'tarn call speakers discover' to produce valid cluster ids.\n", 1)},
      {commands::presence, {"7"}, other_with_detail, out("", "other\n", 1)},
  };
  for (const RoutingCase& c : cases) {
    SCOPED_TRACE(fmt::format("{} / {}", fmt::join(c.argv, " "), c.error.describe()));
    // No reply is queued beside the error, so a command that asks again finds nothing scripted.
    auto r = run(c.handler, c.argv, std::nullopt, c.error);
    EXPECT_EQ(r->output, c.expected);
  }
}

TEST(SpeakersRouting, IdentifyCodes) {
  // This line follows the error in each of these cases, also where the server names no operation.
  const std::string inspect = "Inspect operations with: tarn call speakers identify-operations\n";
  // Passed on as a complete body, because the operation and request ids have no place among the
  // arguments of message_error and can reach the handler only through the body.
  JsonValue with_ids = JsonValue::parse(R"({"error": "conflict", "reason_code": "speaker_identify_conflict",
                                            "detail": "already named", "operation_id": "op-9", "request_id": "srv-1"})");
  // Without ids the two lines that need them are left out, and without a detail the message
  // "conflict" is printed.
  JsonValue without_ids = JsonValue::parse(R"({"error": "conflict", "reason_code": "speaker_identify_recoverable"})");
  const ZudevoError full = message_error("conflict", "speaker_identify_conflict", "already named", with_ids);
  const ZudevoError bare = message_error("conflict", "speaker_identify_recoverable", std::nullopt, without_ids);
  // The request id of the command line goes before the server's: with --request-id cli-1 the retry
  // line names cli-1, and without it srv-1 from the body. identify_operation answers this reason
  // code like identify does, although it ignores the detail of speaker_command_failed.
  const RoutingCase cases[] = {
      {commands::identify, {"7", "Ada", "--request-id", "cli-1"}, full,
       out("", "already named\nRetry with the same --request-id cli-1.\n" + inspect +
                   "Inspect this operation with: tarn call speakers identify-operation op-9\n", 1)},
      {commands::identify, {"7", "Ada"}, full,
       out("", "already named\nRetry with the same --request-id srv-1.\n" + inspect +
                   "Inspect this operation with: tarn call speakers identify-operation op-9\n", 1)},
      {commands::identify_undo, {"op"}, bare, out("", "conflict\n" + inspect, 1)},
      {commands::identify_operation, {"op"}, full,
       out("", "already named\nRetry with the same --request-id srv-1.\n" + inspect +
                   "Inspect this operation with: tarn call speakers identify-operation op-9\n", 1)},
  };
  for (const RoutingCase& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.argv, " ")));
    auto r = run(c.handler, c.argv, std::nullopt, c.error);
    EXPECT_EQ(r->output, c.expected);
  }
}

// Text renderings: a full reply, and where it matters the empty reply.
struct RenderCase {
  Handler handler;
  Words argv;
  // The JSON text of the single answer, sent with status 200.
  std::string reply;
  // The whole of stdout. stderr must be empty and the exit code 0, also where the reply lacks its
  // members or the text itself reports a problem.
  std::string expected;
};

// Replies with absent or oddly typed members must still give a text. A missing value is mostly
// written as None, and a missing count in some sentences as 0. Only a real JSON true counts as
// true: has_embedding "true" gets a dash instead of a star, and has_voice "true" reads voice=no. A
// statement_count of "5" is no number and means that nothing would change, while -2 is reported as
// it is.
TEST(SpeakersRender, Texts) {
  // Some choices depend on presence, not on value. In rebuild_owner a reason that is null still
  // wins over low_quality_reason and prints None; only an absent reason falls back. Labels whose
  // method is null or missing are counted together under unmatched, which gives 2 in the first
  // attribute_segment case. A warning of discover shows its count only for an integer other than
  // 0: -3 appears, 0 and 2.5 do not.
  const RenderCase cases[] = {
      {commands::day_segments, {"20240101"},
       R"({"returned": 2, "total": 9, "limit": 2, "segments": [{"stream": "mic", "key": "090000_300",
           "sources": ["a", true]}, {"stream": "mic", "key": "091000_300"}]})",
       "Showing 2 of 9 segments (limit 2)\nmic/090000_300: a, true\nmic/091000_300: \n"},
      {commands::day_segments, {"20240101"}, "{}", "Showing None of None segments (limit None)\n"},
      {commands::sentences, {"d", "s", "g", "src"},
       R"({"sentences": [{"sentence_id": 1, "text": "hi", "has_embedding": true},
                         {"sentence_id": 2, "text": "yo", "has_embedding": "true"}, {}]})",
       "Sentences for d/s/g/src:\n* 1: hi\n- 2: yo\n- None: None\n"},
      {commands::suggest, {}, R"({"markdown": "# Try\nthis"})", "# Try\nthis\n"},
      {commands::suggest, {}, "{}", "\n"},
      {commands::suggest, {}, R"({"markdown": ["x"]})", "\n"},
      {commands::attribute_segment, {"d", "s", "g"},
       R"({"result": {"labels": [{"speaker": "A", "method": "voiceprint"}, {"speaker": null, "method": "owner"},
           {"method": "structural", "speaker": "B"}, {"speaker": "C"}, {"method": null}], "unmatched": [1, 2]},
           "written_path": "/w"})",
       kBanner + "\nSentences: 5\nResolved:  3\nUnmatched: 2\n\nBy method:\n  owner: 1\n  structural: 1\n"
                 "  unmatched: 2\n  voiceprint: 1\n"},
      {commands::attribute_segment, {"d", "s", "g", "--commit"},
       R"({"result": {"labels": [], "source": "src"}, "written_path": "/w", "accumulated": {"Ada": 3, "Bo": 1}})",
       "Sentences: 0\nResolved:  0\nUnmatched: 0\n\nBy method:\n\nWrote: /w\n\nAccumulated voiceprints:\n"
       "  Ada: 3 embeddings\n  Bo: 1 embeddings\n"},
      {commands::attribute_segment, {"d", "s", "g", "--commit", "--no-save", "--no-accumulate"},
       R"({"result": {"source": "src"}, "accumulated": {"Ada": 3}})",
       "Sentences: 0\nResolved:  0\nUnmatched: 0\n\nBy method:\n"},
      {commands::attribute_segment, {"d", "s", "g", "--commit", "--no-save"},
       R"({"result": {"source": null}, "accumulated": {"Ada": 3}})",
       "Sentences: 0\nResolved:  0\nUnmatched: 0\n\nBy method:\n"},
      {commands::attribute_segment, {"d", "s", "g", "--commit"}, "{}",
       "Sentences: 0\nResolved:  0\nUnmatched: 0\n\nBy method:\n\nWrote: None\n"},
      {commands::attribute_segment, {"d", "s", "g", "--json"}, R"({"result": {"labels": ["\u00e9"]}, "x": 1})",
       "{\n  \"labels\": [\n    \"\\u00e9\"\n  ]\n}\n"},
      {commands::attribute_segment, {"d", "s", "g", "--json"}, R"({"x": 1})", "null\n"},
      {commands::correct, {"d", "s", "g", "src", "+4", "Ada"}, R"({"status": "already_correct"})",
       "Already correct: d/s/g #4\n"},
      {commands::correct, {"d", "s", "g", "src", "4", "Ada"},
       R"({"new_speaker": "Ada", "voiceprint_removal": {"outcome": "removed"},
           "propagation_offer": {"available": true, "statement_count": 3}})",
       "Corrected d/s/g #4: unassigned -> Ada\nVoiceprint removal: removed\n"
       "Propagation available: 3 statements in 0 segments would change\n"
       "Preview with: tarn call speakers propagate-correction None Ada\n"},
      {commands::correct, {"d", "s", "g", "src", "4", "Ada"}, "{}",
       "Corrected d/s/g #4: unassigned -> None\nVoiceprint removal: None\nPropagation: nothing else would change\n"},
      {commands::propagate_correction, {"a", "b"}, R"({"statement_count": 0})",
       kBanner + "\nNothing else would change.\n"},
      {commands::propagate_correction, {"a", "b", "--commit"},
       R"({"statement_count": 4, "segment_count": 2, "errors": ["e1"],
           "reversal": {"verb": "speakers propagate-correction", "old_speaker": "b", "new_speaker": "a"}})",
       "Applied: 4 statements in 2 segments\n\nErrors:\n  e1\n"
       "Reverse with: tarn call speakers propagate-correction b a --commit\n"},
      {commands::propagate_correction, {"a", "b"},
       R"({"statement_count": -2, "segment_count": 99999999999999999999, "reversal": {"verb": "x"}})",
       kBanner + "\nWould change: -2 statements in 0 segments\n"},
      {commands::propagate_correction, {"a", "b", "--commit"}, R"({"statement_count": "5", "reversal": {}})",
       "Nothing else would change.\n"},
      {commands::resolve_names, {},
       R"({"entities_with_voiceprints": 4, "pairs_compared": 6, "matches_found": [1, 2], "auto_merged": [],
           "ambiguous": [{"name": "Al", "candidates": [{"name": "Alan", "similarity": 0.9},
           {"name": "Alex", "similarity": 0.8}]}], "errors": ["boom"]})",
       kBanner + "\nResolving speaker name variants...\n\nEntities with voiceprints: 4\nPairs compared: 6\n"
                 "High-similarity pairs: 2\n\nAmbiguous (1):\n  Al: Alan (0.9), Alex (0.8)\n\nErrors (1):\n  boom\n"},
      {commands::resolve_names, {"--commit"}, R"({"auto_merged": [{"alias": "Al", "canonical": "Alan", "similarity": 1}]})",
       "Resolving speaker name variants...\n\nEntities with voiceprints: None\nPairs compared: None\n"
       "High-similarity pairs: 0\n\nAuto-merged (1):\n  Al -> Alan (1)\n"},
      {commands::confirm_owner, {"--no-backfill"}, R"({"principal_id": "p1", "cluster_size": 12})",
       "Owner centroid confirmed (principal: p1, cluster_size: 12)\n"},
      {commands::rebuild_owner, {},
       R"({"status": "rebuilt", "principal_id": "p", "cluster_size": 3, "override_applied": true,
           "next_step": "none", "guidance": "g"})",
       "Owner centroid rebuilt (principal: p, cluster_size: 3)\nOverride applied: true\n"},
      {commands::rebuild_owner, {}, R"({"status": "unchanged", "next_step": "tag", "guidance": null})",
       "Owner centroid unchanged; evidence already matches.\nNext step: tag\nGuidance: None\n"},
      {commands::rebuild_owner, {},
       R"({"status": "refused", "low_quality_reason": "few", "threshold_value": 0.5, "next_step": "tag"})",
       "Owner centroid rebuild did not write.\nReason: few\nThreshold: 0.5\nNext step: tag\nGuidance: None\n"},
      {commands::rebuild_owner, {}, R"({"status": "low_quality", "reason": null, "low_quality_reason": "x",
           "observed_value": 1})",
       "Owner centroid rebuild did not write.\nReason: None\nObserved: 1\nNext step: None\nGuidance: None\n"},
      {commands::rebuild_owner, {}, R"({"status": "odd", "caf\u00e9": 1})", "{\n  \"status\": \"odd\",\n  \"caf\\u00e9\": 1\n}\n"},
      {commands::tag_owner, {"d", "s", "g", "src", "+07"}, R"({"status": "already_assigned"})",
       "Owner sentence already tagged: d/s/g #7\n"},
      {commands::tag_owner, {"d", "s", "g", "src", "00"}, "{}", "Tagged owner sentence: d/s/g #0\n"},
      {commands::bootstrap, {},
       R"({"segments_scanned": 10, "single_speaker_segments": 4, "speakers_found": {"a": 1, "b": 5},
           "entities_created": 1, "embeddings_saved": 6, "embeddings_skipped_owner": 0,
           "embeddings_skipped_duplicate": 2})",
       kBanner + "\nBootstrapping voiceprints from single-speaker segments...\n\nSegments scanned: 10\n"
                 "Single-speaker segments: 4\nUnique speakers: 2\nEntities created: 1\nEmbeddings saved: 6\n"
                 "Embeddings skipped (owner): 0\nEmbeddings skipped (duplicate): 2\n\n"
                 "Top speakers by embedding count:\n  b: 5\n  a: 1\n"},
      {commands::seed_from_imports, {"--commit"},
       R"({"segments_scanned": 3, "speakers_found": {"x": 2}, "speakers_unmatched": ["Zed"], "errors": ["e"]})",
       "Seeding voiceprints from import segments...\n\nSegments scanned: 3\nSegments with speakers: None\n"
       "Unique speakers: 1\nEmbeddings saved: None\nEmbeddings skipped (owner): None\n"
       "Embeddings skipped (duplicate): None\n\nSpeakers by embedding count:\n  x: 2\n\nUnmatched speakers (1):\n"
       "  Zed\n\nErrors (1):\n  e\n"},
      {commands::backfill_last_seen, {},
       R"({"labels_read": 5, "entities_seen": 2, "rows_scanned": 9, "rows_pending": 1, "rows_written": 0,
           "pending": {"e1": {"rows": 1}, "e2": 4}})",
       kBanner + "\nSpeaker label files read: 5\nEntities seen:            2\nVoiceprint rows scanned:  9\n"
                 "Rows pending:             1\nRows written:             0\n\nPending by entity:\n  e1: 1\n  e2: None\n"},
      {commands::wipe, {"--commit"},
       R"({"segment_embeddings": {"count": 2, "bytes": 10}, "owner_candidate": null, "total_files": 2,
           "total_bytes": 10})",
       "segment_embeddings : 2 files (10 B)\nspeaker_labels     : None files (None B)\n"
       "speaker_corrections: None files (None B)\nentity_voiceprints : None files (None B)\n"
       "owner_centroids    : None files (None B)\nowner_candidate    : None files (None B)\n"
       "total              : 2 files (10 B)\n"},
      {commands::discover, {},
       R"({"clusters": [{"cluster_id": 1, "size": 3, "segment_count": 2, "samples": [
           {"day": "d", "stream": "s", "segment_key": "k", "sentence_id": 4, "text": "hello"}]},
           {"cluster_id": 2, "size": 1, "segment_count": 1}],
           "issues": [{"reason_code": "r", "message": "m", "count": 0}, {"reason_code": "r", "count": 2.5},
                      {"message": "m"}, {"reason_code": "r", "message": "m", "count": -3}]})",
       "Found 2 unknown speaker cluster(s):\n\n  Cluster 1: 3 samples across 2 segments\n"
       "    - d/s/k sid=4: hello\n\n  Cluster 2: 1 samples across 1 segments\n\n"
       "Warning: r: m\nWarning: r: \nWarning: : m\nWarning: r: m count=-3\n"},
      {commands::discover, {}, R"({"clusters": []})", "No recurring unknown speakers found.\n"},
      {commands::presence, {"7"},
       R"({"cluster_id": 7, "facts": {"statement_count": 5}, "evidence_complete": true,
           "candidates": {"co_presence": [{"name": "Ada", "entity_id": "e1", "screen_conversations": 2,
           "meeting_days": 1, "has_voice": true}], "mention": [{"name": "Bo", "entity_id": "e2",
           "setting_conversations": 1, "speaker_conversations": 0, "has_voice": "true"}]}})",
       "Cluster 7: 5 statements, 0 segments, 0 conversations\nEvidence: complete\n\nCo-presence:\n"
       "  Ada (e1): screen=2, meeting_days=1, voice=yes\n\nMentions:\n  Bo (e2): setting=1, speakers=0, voice=no\n"},
      {commands::presence, {"7"}, R"({"evidence_complete": false, "candidates": []})",
       "Cluster None: 0 statements, 0 segments, 0 conversations\nEvidence: 0 gap(s)\nNo candidate entities found.\n"},
      {commands::presence, {"7"}, R"({"evidence_gaps": ["a", "b"]})",
       "Cluster None: 0 statements, 0 segments, 0 conversations\nEvidence: 2 gap(s)\nNo candidate entities found.\n"},
      {commands::status, {"owner"}, R"({"owner": {"ok": true}, "pool": 1})", "{\n  \"ok\": true\n}\n"},
      {commands::status, {"quality"}, R"({"owner": 1})", "null\n"},
      {commands::status, {"Owner"}, R"({"owner": 1})",
       "{\n  \"error\": \"Unknown section 'Owner'. Valid: embeddings, owner, speakers, pool, clusters, imports, "
       "attribution, quality\"\n}\n"},
      {commands::build_from_tags, {}, R"({"status": "confirmed", "next_step": "rebuild_owner", "guidance": "g"})",
       "Owner centroid already confirmed.\nNext step: rebuild_owner\nGuidance: g\n"},
      {commands::build_from_tags, {}, R"({"status": "confirmed", "principal_id": "p", "cluster_size": 2})",
       "Owner centroid confirmed from manual tags (principal: p, cluster_size: 2)\n"},
      {commands::build_from_tags, {}, R"({"status": "low_quality", "can_build_from_tags": false})",
       "Owner manual tags are not ready.\nReason: None\nObserved: None\nThreshold: None\nManual tags: None\n"
       "Can build from tags: false\nNext step: None\nGuidance: None\n"},
      {commands::build_from_tags, {}, "{}", "{}\n"},
  };
  for (const RenderCase& c : cases) {
    // The reply belongs in the trace, since many cases share the same handler and words.
    SCOPED_TRACE(fmt::format("{} / {}", fmt::join(c.argv, " "), c.reply));
    auto r = run(c.handler, c.argv, c.reply);
    // Comparing complete outputs means that a stray line, a lost newline or text on stderr fails
    // the case too.
    EXPECT_EQ(r->output, out(c.expected));
  }
}

TEST(SpeakersRender, DiscoverCutsSampleTextsTo60Characters) {
  // Forty characters over the limit, each of one byte.
  const std::string hundred(100, 'a');
  std::string sixty_accents;
  // Each accented letter is one character of two bytes. A cut at 60 bytes would keep only thirty
  // of them, so this text tells characters from bytes.
  for (int i = 0; i < 60; ++i) sixty_accents += "\xC3\xA9";
  // The third sample has no text and must end after its colon and space. The cluster line takes
  // its number from size, so it says 2 samples although three are listed.
  JsonValue reply = JsonValue::parse(R"({"clusters": [{"cluster_id": 1, "size": 2, "segment_count": 1,
      "samples": [{"day": "d", "stream": "s", "segment_key": "k", "sentence_id": 1},
                  {"day": "d", "stream": "s", "segment_key": "k", "sentence_id": 2},
                  {"day": "d", "stream": "s", "segment_key": "k", "sentence_id": 3}]}]})");
  reply["clusters"][0]["samples"][0]["text"] = hundred;
  // Sixty-one letters, one more than fit, so exactly one is cut and no half character may remain.
  reply["clusters"][0]["samples"][1]["text"] = sixty_accents + "\xC3\xA9";
  auto r = run(commands::discover, {}, reply.dump());
  EXPECT_EQ(r->output.stdout_text,
            "Found 1 unknown speaker cluster(s):\n\n  Cluster 1: 2 samples across 1 segments\n"
            "    - d/s/k sid=1: " + std::string(60, 'a') + "\n    - d/s/k sid=2: " + sixty_accents +
                "\n    - d/s/k sid=3: \n\n");
}

TEST(SpeakersRender, BackfillSummaryAndErrorTail) {
  struct Case {
    // How many error entries the reply gets. With 0 the member is left out altogether.
    int errors;
    // The closing line expected after the listed errors, empty as long as they fit.
    std::string tail;
  };
  // Ten errors are listed and the rest are only counted: 10 needs no closing line, 11 gives "1
  // more" and 25 gives "15 more". The pair 10 and 11 pins the limit from both sides.
  const Case cases[] = {{0, ""}, {10, ""}, {11, "  ... and 1 more\n"}, {25, "  ... and 15 more\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errors);
    JsonValue reply = JsonValue::parse(R"({"total_segments": 9, "total_eligible": 7, "skipped_no_embed": 2,
        "already_labeled": 1, "processed": 6, "speakers_seen": {"a": 1, "b": 4}})");
    std::string error_lines;
    if (c.errors > 0) {
      reply["errors"] = JsonValue::array();
      // The heading gives the full number of errors, not the number listed.
      error_lines = fmt::format("\nErrors ({}):\n", c.errors);
      for (int i = 0; i < c.errors; ++i) {
        reply["errors"].push_back(fmt::format("e{}", i));
        // Entries from e10 on are in the reply but must not be printed.
        if (i < 10) error_lines += fmt::format("  e{}\n", i);
      }
    }
    // No clock is passed, which makes the elapsed time a steady 0.0s and lets the whole text be
    // compared. The speakers come by falling count, so b with 4 stands before a with 1.
    auto r = run(commands::backfill, {"--commit"}, reply.dump());
    EXPECT_EQ(r->output.stdout_text,
              "Scanning journal for segments with embeddings...\n\n\n"
              "Total segments scanned:    9\nWith embeddings:           7\nWithout embeddings:        2\n"
              "Already labeled (skipped): 1\nProcessed this run:        6\nElapsed:                   0.0s\n"
              "\nSpeakers identified (2):\n  b: 4 attributions\n  a: 1 attributions\n" +
                  error_lines + c.tail);
  }
  // Thirty speakers: twenty shown, all counted.
  JsonValue reply = JsonValue::object();
  // The counts fall from 100 for s00 to 71 for s29, so the order by count is the order of the
  // names. The twentieth line is s19 with 81, and s20 with 80 is the first to be left out.
  for (int i = 0; i < 30; ++i) reply["speakers_seen"][fmt::format("s{:02}", i)] = 100 - i;
  auto r = run(commands::backfill, {"--commit"}, reply.dump());
  // The heading must directly precede s00, which checks the total of 30 and the first place
  // together.
  EXPECT_NE(r->output.stdout_text.find("Speakers identified (30):\n  s00: 100 attributions\n"), std::string::npos);
  EXPECT_NE(r->output.stdout_text.find("  s19: 81 attributions\n"), std::string::npos);
  EXPECT_EQ(r->output.stdout_text.find("s20"), std::string::npos);
}

// Elapsed is measured with the invocation's clock, else the front end's fallback clock, else 0.
TEST(SpeakersBackfill, ElapsedThroughTheCommandClock) {
  // Cuts the line from its label up to, but not including, the newline. The label has to be there:
  // if it is not found, substr throws and the test fails.
  auto elapsed_line = [](const CommandOutput& output) {
    const auto at = output.stdout_text.find("Elapsed:");
    return output.stdout_text.substr(at, output.stdout_text.find('\n', at) - at);
  };
  {
    tarnwick_test::TestClock fallback;
    // The two readings are 12.34 seconds apart, and the text shows one decimal, 12.3.
    fallback.script_monotonic({10s, 22340ms});
    auto r = run(commands::backfill, {"--commit"}, "{}", std::nullopt, nullptr, &fallback);
    EXPECT_EQ(elapsed_line(r->output), "Elapsed:                   12.3s");
  }
  {
    tarnwick_test::TestClock own;
    // The command's own clock gives 3.5 minus 1, so 2.5 seconds. The fallback's readings are 100
    // seconds apart, so using the wrong clock would be plain in the text.
    own.script_monotonic({1s, 3500ms});
    tarnwick_test::TestClock fallback;
    fallback.script_monotonic({100s, 200s});
    auto r = run(commands::backfill, {"--commit"}, "{}", std::nullopt, &own, &fallback);
    EXPECT_EQ(elapsed_line(r->output), "Elapsed:                   2.5s");
    EXPECT_EQ(fallback.monotonic(), 100s);  // never read: its first scripted reading is still there
  }
  {
    // With neither clock the command still runs and reports zero.
    auto r = run(commands::backfill, {"--commit"}, "{}");
    EXPECT_EQ(elapsed_line(r->output), "Elapsed:                   0.0s");
  }
}

// The command asks twice, first to confirm the owner and then to run the backfill, and each step
// below queues one answer for each request. The transport is shared by the whole test, so a step
// that left an answer unused would hand it to the next step.
TEST(SpeakersConfirmOwner, TwoRequestsAndTheirOutputs) {
  tarnwick_test_support::ScriptedTransport transport;
  // The reply already has a backfill member between two others. The result of the second request
  // must replace "old" in that same place and leave z after it.
  transport.reply(200, R"({"principal_id": "p", "cluster_size": 4, "backfill": "old", "z": 1})");
  transport.reply(200, R"({"processed": 8, "already_labeled": 2})");
  const CommandInvocation json_run{.argv = {"--json"}, .record = &tarnwick_test_support::record_of(&commands::confirm_owner), .transport = transport};
  EXPECT_EQ(commands::confirm_owner(json_run),
            out("{\n  \"principal_id\": \"p\",\n  \"cluster_size\": 4,\n  \"backfill\": {\n    \"processed\": 8,\n"
                "    \"already_labeled\": 2\n  },\n  \"z\": 1\n}\n"));

  // As text, the confirmation, the progress line and the summary come one after the other. The
  // summary reads only processed and already_labeled from the second answer.
  transport.reply(200, R"({"principal_id": "p", "cluster_size": 4})");
  transport.reply(200, R"({"processed": 8, "already_labeled": 2})");
  const CommandInvocation text_run{.argv = {}, .record = &tarnwick_test_support::record_of(&commands::confirm_owner), .transport = transport};
  EXPECT_EQ(commands::confirm_owner(text_run),
            out("Owner centroid confirmed (principal: p, cluster_size: 4)\nRunning attribution backfill...\n"
                "Backfill complete: 8 segments processed, 2 already labeled\n"));

  // The confirmation has succeeded by the time the backfill fails. Its text must stay on stdout,
  // so the user learns that the first step was done, while the exit code is 1.
  transport.reply(200, R"({"principal_id": "p", "cluster_size": 4})");
  transport.fail(ZudevoError{ZudevoError::Transport{"gone"}});
  EXPECT_EQ(commands::confirm_owner(text_run),
            out("Owner centroid confirmed (principal: p, cluster_size: 4)\nRunning attribution backfill...\n",
                kNotRunning, 1));
  // With --json a failed backfill leaves stdout empty, since a partial document would be of no use
  // to a reader of JSON.
  transport.reply(200, R"([1])");
  transport.fail(ZudevoError{ZudevoError::Transport{"gone"}});
  EXPECT_EQ(commands::confirm_owner(json_run), out("", kNotRunning, 1));
  // An array cannot take a backfill member. It is printed as it came, and the second answer is
  // requested but not shown.
  transport.reply(200, R"([1])");
  transport.reply(200, R"({"processed": 1})");
  EXPECT_EQ(commands::confirm_owner(json_run), out("[\n  1\n]\n"));
}

TEST(SpeakersDiscover, ServerErrorWithAndWithoutJson) {
  // The extra hint member shows whether the server's whole body is printed or only its message.
  JsonValue body = JsonValue::parse(R"({"error": "scan failed", "hint": "caf\u00e9"})");
  const ZudevoError error = message_error("scan failed", std::nullopt, std::nullopt, body);
  // Without --json the message is followed by an advice line that other commands do not add.
  EXPECT_EQ(run(commands::discover, {}, std::nullopt, error)->output, out("", "scan failed\ntry again\n", 1));
  // With --json the body goes to stderr, indented, and exit code 1 remains. Here the accented
  // letter is written as UTF-8 and not as the escape used for JSON on stdout.
  EXPECT_EQ(run(commands::discover, {"--json"}, std::nullopt, error)->output,
            out("", "{\n  \"error\": \"scan failed\",\n  \"hint\": \"caf\xC3\xA9\"\n}\n", 1));
  // A transport error has no body from the server, so even with --json the plain sentence is
  // printed.
  EXPECT_EQ(run(commands::discover, {"--json"}, std::nullopt, ZudevoError{ZudevoError::Transport{"x"}})->output,
            out("", kNotRunning, 1));
}

// The command table's descriptors and the handlers' own option tables agree: every spelling a
// descriptor lists is accepted, and no handler of a command without parameters reads any word.
TEST(SpeakersDescriptors, AgreeWithTheHandlers) {
  // Counted to show that the filter below really selects commands; without it the test would pass
  // on an empty table.
  std::size_t records = 0;
  for (const auto& record : tarnwick_core_tarn_client::command_table::records()) {
    using tarnwick_core_tarn_client::command_table::Surface;
    if (record.surface != Surface::Call || record.words[0] != "speakers") continue;
    ++records;
    SCOPED_TRACE(record.handler_name);
    const std::vector<std::string> words(record.words.begin(), record.words.end());
    // The handler is found by the words a user would type, so the lookup is tested along with the
    // options.
    auto match = tarnwick_core_tarn_client::command_table::handler_for(words);
    ASSERT_TRUE(match);
    const JsonValue params = tarnwick_test_support::descriptors_of(record);
    for (const JsonValue& descriptor : params) {
      if (descriptor["kind"] != "option") continue;
      std::vector<std::string> spellings = descriptor["options"];
      // Secondary spellings, the negated forms of a flag, are not part of the options list and
      // have to be added, or they would go untested.
      for (const JsonValue& negated : descriptor["secondary"]) spellings.push_back(negated.get<std::string>());
      for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        Words argv = {spelling};
        // Only an option that takes a value gets a second word; after a flag, v would be read as
        // an argument.
        if (!descriptor["is_flag"].get<bool>()) argv.push_back("v");
        auto r = run(match->handler, argv, "{}");
        // Each spelling is tried alone, so errors about missing arguments or other required
        // options are expected and allowed. The one thing ruled out is that the handler does not
        // know the spelling.
        EXPECT_EQ(r->output.stderr_text.find("unknown option"), std::string::npos) << r->output.stderr_text;
      }
    }
    if (params.empty()) {
      // Such a command must not even object to a word that looks like an option, and an empty
      // object is enough for it to succeed.
      auto r = run(match->handler, {"--anything", "x"}, "{}");
      EXPECT_EQ(r->output.exit_code, 0);
    }
  }
  // Has to be changed together with the table when a speakers command is added or removed.
  EXPECT_EQ(records, 31u);
}

}  // namespace
