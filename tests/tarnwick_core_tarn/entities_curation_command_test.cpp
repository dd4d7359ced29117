// `tarn call entities` connection views, merge candidates, ambiguities, merges and identity
// versions against a fake journal server: the requests sent and the answers printed.
#include "entities_run.h"
#include "support/closed_port.h"
#include "support/fake_journal_server.h"

namespace tarnwick_tarn_test {
namespace {

// Expected requests are written as one of these routes plus the literal query string, so the tests
// pin the spelling and order of the parameters as well as their values.
const std::string kHistory = "/app/entities/api/history";
const std::string kNetwork = "/app/entities/api/network";
const std::string kOverview = "/app/entities/api/overview";

// Each canned reply here reports zero connections, so the commands end in their short empty answer
// and the interest lies in the query strings. A reply stays in force for its route until another
// is set, which is why several runs can follow one setup.
TEST(EntitiesCommand, GraphRequests) {
  EntitiesRun run;
  run.reply("GET", kHistory, R"({"total": 0})");
  run.reply("GET", kNetwork, R"({"total_neighbors": 0, "entity_id": "ent_1"})");
  run.reply("GET", kOverview, R"({"totals": {"edges": 0, "entities": 4}, "entities": [{"entity_id": "x"}]})");
  // Kinds are split at commas, trimmed and stripped of blanks across both options: "a, b" and
  // "c,,d" become four separate kinds parameters. The query has its own order, so day_from
  // precedes day_to although the arguments give them the other way round. The two gaps in the
  // printed sentence come from the reply, which names neither side; the typed "Ann" is not used to
  // fill them.
  run.expect({"history", "Ann", "--kinds", "a, b", "--kinds", "c,,d", "-f", "work", "--day-to", "2", "--day-from", "1"},
             {"No recorded connection history between  and .\n", "", 0},
             {{"GET", kHistory + "?kinds=a&kinds=b&kinds=c&kinds=d&facet=work&day_from=1&day_to=2&entity=Ann&limit=50&offset=0",
               ""}});
  // A second positional argument becomes peer. The offset "x" goes out as typed, so the command
  // does not check that it is a number.
  run.expect({"history", "Ann", "Bob", "-n", "5", "--offset", "x"},
             {"No recorded connection history between  and .\n", "", 0},
             {{"GET", kHistory + "?entity=Ann&peer=Bob&limit=5&offset=x", ""}});
  // The entity in the answer is the reply's entity_id, ent_1, not the name on the command line.
  // The flag is sent as a capitalised True.
  run.expect({"network", "Ann", "--kinds", "attended, messaged,,x", "--include-principal", "--evidence-limit", "2"},
             {"No recorded connections for ent_1.\n", "", 0},
             {{"GET", kNetwork + "?kinds=attended&kinds=messaged&kinds=x&entity=Ann&limit=25&evidence_limit=2"
                                 "&include_principal=True",
               ""}});
  // Without the flag, include_principal is still sent, as False. The default limit here is 25,
  // whereas history uses 50.
  run.expect({"network", "Ann"}, {"No recorded connections for ent_1.\n", "", 0},
             {{"GET", kNetwork + "?entity=Ann&limit=25&evidence_limit=5&include_principal=False", ""}});
  // A kinds value holding nothing but separators adds no parameter at all, not an empty one. The
  // reply counts 4 entities and lists one, yet the empty answer is printed: zero edges decides it.
  run.expect({"overview", "--kinds", " , ", "-n", "3"}, {"No recorded connections in the edge index.\n", "", 0},
             {{"GET", kOverview + "?limit=3", ""}});
  // The empty request list is part of the check: a missing argument must be caught before anything
  // is sent. On the next line --json must not be taken for the entity.
  run.expect({"history"}, {"", "Error: missing argument ENTITY\n", 1}, {});
  run.expect({"network", "--json"}, {"", "Error: missing argument ENTITY\n", 1}, {});
}

// These replies vary one thing at a time in the header: the row range, the singular form, and a
// page without rows.
TEST(EntitiesCommand, HistoryRendering) {
  EntitiesRun run;
  // The total arrives as the string "12" and is still read as a count. The range comes from the
  // reply's offset of 5 and its two rows, giving 6-7. The second row has no day, label, anchor,
  // source or path: the day becomes unknown-day and the others leave no stray punctuation behind.
  run.reply("GET", kHistory,
            R"({"entity_id": "ent_1", "peer_id": "ent_2", "peer_name": "Bob", "total": "12", "offset": 5,
                "evidence": [{"day": "20240101", "kind": "attended", "label": "Standup", "anchor": "09:00",
                              "source": "calendar", "path": "20240101/a.json"},
                             {"kind": "messaged"}]})");
  run.expect({"history", "Ann", "Bob"},
             {"12 evidence rows for ent_1 <-> Bob (ent_2) (showing 6-7):\n"
              "  - 20240101 attended - Standup (09:00) [calendar] 20240101/a.json\n"
              "  - unknown-day messaged\n",
              "", 0},
             {{"GET", kHistory + "?entity=Ann&peer=Bob&limit=50&offset=0", ""}});
  // The offset is the largest signed 64-bit value, so the first row number, offset + 1, is
  // 9223372036854775808 and no longer fits that type. The expected text pins the true sum instead
  // of a wrapped negative one. A total of 1 also selects the singular "row".
  run.reply("GET", kHistory,
            R"({"entity_id": "ent_1", "total": 1, "offset": 9223372036854775807, "evidence": [{"day": "d", "kind": "k"}]})");
  run.expect({"history", "Ann"},
             {"1 evidence row for ent_1 <->  (showing 9223372036854775808-9223372036854775808):\n  - d k\n", "", 0},
             {{"GET", kHistory + "?entity=Ann&limit=50&offset=0", ""}});
  // With a total but no rows there is no range to give, so the header says "showing 0" and keeps
  // the total of 3.
  run.reply("GET", kHistory, R"({"entity_id": "ent_1", "total": 3, "evidence": []})");
  run.expect({"history", "Ann"}, {"3 evidence rows for ent_1 <->  (showing 0):\n", "", 0},
             {{"GET", kHistory + "?entity=Ann&limit=50&offset=0", ""}});
  // --json prints the reply as it came, non-ASCII kept.
  run.reply("GET", kHistory, R"({"entity_id": "Zoë", "total": 0})");
  // The name is percent-encoded as UTF-8 in the query, ë becoming %C3%AB. A total of 0 does not
  // bring up the "No recorded" sentence when --json is given.
  run.expect({"history", "Zoë", "--json"}, {"{\n  \"entity_id\": \"Zoë\",\n  \"total\": 0\n}\n", "", 0},
             {{"GET", kHistory + "?entity=Zo%C3%AB&limit=50&offset=0", ""}});
}

TEST(EntitiesCommand, NetworkAndOverviewRendering) {
  EntitiesRun run;
  // The first neighbour covers the full line: a score given as text is shown with two decimals,
  // attended:3 comes before messaged:1 although the reply has them reversed, and entries counting
  // 0 are left out of both kinds and directed. The second covers the short line: a name equal to
  // the id is printed once, equal first and last days collapse to one, and a missing score or
  // count reads as 0.
  run.reply("GET", kNetwork,
            R"({"entity_id": "ent_1", "total_neighbors": 3,
                "neighbors": [{"entity_id": "ent_2", "name": "Bob", "score": "0.5", "count": 4,
                               "kinds": {"messaged": {"count": 1}, "attended": {"count": 3}, "zero": {"count": 0}},
                               "first_seen": "20240101", "last_seen": "20240301", "directed": {"out": 2, "in": 0},
                               "evidence": [{"day": "20240101", "kind": "attended", "label": "Standup", "source": "s"}]},
                              {"entity_id": "ent_3", "name": "ent_3", "first_seen": "20240105",
                               "last_seen": "20240105", "directed": {}}]})");
  // Two of three neighbours came back, hence "showing 2". Evidence under a neighbour is shorter
  // than in history: the source "s" is in the reply but not in the line.
  run.expect({"network", "Ann"},
             {"3 recorded connections for ent_1 (showing 2):\n"
              "  1. Bob (ent_2) score=0.50 count=4 kinds=attended:3, messaged:1 seen=20240101..20240301 directed=out:2\n"
              "     - 20240101 attended - Standup\n"
              "  2. ent_3 score=0.00 count=0 seen=20240105\n",
              "", 0},
             {{"GET", kNetwork + "?entity=Ann&limit=25&evidence_limit=5&include_principal=False", ""}});
  // Both entities counted in the totals are listed, so the header has no "showing" part. The
  // second entity has an empty type, which is left out, no name, so its id stands alone, and just
  // a last_seen, which is printed as a single day.
  run.reply("GET", kOverview,
            R"({"totals": {"edges": 1, "entities": 2}, "kinds": {"attended": {"count": 1}},
                "entities": [{"entity_id": "ent_1", "name": "Ann", "type": "Person", "score": 1, "count": 1},
                             {"entity_id": "ent_2", "type": "", "score": 0.25, "count": "1", "last_seen": "20240102"}]})");
  run.expect({"overview"},
             {"Network overview: 1 edge across 2 entities:\n"
              "Kinds: attended:1\n"
              "  1. Ann (ent_1) type=Person score=1.00 count=1\n"
              "  2. ent_2 score=0.25 count=1 seen=20240102\n",
              "", 0},
             {{"GET", kOverview + "?limit=25", ""}});
  // An empty list does not bring up the empty answer while edges are counted. The header is
  // printed with "showing 0" because the list is shorter than the total of 1.
  run.reply("GET", kOverview, R"({"totals": {"edges": 5, "entities": 1}, "entities": []})");
  run.expect({"overview"}, {"Network overview: 5 edges across 1 entity (showing 0):\n", "", 0},
             {{"GET", kOverview + "?limit=25", ""}});
}

// An unresolved name arrives as an ordinary 200 reply whose resolved field is null, so the failure
// has to be read from the body and not from the HTTP status.
TEST(EntitiesCommand, UnresolvedGraphEntity) {
  EntitiesRun run;
  // Five candidates are offered to show that the suggestion stops after three. The second has a
  // name equal to its id and the third has no name, and both are shown by id alone.
  const std::string reply =
      R"({"resolved": null, "query": "An", "candidates": [{"id": "e1", "name": "Ann"}, {"id": "e2", "name": "e2"},
          {"id": "e3"}, {"id": "e4", "name": "Anna"}, {"id": "e5", "name": "Annie"}]})";
  run.reply("GET", kNetwork, reply);
  run.expect({"network", "An"}, {"", "Error: Entity 'An' not found. Did you mean: Ann (e1), e2, e3\n", 1},
             {{"GET", kNetwork + "?entity=An&limit=25&evidence_limit=5&include_principal=False", ""}});
  // With --json the reply itself goes to stdout, and the exit code still says it failed.
  run.expect({"network", "An", "--json"},
             {"{\n  \"resolved\": null,\n  \"query\": \"An\",\n  \"candidates\": [\n    {\n      \"id\": \"e1\",\n"
              "      \"name\": \"Ann\"\n    },\n    {\n      \"id\": \"e2\",\n      \"name\": \"e2\"\n    },\n    {\n"
              "      \"id\": \"e3\"\n    },\n    {\n      \"id\": \"e4\",\n      \"name\": \"Anna\"\n    },\n    {\n"
              "      \"id\": \"e5\",\n      \"name\": \"Annie\"\n    }\n  ]\n}\n",
              "", 1},
             {{"GET", kNetwork + "?entity=An&limit=25&evidence_limit=5&include_principal=False", ""}});
  // The query is a number, not text, so the message falls back to the word 'entity' instead of
  // printing 5 or the typed "x". With no candidates the "Did you mean" part is dropped.
  run.reply("GET", kHistory, R"({"resolved": null, "query": 5, "candidates": []})");
  run.expect({"history", "x"}, {"", "Error: Entity 'entity' not found.\n", 1},
             {{"GET", kHistory + "?entity=x&limit=50&offset=0", ""}});
  // This reason code has its own guidance text, which replaces the server's "no index". It is
  // printed even under --json, where the ambiguities command prints the error reply itself.
  run.reply("GET", kOverview, R"({"error": "no index", "reason_code": "edge_index_unavailable"})", 503);
  run.expect({"overview", "--json"},
             {"", "I couldn't read your connections because the index hasn't been built yet. Run `journal indexer "
                  "--rebuild-edges` to build it.\n", 1},
             {{"GET", kOverview + "?limit=25", ""}});
}

// Reads the candidate list in both output forms, including rows with fields missing and a reply
// with no list in it.
TEST(EntitiesCommand, MergeCandidates) {
  EntitiesRun run;
  const std::string path = "/app/entities/api/merge-candidates";
  // The second row's evidence is a string, not an object, so detections and needs both print None.
  // Missing text columns such as source and status print as blanks instead, which keeps the line's
  // layout.
  run.reply("GET", path,
            R"({"items": [{"source": "bob", "target": "robert", "status": "open", "facet": "work",
                           "last_surfaced": "20240102", "evidence": {"detection_count": 3, "needs": 2}},
                          {"target": "x", "evidence": "weak"}]})");
  // Here --status is forwarded unchecked, unlike in the ambiguities command, which accepts two
  // words. Facet comes first in the query whatever the order of the options.
  run.expect({"merge-candidates", "--status", "whatever", "-f", "work"},
             {"bob -> robert  [open]  facet=work  detections=3  needs=2  last=20240102\n"
              " -> x  []  facet=  detections=None  needs=None  last=\n",
              "", 0},
             {{"GET", path + "?facet=work&status=whatever", ""}});
  // A reply without items counts as an empty list. With --json the output is the list itself,
  // "[]", not the object that surrounded it.
  run.reply("GET", path, R"({"total": 0})");
  run.expect({"merge-candidates", "--json"}, {"[]\n", "", 0}, {{"GET", path, ""}});
  run.expect({"merge-candidates"}, {"No merge candidates found.\n", "", 0}, {{"GET", path, ""}});
  run.reply("GET", path, R"({"items": [{"source": "Zoë"}]})");
  run.expect({"merge-candidates", "--json"}, {"[\n  {\n    \"source\": \"Zoë\"\n  }\n]\n", "", 0}, {{"GET", path, ""}});
}

// Checks how options and environment become the posted body, how the answer is worded from the
// reply, and in what order missing input is reported.
TEST(EntitiesCommand, RecordMergeCandidate) {
  EntitiesRun run;
  const std::string path = "/app/entities/api/record-merge-candidate";
  run.reply("POST", path, R"({"created": true, "row": {"status": "open", "source": "bob"}})");
  const Env env = {{"TARN_FACET", "work"}, {"TARN_DAY", "20240101"}};
  // Facet and day come from the environment as no option gives them, and basis falls back to
  // name-variant. Whole numbers are sent as JSON numbers, so "+7" becomes 7.
  run.expect({"record-merge-candidate", "bob", "robert", "--evidence", "same email", "--detections", "7",
              "--needs", "+7"},
             {"merge candidate recorded: bob -> robert\n", "", 0},
             {{"POST", path,
               R"({"facet":"work","day":"20240101","source":"bob","target":"robert","evidence":"same email",)"
               R"("basis":"name-variant","detections":7,"needs":7})"}},
             env);
  // An option given with an empty value counts as given: evidence and basis are sent as "" and the
  // default basis is not put back. "7a" is not a whole number and is sent as the string it was,
  // while an absent --needs becomes null. No environment is passed, so -f and -d must suffice.
  run.expect({"record-merge-candidate", "bob", "robert", "--evidence=", "--basis=", "--detections", "7a", "-f", "home",
              "-d", "20240202"},
             {"merge candidate recorded: bob -> robert\n", "", 0},
             {{"POST", path,
               R"({"facet":"home","day":"20240202","source":"bob","target":"robert","evidence":"","basis":"",)"
               R"("detections":"7a","needs":null})"}});
  // The reply's created is 0 instead of false, and it must still select the "updated" wording,
  // which adds the status taken from the row.
  run.reply("POST", path, R"({"created": 0, "row": {"status": "dismissed"}})");
  run.expect({"record-merge-candidate", "bob", "robert", "--evidence", "e"},
             {"merge candidate updated: bob -> robert (status: dismissed)\n", "", 0},
             {{"POST", path,
               R"({"facet":"work","day":"20240101","source":"bob","target":"robert","evidence":"e",)"
               R"("basis":"name-variant","detections":null,"needs":null})"}},
             env);
  // Under --json the row alone is printed, without the created flag around it.
  run.expect({"record-merge-candidate", "bob", "robert", "--evidence", "e", "--json"},
             {"{\n  \"status\": \"dismissed\"\n}\n", "", 0},
             {{"POST", path,
               R"({"facet":"work","day":"20240101","source":"bob","target":"robert","evidence":"e",)"
               R"("basis":"name-variant","detections":null,"needs":null})"}},
             env);
  // The reply lacks the row that --json has to print, so the run fails as unreadable. The request
  // is still expected, because the fault shows up after the post has been made.
  run.reply("POST", path, R"({"created": true})");
  run.expect({"record-merge-candidate", "bob", "robert", "--evidence", "e", "--json"},
             {"", "I couldn't read the journal response.\n", 1},
             {{"POST", path,
               R"({"facet":"work","day":"20240101","source":"bob","target":"robert","evidence":"e",)"
               R"("basis":"name-variant","detections":null,"needs":null})"}},
             env);
  // The evidence check comes before the facet and day defaults.
  run.expect({"record-merge-candidate", "bob", "robert"}, {"", "Error: option --evidence is required.\n", 1}, {});
  // Evidence is missing here too, so this pins that positional arguments are checked first.
  run.expect({"record-merge-candidate", "bob"}, {"", "Error: missing argument TARGET\n", 1}, {});
  // Neither facet nor day is available, and facet is the one reported. The next run supplies it
  // and gets to the day check.
  run.expect({"record-merge-candidate", "bob", "robert", "--evidence", "e"},
             {"", "Error: facet is required (pass as argument or set TARN_FACET).\n", 1}, {});
  run.expect({"record-merge-candidate", "bob", "robert", "--evidence", "e", "-f", "w"},
             {"", "Error: day is required (pass as argument or set TARN_DAY).\n", 1}, {});
}

// Accepting is a preview unless committed, and the wording follows the status in the reply.
// Dismissing has no such stage, so its body carries no commit field.
TEST(EntitiesCommand, AcceptAndDismissMergeCandidate) {
  EntitiesRun run;
  const std::string accept = "/app/entities/api/accept-merge-candidate";
  const std::string dismiss = "/app/entities/api/dismiss-merge-candidate";
  // Shared by two runs below: one that cancels --commit and one that gives neither flag. Both must
  // send commit as false.
  const Sent preview{"POST", accept, R"({"facet":"work","source_slug":"bob","target_slug":"robert","commit":false})"};
  // The number among the aliases is skipped when they are joined, giving "Bob, Bobby". Segment
  // errors are reported by how many the list holds, here 2, not by their contents.
  run.reply("POST", accept,
            R"({"status": "preview", "fields": {"akas_added": ["Bob", 3, "Bobby"], "emails_added_count": 1,
                "facet_moved_count": 2, "facet_merged_count": 0, "observations_appended": 4, "labels_rewritten": 5,
                "corrections_rewritten": 6, "voiceprints_added": 7, "voiceprints_target_total": 8,
                "segment_errors": [1, 2]}})");
  // When both flags are given the last one wins, so this run previews and the next, with the flags
  // swapped, commits.
  run.expect({"accept-merge-candidate", "bob", "robert", "--commit", "--no-commit"},
             {"Merge preview:\n  aliases added: Bob, Bobby\n  emails added: 1\n  facet links: 2 moved, 0 merged\n"
              "  observations moved: 4\n  speaker labels updated: 5 labels, 6 corrections\n"
              "  voice samples moved: 7 added, 8 total\n  segment update errors: 2\n",
              "", 0},
             {preview}, {{"TARN_FACET", "work"}});
  // The merge_id in the reply goes into the undo command offered to the user, complete with the
  // --yes that undo-merge insists on.
  run.reply("POST", accept, R"({"status": "accepted", "merge_id": "m2"})");
  run.expect({"accept-merge-candidate", "bob", "robert", "--no-commit", "--commit", "-f", "home"},
             {"Accepted merge candidate: bob -> robert\nUndo with: tarn call entities undo-merge m2 --yes\n", "", 0},
             {{"POST", accept, R"({"facet":"home","source_slug":"bob","target_slug":"robert","commit":true})"}});
  // The HTTP status is fine but the body's status is "error", which must end with exit code 1. The
  // reply carries no message, hence the general text.
  run.reply("POST", accept, R"({"status": "error"})");
  run.expect({"accept-merge-candidate", "bob", "robert"}, {"", "Error: operation failed\n", 1}, {preview},
             {{"TARN_FACET", "work"}});
  // The facet is missing as well, but the argument is reported first. The following run has both
  // arguments and so reaches the facet check.
  run.expect({"accept-merge-candidate", "bob"}, {"", "Error: missing argument TARGET_SLUG\n", 1}, {});
  run.expect({"accept-merge-candidate", "bob", "robert"},
             {"", "Error: facet is required (pass as argument or set TARN_FACET).\n", 1}, {});
  // Dismissing a candidate a second time is not a failure: the wording differs and the exit code
  // stays 0.
  run.reply("POST", dismiss, R"({"status": "already_dismissed"})");
  run.expect({"dismiss-merge-candidate", "bob", "robert", "-f", "work"},
             {"Merge candidate already dismissed: bob -> robert\n", "", 0},
             {{"POST", dismiss, R"({"facet":"work","source_slug":"bob","target_slug":"robert"})"}});
  run.expect({"dismiss-merge-candidate"}, {"", "Error: missing argument SOURCE_SLUG\n", 1}, {});
}

// Covers listing and filtering, then an error reply in both output forms.
TEST(EntitiesCommand, Ambiguities) {
  EntitiesRun run;
  const std::string path = "/app/entities/api/ambiguities";
  // The lanes b, a, b and "" become "from: a, b": sorted, without the repeat or the blank. The
  // second item has an origin without a lane, so its "from" line is left out altogether. Its
  // missing scalar fields print None, but a missing scope prints nothing.
  run.reply("GET", path,
            R"({"items": [{"ambiguity_id": "amb_1", "original_query": "Sam", "status": "open", "observed_tier": 3,
                           "scope": {"kind": "facet", "facet": "work"},
                           "origins": [{"lane": "b"}, {"lane": "a"}, {"lane": "b"}, {"lane": ""}],
                           "ranked_candidates": [{"id": "e1", "name": "Sam Lee", "score": 0.9}, {"id": "e2", "name": "e2"}]},
                          {"ambiguity_id": "amb_2", "origins": [{}]}]})");
  // The last --status wins, and the check applies to that final value, so the earlier "bad" causes
  // no refusal.
  run.expect({"ambiguities", "--status", "bad", "--status", "open"},
             {"amb_1  Sam  [open]  scope=facet:work  tier=3\n  from: a, b\n  - Sam Lee (e1) score=0.9\n"
              "  - e2 score=None\namb_2  None  [None]  scope=  tier=None\n",
              "", 0},
             {{"GET", path + "?status=open", ""}});
  // The match is case-sensitive, and an empty value is refused as well instead of being read as
  // "no filter". Neither run may reach the server.
  run.expect({"ambiguities", "--status", "Open"}, {"", "Error: --status must be open or resolved.\n", 1}, {});
  run.expect({"ambiguities", "--status="}, {"", "Error: --status must be open or resolved.\n", 1}, {});
  // An object where the list should be is treated as no items. With --json, two runs below, the
  // whole reply is printed, not just its items as merge-candidates does.
  run.reply("GET", path, R"({"items": {}})");
  run.expect({"ambiguities", "--status", "resolved"}, {"No entity ambiguities found.\n", "", 0},
             {{"GET", path + "?status=resolved", ""}});
  run.expect({"ambiguities", "--json"}, {"{\n  \"items\": {}\n}\n", "", 0}, {{"GET", path, ""}});
  // In the plain form the reason code selects a fixed sentence, and neither the error text nor the
  // detail is shown.
  const std::string error = R"({"error": "bad", "reason_code": "entity_busy", "detail": "Zoë"})";
  run.reply("GET", path, error, 409);
  run.expect({"ambiguities"},
             {"", "I couldn't update that entity right now because it was busy. Try again in a moment.\n", 1},
             {{"GET", path, ""}});
  // The same failure under --json puts the complete error reply on stderr, leaving stdout empty
  // for a caller that parses it.
  run.expect({"ambiguities", "--json"},
             {"", "{\n  \"error\": \"bad\",\n  \"reason_code\": \"entity_busy\",\n  \"detail\": \"Zoë\"\n}\n", 1},
             {{"GET", path, ""}});
}

TEST(EntitiesCommand, ResolveAmbiguity) {
  EntitiesRun run;
  const std::string path = "/app/entities/api/ambiguities/amb_1/resolve";
  // The reply holds just the time, so the two ids in the sentence must come from the command line.
  run.reply("POST", path, R"({"ambiguity": {"resolved_at": "2024-01-01T00:00:00Z"}})");
  run.expect({"resolve-ambiguity", "amb_1", "e1", "--yes"}, {"Resolved amb_1 to e1 at 2024-01-01T00:00:00Z.\n", "", 0},
             {{"POST", path, R"({"entity_id":"e1"})"}});
  run.expect({"resolve-ambiguity", "amb_1", "e1", "--json", "--yes"},
             {"{\n  \"ambiguity\": {\n    \"resolved_at\": \"2024-01-01T00:00:00Z\"\n  }\n}\n", "", 0},
             {{"POST", path, R"({"entity_id":"e1"})"}});
  // Neither the entity nor --yes is given, and the missing argument is reported ahead of the
  // refusal.
  run.expect({"resolve-ambiguity", "amb_1"}, {"", "Error: missing argument ENTITY_ID\n", 1}, {});
  // Asking for JSON does not stand in for the confirmation, and nothing is sent without it.
  run.expect({"resolve-ambiguity", "amb_1", "e1", "--json"},
             {"", "Refusing to resolve this ambiguity without --yes.\n", 1}, {});
}

// Unlike its neighbours, this command prints JSON without being asked to, and its failures are
// JSON on stderr too.
TEST(EntitiesCommand, Merge) {
  EntitiesRun run;
  const std::string path = "/app/entities/api/merge";
  run.reply("POST", path, R"({"plan": {"source": "Zoë", "emoji": "😀"}, "commit": false})");
  run.expect({"merge", "zoe", "zoe-b"},
             {"{\n  \"plan\": {\n    \"source\": \"Zo\\u00eb\",\n    \"emoji\": \"\\ud83d\\ude00\"\n  },\n"
              "  \"commit\": false\n}\n",
              "", 0},
             {{"POST", path, R"({"source_slug":"zoe","target_slug":"zoe-b","commit":false,"keep_source_as_aka":true})"}});
  // The mere presence of an error key marks the reply as failed, even with a null value and HTTP
  // 200. The reply then goes to stderr and the exit code is 1.
  run.reply("POST", path, R"({"error": null, "plan": "é"})");
  run.expect({"merge", "a", "b", "--commit", "--no-keep-source-as-aka"},
             {"", "{\n  \"error\": null,\n  \"plan\": \"\\u00e9\"\n}\n", 1},
             {{"POST", path, R"({"source_slug":"a","target_slug":"b","commit":true,"keep_source_as_aka":false})"}});
  // For an HTTP error the output is a new object with a single error key, filled from detail in
  // preference to error. Here ë is printed unescaped, unlike in the two runs above.
  run.reply("POST", path, R"({"error": "x", "reason_code": "entity_not_found", "detail": "no slug Zoë"})", 404);
  run.expect({"merge", "a", "b", "--no-keep-source-as-aka", "--keep-source-as-aka"},
             {"", "{\n  \"error\": \"no slug Zoë\"\n}\n", 1},
             {{"POST", path, R"({"source_slug":"a","target_slug":"b","commit":false,"keep_source_as_aka":true})"}});
  run.expect({"merge", "a"}, {"", "Error: missing argument TARGET_SLUG\n", 1}, {});
}

// A connection that cannot be made is reported in the same JSON shape as a refusal by the server,
// so a caller can parse both alike.
TEST(EntitiesCommand, MergeAgainstAStoppedServer) {
  TarnHome home;
  const tarnwick_test::ClosedPort gone;
  // The port file is what leads the command to this port. Without it the run would not be testing
  // a refused connection on a known address.
  tarnwick_test::write_port_file(home.journal, gone.port());
  const auto r = home.tarn({"call", "entities", "merge", "a", "b"});
  EXPECT_EQ(r.out, "");
  // The doubled braces are fmt's escape for literal ones; the single pair takes the port number.
  EXPECT_EQ(r.err, fmt::format("{{\n  \"error\": \"error connecting to http://localhost:{}/app/entities/api/merge: "
                               "Connection refused\"\n}}\n",
                               gone.port()));
  EXPECT_EQ(r.exit_code, 1);
}

// Both commands change stored identity data and so demand --yes. The refusals and the
// missing-argument runs expect no request.
TEST(EntitiesCommand, UndoMergeAndRestoreVersion) {
  EntitiesRun run;
  const std::string undo = "/app/entities/api/merge/m1/undo";
  const std::string restore = "/app/entities/api/journal/entity/e1/restore";
  // The ids in the sentence are the reply's own: the restored entity is its source_id and the one
  // it came out of is its target_id. The post has no input beyond the path, yet its body is an
  // empty object.
  run.reply("POST", undo, R"({"source_id": "e2", "target_id": "e1", "history_version_id": "v9"})");
  run.expect({"undo-merge", "m1", "--yes"}, {"Undid m1: restored e2 from e1 (history v9).\n", "", 0},
             {{"POST", undo, "{}"}});
  run.expect({"undo-merge", "m1", "--yes", "--json"},
             {"{\n  \"source_id\": \"e2\",\n  \"target_id\": \"e1\",\n  \"history_version_id\": \"v9\"\n}\n", "", 0},
             {{"POST", undo, "{}"}});
  run.expect({"undo-merge", "m1", "--json"}, {"", "Refusing to undo this merge without --yes.\n", 1}, {});
  run.expect({"undo-merge", "--yes"}, {"", "Error: missing argument MERGE_ID\n", 1}, {});
  // The 404 names no entity, so the sentence falls back to the word 'entity'; the merge id m1 is
  // not put in its place.
  run.reply("POST", undo, R"({"error": "gone", "reason_code": "entity_not_found"})", 404);
  run.expect({"undo-merge", "m1", "--yes"}, {"", "Error: Entity 'entity' not found.\n", 1}, {{"POST", undo, "{}"}});
  run.expect({"undo-merge", "m1", "--yes", "--json"},
             {"", "{\n  \"error\": \"gone\",\n  \"reason_code\": \"entity_not_found\"\n}\n", 1},
             {{"POST", undo, "{}"}});

  // Entity and old version are taken from the arguments; the new version is read from the event in
  // the reply.
  run.reply("POST", restore, R"({"event": {"version_id": "v10"}})");
  run.expect({"restore-version", "e1", "v3", "--yes"}, {"Restored e1 from v3; new history version v10.\n", "", 0},
             {{"POST", restore, R"({"version_id":"v3"})"}});
  run.expect({"restore-version", "e1", "--yes"}, {"", "Error: missing argument VERSION_ID\n", 1}, {});
  run.expect({"restore-version", "e1", "v3"}, {"", "Refusing to restore this identity version without --yes.\n", 1},
             {});
  // A null event does not turn a successful restore into a failure. The version prints as None and
  // the exit code stays 0.
  run.reply("POST", restore, R"({"event": null})");
  run.expect({"restore-version", "e1", "v3", "--yes"}, {"Restored e1 from v3; new history version None.\n", "", 0},
             {{"POST", restore, R"({"version_id":"v3"})"}});
}

TEST(EntitiesCommand, EntityHistory) {
  EntitiesRun run;
  const std::string path = "/app/entities/api/journal/entity/e1/history";
  // The merge part depends on merge_id having a real value: "" and 0 leave it out, even when a
  // merge_state is present. The last item has an id without a state and prints (None).
  run.reply("GET", path,
            R"({"entity_id": "e1", "items": [{"seq": 1, "kind": "created", "ts": "t1", "version_id": "v1"},
                                             {"seq": 2, "kind": "merged", "ts": "t2", "version_id": "v2",
                                              "merge_id": "m1", "merge_state": "active"},
                                             {"seq": 3, "merge_id": "", "merge_state": "x"},
                                             {"seq": 4, "merge_id": 0},
                                             {"seq": 5, "merge_id": "m2"}]})");
  run.expect({"entity-history", "e1"},
             {"1  created  t1  v1\n2  merged  t2  v2  merge=m1 (active)\n3  None  None  None\n4  None  None  None\n"
              "5  None  None  None  merge=m2 (None)\n",
              "", 0},
             {{"GET", path, ""}});
  // The empty answer names the entity from the reply, not the argument "e1", so a null id prints
  // None.
  run.reply("GET", path, R"({"entity_id": null, "items": []})");
  run.expect({"entity-history", "e1"}, {"No identity history for None.\n", "", 0}, {{"GET", path, ""}});
  // An empty history is still printed as the full object under --json, not as a sentence.
  run.expect({"entity-history", "e1", "--json"}, {"{\n  \"entity_id\": null,\n  \"items\": []\n}\n", "", 0},
             {{"GET", path, ""}});
  run.expect({"entity-history"}, {"", "Error: missing argument ENTITY_ID\n", 1}, {});
}

}  // namespace
}  // namespace tarnwick_tarn_test
