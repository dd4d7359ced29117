// The entities handlers called directly with a scripted transport: the reply shapes each
// rendering reads (present, missing, mistyped members) and the lookup's outcomes for every
// command that looks an entity up. Requests and texts end to end: tests/tarnwick_core_tarn.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "support/command_output_printer.h"
#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "support/handler_record.h"

namespace entities = tarnwick_core_tarn_client::handlers::entities;
using tarnwick_core_tarn_client::CommandInvocation;
using tarnwick_core_tarn_client::CommandOutput;

namespace {

using Handler = CommandOutput (*)(const CommandInvocation&);
using Words = std::vector<std::string>;

// The answer is compared whole, so stdout, stderr, exit code and the closing line ends all have to
// match.
struct Case {
  std::string reply;   // the JSON body of one 200 reply
  CommandOutput answer;
};

// Runs `handler` once per case, each against its own reply.
void expect_renderings(Handler handler, const Words& argv, const std::vector<Case>& cases,
                       const std::map<std::string, std::string>& env = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("[{}] {}", fmt::join(argv, "|"), c.reply));
    // A new transport for each case keeps the request count below from adding up over the table.
    tarnwick_test_support::ScriptedTransport transport;
    transport.reply(200, c.reply);
    // The record is looked up from the same handler pointer that is called, so the two cannot
    // drift apart.
    const CommandInvocation invocation{.argv = argv, .record = &tarnwick_test_support::record_of(handler), .env = env, .transport = transport};
    EXPECT_EQ(handler(invocation), c.answer);
    // One request is expected whatever the reply holds. For a command that looks an entity up and
    // would then send a change, this proves that a failed lookup stops it before the second
    // request.
    EXPECT_EQ(transport.requests().size(), 1u);
  }
}

CommandOutput out(std::string text) { return CommandOutput{std::move(text), "", 0}; }
// The text is taken as it stands, so each expected error must bring its own line end.
CommandOutput err(std::string text) { return CommandOutput{"", std::move(text), 1}; }

TEST(EntitiesHandlers, SearchAndList) {
  // A missing or null type or description prints as None. The facets line depends on the joined
  // text, not on the array's length: [""] joins to nothing and prints no line, while ["", ""]
  // joins to ", " and does. A facets string is ignored, and an items member or a whole reply of
  // the wrong shape reads as no entities.
  expect_renderings(&entities::search, {"a"},
                    {
                        {R"({"items": [{"name": "Ada", "type": "Person", "description": "x", "facets": ["w", 3]},
                                       {"name": "Zoë", "type": null, "facets": [""]}, {"facets": "w"}]})",
                         out("3 entities:\n  - Ada (Person): x\n    facets: w, 3\n  - Zoë (None): None\n"
                             "  - None (None): None\n")},
                        {R"({"items": [{"name": "Ada", "facets": ["", ""]}]})",
                         out("1 entities:\n  - Ada (None): None\n    facets: , \n")},
                        {R"({"items": {}})", out("No entities found.\n")},
                        {R"([1])", out("No entities found.\n")},
                    });
  // Here null and missing differ: Ann's null description prints None, while Acme's missing type
  // and description leave blanks, including the space after the colon. Entities under items are
  // not picked up, because this command reads attached.
  expect_renderings(&entities::list, {"work"},
                    {
                        {R"({"attached": [{"name": "Ann", "type": "Person", "description": null}, {"name": "Acme"}]})",
                         out("2 attached entities:\n  - Ann (Person): None\n  - Acme (): \n")},
                        {R"({"items": [{"name": "Ann"}]})", out("No entities found.\n")},
                    });
}

TEST(EntitiesHandlers, LookupOutcomesOfEveryLookingCommand) {
  // Each row fails the lookup in its own way. The string "yes" counts as blocked. Of four
  // candidates the first three are suggested, and the one without a name leaves an empty entry, so
  // the text ends in a comma and a space. A resolved string is not an entity record, and a reply
  // that is not an object is reported as unreadable.
  const std::vector<Case> lookups = {
      {R"({"resolved": null, "blocked": true, "candidates": [{"name": "A"}]})", err("Error: Entity 'ann' is blocked.\n")},
      {R"({"blocked": "yes", "blocked_name": "Ann B"})", err("Error: Entity 'Ann B' is blocked.\n")},
      {R"({"resolved": null, "candidates": [{"name": "Ann"}, {"name": "Anna"}, {"id": 3}, {"name": "Ana"}]})",
       err("Error: Entity 'ann' not found. Did you mean: Ann, Anna, \n")},
      {R"({"resolved": "Ann", "candidates": []})", err("Error: Entity 'ann' not found in facet 'work'.\n")},
      {R"([])", err("I couldn't read the journal response.\n")},
  };
  // The entity stands first in each argument list and the facet comes from TARN_FACET, so the same
  // expected texts fit all four commands.
  const std::pair<Handler, Words> commands[] = {
      {&entities::observations, {"ann"}},
      {&entities::observe, {"ann", "note"}},
      {&entities::aka, {"ann", "A"}},
      {&entities::update, {"ann", "new"}},
  };
  for (const auto& [handler, argv] : commands) expect_renderings(handler, argv, lookups, {{"TARN_FACET", "work"}});
  // move reads the entity from its --from resolution, once both facets are known to exist.
  for (const Case& c : lookups) {
    SCOPED_TRACE(c.reply);
    tarnwick_test_support::ScriptedTransport transport;
    std::string from = c.reply;
    // Position 1 is just behind the opening brace, so {"blocked": ...} becomes {"facet_exists":
    // true, "blocked": ...}. The array reply is left alone because it has no members to extend.
    if (from.starts_with("{")) from.insert(1, R"("facet_exists": true, )");
    transport.reply(200, from);
    // This entity resolves in the target facet. It must not rescue the lookup, so the expected
    // answer is still the failure from the --from reply.
    transport.reply(200, R"({"facet_exists": true, "resolved": {"name": "elsewhere"}})");
    const CommandInvocation invocation{.argv = {"ann", "--from", "work", "--to", "home"}, .record = &tarnwick_test_support::record_of(&entities::move_entity), .transport = transport};
    EXPECT_EQ(entities::move_entity(invocation), c.answer);
    // With an object as the first reply, the target facet is asked about too before the entity
    // failure is reported, giving two requests. An unreadable first reply ends the command after
    // one.
    EXPECT_EQ(transport.requests().size(), from.starts_with("{") ? 2u : 1u);
  }
}

TEST(EntitiesHandlers, HistoryNetworkOverview) {
  // The shown range appears when the rows do not cover the total: 2 of 12 gives "showing 1-2", 2
  // of 2 gives nothing, and rows that are not an array give "showing 0". A total of "x" counts as
  // zero and leads to the no-history line although a row is present. Empty evidence rows fall back
  // to unknown-day and unknown.
  expect_renderings(&entities::history, {"Ann"},
                    {
                        {R"({"entity_id": "ent_1", "peer_id": "ent_2", "peer_name": "Bob", "total": 12, "offset": 0,
                             "evidence": [{"day": "d", "kind": "k"}, {"day": "d", "kind": "k"}]})",
                         out("12 evidence rows for ent_1 <-> Bob (ent_2) (showing 1-2):\n  - d k\n  - d k\n")},
                        {R"({"entity_id": "ent_1", "total": 2, "evidence": [{}, {}]})",
                         out("2 evidence rows for ent_1 <-> :\n  - unknown-day unknown\n  - unknown-day unknown\n")},
                        {R"({"entity_id": 5, "peer_name": "Bob", "total": "x", "evidence": [{}]})",
                         out("No recorded connection history between 5 and Bob ().\n")},
                        {R"({"entity_id": "e", "total": 1, "evidence": "rows"})",
                         out("1 evidence row for e <->  (showing 0):\n")},
                    });
  // Scores are rounded to two places, so 0.456 prints as 0.46. Counts sent as strings are
  // accepted, and a direction with count 0 is left out, so out:0 vanishes and in:"3" prints as
  // in:3. A neighbor without a name is shown by its id. The total decides between list and empty
  // message: with 0, the neighbor in the reply is not printed.
  expect_renderings(&entities::network, {"Ann"},
                    {
                        {R"({"entity_id": "e", "total_neighbors": 1, "neighbors": [{"entity_id": "n", "score": 0.456,
                             "count": "2", "directed": {"out": 0, "in": "3"}, "evidence": [{"day": "d", "kind": "k",
                             "source": "s", "path": "p"}]}]})",
                         out("1 recorded connection for e:\n  1. n score=0.46 count=2 directed=in:3\n     - d k\n")},
                        {R"({"entity_id": "e", "total_neighbors": 2, "neighbors": "none"})",
                         out("2 recorded connections for e (showing 0):\n")},
                        {R"({"total_neighbors": 0, "neighbors": [{}]})", out("No recorded connections for .\n")},
                    });
  // Kinds with equal counts are ordered by name, so b and a at 1 each print as a:1, b:1 despite
  // their order in the reply. A missing score or count prints as zero. Both totals must be above
  // zero for a listing: edges 1 without an entities total, or entities 2 with edges 0, gives the
  // empty message even when an entity row is present.
  expect_renderings(&entities::overview, {},
                    {
                        {R"({"totals": {"edges": 2, "entities": 1}, "kinds": {"b": {"count": 1}, "a": {"count": 1}},
                             "entities": [{"entity_id": "e", "name": "E", "first_seen": "1", "last_seen": "2",
                                           "kinds": {"x": {"count": 2}}}]})",
                         out("Network overview: 2 edges across 1 entity:\nKinds: a:1, b:1\n"
                             "  1. E (e) score=0.00 count=0 kinds=x:2 seen=1..2\n")},
                        {R"({"totals": {"edges": 1}, "entities": [{}]})",
                         out("No recorded connections in the edge index.\n")},
                        {R"({"totals": [1, 2]})", out("No recorded connections in the edge index.\n")},
                        {R"({"totals": {"edges": 0, "entities": 2}, "entities": [{}]})",
                         out("No recorded connections in the edge index.\n")},
                    });
}

TEST(EntitiesHandlers, AcceptAndDismissStatuses) {
  const Words argv = {"bob", "robert", "-f", "work"};
  // In a preview, aliases that are not strings are dropped, so ["Bob", 3, "Bobby"] gives two names
  // and [1] gives none. Missing counts print None, and the segment error line shows the array's
  // length and disappears at zero. The undo command needs a merge_id that is a string: with 5 the
  // reason is shown instead, and with neither the line is left out. An error status moves the
  // answer to stderr with exit code 1, while an unknown status is echoed as a success.
  expect_renderings(
      &entities::accept_merge_candidate, argv,
      {
          {R"({"status": "preview", "fields": {"akas_added": ["Bob", 3, "Bobby"], "emails_added_count": 1,
               "facet_moved_count": 2, "facet_merged_count": 0, "observations_appended": 4, "labels_rewritten": 5,
               "corrections_rewritten": 6, "voiceprints_added": 7, "voiceprints_target_total": 8,
               "segment_errors": [1, 2]}})",
           out("Merge preview:\n  aliases added: Bob, Bobby\n  emails added: 1\n  facet links: 2 moved, 0 merged\n"
               "  observations moved: 4\n  speaker labels updated: 5 labels, 6 corrections\n"
               "  voice samples moved: 7 added, 8 total\n  segment update errors: 2\n")},
          {R"({"status": "preview", "fields": {"akas_added": [1], "segment_errors": []}})",
           out("Merge preview:\n  aliases added: none\n  emails added: None\n  facet links: None moved, None merged\n"
               "  observations moved: None\n  speaker labels updated: None labels, None corrections\n"
               "  voice samples moved: None added, None total\n")},
          {R"({"status": "preview"})",
           out("Merge preview:\n  aliases added: none\n  emails added: None\n  facet links: None moved, None merged\n"
               "  observations moved: None\n  speaker labels updated: None labels, None corrections\n"
               "  voice samples moved: None added, None total\n")},
          {R"({"status": "already_accepted", "undo": {"available": true, "merge_id": "m1"}})",
           out("Merge candidate already accepted: bob -> robert\nUndo with: tarn call entities undo-merge m1 --yes\n")},
          {R"({"status": "already_accepted", "undo": {"available": true, "merge_id": 5, "reason": "expired"}})",
           out("Merge candidate already accepted: bob -> robert\nUndo unavailable: expired\n")},
          {R"({"status": "already_accepted", "undo": {"available": true}})",
           out("Merge candidate already accepted: bob -> robert\n")},
          {R"({"status": "already_accepted", "undo": "later"})", out("Merge candidate already accepted: bob -> robert\n")},
          {R"({"status": "accepted", "merge_id": "m2"})",
           out("Accepted merge candidate: bob -> robert\nUndo with: tarn call entities undo-merge m2 --yes\n")},
          {R"({"status": "accepted", "merge_id": null})", out("Accepted merge candidate: bob -> robert\n")},
          {R"({"status": "error", "error": "target is blocked"})", err("Error: target is blocked\n")},
          {R"({"status": "error"})", err("Error: operation failed\n")},
          {R"({"status": "queued"})", out("accept result for bob -> robert: queued\n")},
          {R"({"status": 3})", out("accept result for bob -> robert: None\n")},
          {R"([])", out("accept result for bob -> robert: None\n")},
      });
  // Error and unknown statuses are worded as for accept, but success has one line and no undo
  // hint. A reply without a status still exits with 0 and prints None.
  expect_renderings(&entities::dismiss_merge_candidate, argv,
                    {
                        {R"({"status": "dismissed"})", out("Dismissed merge candidate: bob -> robert\n")},
                        {R"({"status": "already_dismissed"})", out("Merge candidate already dismissed: bob -> robert\n")},
                        {R"({"status": "error", "error": "nope"})", err("Error: nope\n")},
                        {R"({"status": "later"})", out("dismiss result for bob -> robert: later\n")},
                        {R"({})", out("dismiss result for bob -> robert: None\n")},
                    });
}

TEST(EntitiesHandlers, ListingsAndResults) {
  // One row mixes both fallbacks: the facet, the last date and the bracketed part are left blank
  // when missing, while detections and needs print None.
  expect_renderings(&entities::merge_candidates, {},
                    {
                        {R"({"items": "x"})", out("No merge candidates found.\n")},
                        {R"({"items": [{"source": "a", "target": "b", "evidence": {"detection_count": null}}]})",
                         out("a -> b  []  facet=  detections=None  needs=None  last=\n")},
                    });
  // With --json, a wrong shape still prints an empty array, so a script reading stdout gets valid
  // JSON and not the sentence.
  expect_renderings(&entities::merge_candidates, {"--json"},
                    {{R"({"items": "x"})", out("[]\n")}, {R"([1])", out("[]\n")}});
  // The facet and the day come from the environment here, which keeps them out of the argument
  // lists below.
  const std::map<std::string, std::string> env = {{"TARN_FACET", "w"}, {"TARN_DAY", "d"}};
  // The string "yes" counts as created, while false or a missing member means updated. The status
  // is read from the row and becomes None when the row is null; a number such as 2 prints as it
  // is. A reply that is not an object is an error here, unlike in the listings.
  expect_renderings(&entities::record_merge_candidate, {"a", "b", "--evidence", "e"},
                    {
                        {R"({"created": "yes", "row": null})", out("merge candidate recorded: a -> b\n")},
                        {R"({"created": false, "row": null})", out("merge candidate updated: a -> b (status: None)\n")},
                        {R"({"row": {"status": 2}})", out("merge candidate updated: a -> b (status: 2)\n")},
                        {R"([])", err("I couldn't read the journal response.\n")},
                    },
                    env);
  // The JSON form prints the row member alone, so a null row gives the bare word null and not an
  // object around it.
  expect_renderings(&entities::record_merge_candidate, {"a", "b", "--evidence", "e", "--json"},
                    {{R"({"row": null})", out("null\n")}}, env);
  // Candidates that are not an array add no lines, yet the origins after them are still printed. A
  // missing scope is blank, while the other missing members show None.
  expect_renderings(&entities::ambiguities, {},
                    {
                        {R"({"items": []})", out("No entity ambiguities found.\n")},
                        {R"({"items": [{"ambiguity_id": "a1", "ranked_candidates": "x", "origins": [{"lane": "z"}]}]})",
                         out("a1  None  [None]  scope=  tier=None\n  from: z\n")},
                    });
  // A missing entity_id is replaced by the word entity, but an explicit null prints as None. The
  // merge state follows the merge id in brackets.
  expect_renderings(&entities::entity_history, {"e1"},
                    {
                        {R"({"items": "none"})", out("No identity history for entity.\n")},
                        {R"({"entity_id": null, "items": []})", out("No identity history for None.\n")},
                        {R"({"entity_id": "e1", "items": [{"seq": 1, "merge_id": "m", "merge_state": "undone"}]})",
                         out("1  None  None  None  merge=m (undone)\n")},
                    });
  // A reply of the wrong shape is still reported as success, with None for each value that would
  // come from it. The id m1 comes from the arguments.
  expect_renderings(&entities::undo_merge, {"m1", "--yes"},
                    {{R"([])", out("Undid m1: restored None from None (history None).\n")}});
  // The version number is read from inside event, so an event that is only a string gives None.
  // Both ids come from the arguments.
  expect_renderings(&entities::restore_version, {"e1", "v1", "--yes"},
                    {{R"({"event": {"version_id": 4}})", out("Restored e1 from v1; new history version 4.\n")},
                     {R"({"event": "v"})", out("Restored e1 from v1; new history version None.\n")}});
  // An ambiguity of the wrong type and a null resolved_at end in the same text, so the command
  // does not fail for want of a time.
  expect_renderings(&entities::resolve_ambiguity, {"a1", "e1", "--yes"},
                    {{R"({"ambiguity": "done"})", out("Resolved a1 to e1 at None.\n")},
                     {R"({"ambiguity": {"resolved_at": null}})", out("Resolved a1 to e1 at None.\n")}});
  // The reply is printed back with two-space indentation. What makes it a failure is an error
  // member on the top-level object, whatever its value: false still goes to stderr with exit code
  // 1, while an array holding an object with error stays a success on stdout.
  expect_renderings(&entities::merge, {"a", "b"},
                    {{R"([{"error": 1}])", out("[\n  {\n    \"error\": 1\n  }\n]\n")},
                     {R"({"error": false})", err("{\n  \"error\": false\n}\n")}});
}

}  // namespace
