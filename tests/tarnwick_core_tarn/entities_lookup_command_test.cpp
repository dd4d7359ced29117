// `tarn call entities` search, list, attach, detect, observations, observe, move, aka and
// update against a fake journal server: the requests sent and the answers printed.
#include "entities_run.h"
#include "support/closed_port.h"
#include "support/fake_journal_server.h"

namespace tarnwick_tarn_test {
namespace {

// Requests are expected as this path plus a query string, while replies are scripted on the bare
// path, so one scripted reply answers every search in a test whatever its query.
const std::string kSearch = "/app/entities/api/search";
// The whole standard error text when neither the arguments nor the environment give a facet. An
// empty value counts as none, as the last case of the list test shows.
const std::string kFacetRequired = "Error: facet is required (pass as argument or set TARN_FACET).\n";

TEST(EntitiesCommand, SearchRequests) {
  EntitiesRun run;
  run.reply("GET", kSearch, R"({"items": []})");
  // Each pair holds the words typed and the query they must produce. A positional beats --query,
  // further positionals are ignored, and the last of a repeated option wins. An option given as
  // empty is still sent, as in "type=", whereas one left out is absent, apart from the limit,
  // which defaults to 20. The limit goes out unchecked, so "abc" reaches the server.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"search", "Ada", "-n", "3"}, "?query=Ada&limit=3"},
      {{"search"}, "?limit=20"},
      {{"search", "--type="}, "?type=&limit=20"},
      {{"search", "alice", "--query", "bob", "extra"}, "?query=alice&limit=20"},
      {{"search", "-q", "bob", "-t", "Person", "-f", "work", "--since", "20240101", "--limit", "abc"},
       "?query=bob&type=Person&facet=work&since=20240101&limit=abc"},
      {{"search", "--query=a=b", "--query", "Ada Lovelace"}, "?query=Ada+Lovelace&limit=20"},
  };
  for (const auto& [words, query] : cases) {
    run.expect(words, {"No entities found.\n", "", 0}, {{"GET", kSearch + query, ""}});
  }
  // Search has no flags: --json is an unknown option, and nothing is sent.
  run.expect({"search", "Ada", "--json"}, {"", "Error: unknown option --json.\n", 1}, {});
  // An option at the end with no value fails during parsing; the empty request list asserts that
  // nothing was sent.
  run.expect({"search", "-n"}, {"", "Error: option -n requires an argument.\n", 1}, {});
}

TEST(EntitiesCommand, SearchRendering) {
  EntitiesRun run;
  // The three items cover complete, null and missing fields. In search output both null and
  // missing print as None. The facets line needs a list with something to show: ["work", 3] prints
  // "work, 3", while [""] and the bare string "work" print no line.
  run.reply("GET", kSearch,
            R"({"items": [{"name": "Ada Lovelace", "type": "Person", "description": "Mathematician", "facets": ["work", 3]},
                          {"name": "Zoë", "type": null, "facets": [""]},
                          {"facets": "work"}]})");
  run.expect({"search", "a"},
             {"3 entities:\n"
              "  - Ada Lovelace (Person): Mathematician\n"
              "    facets: work, 3\n"
              "  - Zoë (None): None\n"
              "  - None (None): None\n",
              "", 0},
             {{"GET", kSearch + "?query=a&limit=20", ""}});
}

TEST(EntitiesCommand, ListAttachedAndDetected) {
  EntitiesRun run;
  // Unlike search, list tells null from missing: Ann's null description prints as None, while
  // Acme, with neither type nor description, prints as "Acme (): ".
  run.reply("GET", "/app/entities/api/work",
            R"({"attached": [{"name": "Ann", "type": "Person", "description": null}, {"name": "Acme"}]})");
  // The detected list is read from "items" and the attached list from "attached". The empty
  // "attached" here would give no entities if the wrong key were read.
  run.reply("GET", "/app/entities/api/work/detected", R"({"items": [{"name": "Bob", "type": "Person", "description": "x"}],
                                                        "attached": []})");
  run.reply("GET", "/app/entities/api/home", R"({"items": [{"name": "x"}]})");
  const Answer attached{"2 attached entities:\n  - Ann (Person): None\n  - Acme (): \n", "", 0};
  run.expect({"list", "work"}, attached, {{"GET", "/app/entities/api/work", ""}});
  // The positional facet wins over --facet, so the request goes to work and not to home.
  run.expect({"list", "--facet", "home", "work"}, attached, {{"GET", "/app/entities/api/work", ""}});
  run.expect({"list"}, attached, {{"GET", "/app/entities/api/work", ""}}, {{"TARN_FACET", "work"}});
  // The day option switches to the detected route and adds the day to both the query and the
  // heading. It overrides TARN_DAY, while the facet still comes from TARN_FACET.
  run.expect({"list", "-d", "20240101"}, {"1 detected for 20240101 entities:\n  - Bob (Person): x\n", "", 0},
             {{"GET", "/app/entities/api/work/detected?day=20240101", ""}}, {{"TARN_FACET", "work"}, {"TARN_DAY", "1"}});
  // A reply without the list it needs is an empty list.
  run.expect({"list", "home"}, {"No entities found.\n", "", 0}, {{"GET", "/app/entities/api/home", ""}});
  run.expect({"list"}, {"", kFacetRequired, 1}, {});
  run.expect({"list", "--facet="}, {"", kFacetRequired, 1}, {}, {{"TARN_FACET", ""}});
}

// Every path value is one segment, whatever it holds; queries and bodies keep it as typed.
TEST(EntitiesCommand, PathValuesStayOneSegment) {
  // No replies are scripted in this test, so every command ends with the fake server's error and
  // exit code 1. What matters is the request target recorded for each.
  EntitiesRun run;
  // The slash, question mark and space become %2F, %3F and %20; left raw, the slash would add a
  // segment and the question mark would start a query.
  run.expect({"list", "a/b?c d"}, {"", "no scripted reply\n", 1}, {{"GET", "/app/entities/api/a%2Fb%3Fc%20d", ""}});
  // A value that is exactly ".." has its dots encoded too, because a plain dot segment means "go
  // up one level" in a URL. In "x/../y" below, encoding the slashes is enough, since the dots are
  // then only part of a longer segment.
  run.expect({"list", ".."}, {"", "no scripted reply\n", 1}, {{"GET", "/app/entities/api/%2E%2E", ""}});
  run.expect({"observations", "Ann", "-f", "x/../y"}, {"", "no scripted reply\n", 1},
             {{"GET", "/app/entities/api/x%2F..%2Fy/resolve?name=Ann", ""}});
  run.expect({"undo-merge", "m/1?x", "--yes"}, {"", "no scripted reply\n", 1},
             {{"POST", "/app/entities/api/merge/m%2F1%3Fx/undo", "{}"}});
  run.expect({"entity-history", "e 1"}, {"", "no scripted reply\n", 1},
             {{"GET", "/app/entities/api/journal/entity/e%201/history", ""}});
  // The same kind of value is treated differently by position: ".." is encoded in the path, but
  // "e/2" appears unchanged in the JSON body.
  run.expect({"resolve-ambiguity", "..", "e/2", "--yes"}, {"", "no scripted reply\n", 1},
             {{"POST", "/app/entities/api/ambiguities/%2E%2E/resolve", R"({"entity_id":"e/2"})"}});
}

TEST(EntitiesCommand, AttachAndDetect) {
  EntitiesRun run;
  run.reply("POST", "/app/entities/api/work/attach", R"({"ok": true})");
  // A 409 with this reason code counts as success for attach: the message goes to standard output
  // with exit code 0, and the server's detail text is not printed.
  run.reply("POST", "/app/entities/api/home/attach",
            R"({"error": "exists", "reason_code": "entity_already_exists", "detail": "Ann is attached"})", 409);
  // The name in the reply differs from the typed "ann", which shows that detect reports the name
  // the server returns.
  run.reply("POST", "/app/entities/api/work/detected", R"({"name": "Ann Lee"})");
  run.reply("POST", "/app/entities/api/home/detected",
            R"({"error": "bad type", "reason_code": "invalid_entity_type"})", 400);
  const std::string attach_body = R"({"type":"Person","name":"Ann","description":"A friend"})";
  run.expect({"attach", "Person", "Ann", "A friend", "-f", "work"}, {"Entity 'Ann' attached.\n", "", 0},
             {{"POST", "/app/entities/api/work/attach", attach_body}});
  run.expect({"attach", "Person", "Ann", "A friend", "extra"}, {"Entity 'Ann' already attached.\n", "", 0},
             {{"POST", "/app/entities/api/home/attach", attach_body}}, {{"TARN_FACET", "home"}});
  // Positionals are checked before the facet.
  run.expect({"attach", "Person", "Ann"}, {"", "Error: missing argument DESCRIPTION\n", 1}, {});
  run.expect({"attach"}, {"", "Error: missing argument TYPE\n", 1}, {});
  run.expect({"detect", "Person"}, {"", "Error: missing argument ENTITY\n", 1}, {});
  run.expect({"detect", "Person", "ann", "d"}, {"", kFacetRequired, 1}, {});
  // Checks run in the order positionals, facet, day. With the facet given and no TARN_DAY, the day
  // is the first thing found missing, and nothing is sent.
  run.expect({"detect", "Person", "ann", "d", "-f", "work"},
             {"", "Error: day is required (pass as argument or set TARN_DAY).\n", 1}, {});
  run.expect({"detect", "Person", "ann", "d", "-f", "work"}, {"Entity 'Ann Lee' detected for 20240102.\n", "", 0},
             {{"POST", "/app/entities/api/work/detected",
               R"({"day":"20240102","type":"Person","entity":"ann","description":"d"})"}},
             {{"TARN_DAY", "20240102"}});
  // The type is not checked locally: "Persn" is posted, and the error is built from the typed word
  // once the server answers invalid_entity_type.
  run.expect({"detect", "Persn", "ann", "d", "--facet=home", "--day", "20240103"},
             {"", "Error: Invalid entity type 'Persn'.\n", 1},
             {{"POST", "/app/entities/api/home/detected",
               R"({"day":"20240103","type":"Persn","entity":"ann","description":"d"})"}});
}

TEST(EntitiesCommand, ObservationsAndObserve) {
  EntitiesRun run;
  // Both commands first resolve the typed name and then use the resolved one, so "ann" becomes
  // "Ann Lee" in the second request and in the output.
  run.reply("GET", "/app/entities/api/work/resolve", R"({"resolved": {"name": "Ann Lee", "id": "ann_lee"}})");
  // Items are numbered even when their content is unusable: the number 42 prints as text, and the
  // item without content prints as an empty third line.
  run.reply("GET", "/app/entities/api/work/observations",
            R"({"items": [{"content": "Likes tea"}, {"content": 42}, {}]})");
  run.reply("POST", "/app/entities/api/work/observe", R"({"ok": true})");
  run.expect({"observations", "ann", "-f", "work"},
             {"3 observations for 'Ann Lee':\n  1. Likes tea\n  2. 42\n  3. \n", "", 0},
             {{"GET", "/app/entities/api/work/resolve?name=ann", ""},
              {"GET", "/app/entities/api/work/observations?name=Ann+Lee", ""}});
  // The body carries the resolved name and, under "entity", the word as typed. Without
  // --source-day the field is sent as null rather than left out.
  run.expect({"observe", "ann", "Likes tea"}, {"Observation added to 'Ann Lee'.\n", "", 0},
             {{"GET", "/app/entities/api/work/resolve?name=ann", ""},
              {"POST", "/app/entities/api/work/observe",
               R"({"name":"Ann Lee","content":"Likes tea","source_day":null,"entity":"ann"})"}},
             {{"TARN_FACET", "work"}});
  run.expect({"observe", "ann", "Likes tea", "-f", "work", "--source-day", "20240101"},
             {"Observation added to 'Ann Lee'.\n", "", 0},
             {{"GET", "/app/entities/api/work/resolve?name=ann", ""},
              {"POST", "/app/entities/api/work/observe",
               R"({"name":"Ann Lee","content":"Likes tea","source_day":"20240101","entity":"ann"})"}});
  run.expect({"observe", "ann"}, {"", "Error: missing argument CONTENT\n", 1}, {});
  run.expect({"observations"}, {"", "Error: missing argument ENTITY\n", 1}, {});
}

TEST(EntitiesCommand, LookupFailuresSendNothingMore) {
  EntitiesRun run;
  // The blocked flag takes precedence over the candidates: "A" is on offer, yet no suggestion is
  // printed.
  run.reply("GET", "/app/entities/api/blocked/resolve",
            R"({"resolved": null, "blocked": true, "candidates": [{"name": "A"}]})");
  // Five candidates are returned but only the first three are suggested, in the order received.
  run.reply("GET", "/app/entities/api/named/resolve",
            R"({"resolved": null, "blocked": false,
                "candidates": [{"name": "Ann"}, {"name": "Anna"}, {"name": "Annie"}, {"name": "Ana"}, {"name": "An"}]})");
  run.reply("GET", "/app/entities/api/empty/resolve", R"({"resolved": null, "candidates": []})");
  // Valid JSON of the wrong shape, an array where an object is needed, gives the unreadable
  // response message.
  run.reply("GET", "/app/entities/api/odd/resolve", R"(["not", "an", "object"])");
  run.reply("GET", "/app/entities/api/gone/resolve", R"({"error": "nope", "reason_code": "entity_not_found"})", 404);
  // One looking command per outcome; every command meets every outcome in the handler tests.
  const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> cases = {
      {"blocked", {"observe", "ann", "note"}, "Error: Entity 'ann' is blocked.\n"},
      {"named", {"observations", "ann"}, "Error: Entity 'ann' not found. Did you mean: Ann, Anna, Annie\n"},
      {"empty", {"aka", "ann", "A"}, "Error: Entity 'ann' not found in facet 'empty'.\n"},
      {"odd", {"update", "ann", "new"}, "I couldn't read the journal response.\n"},
      {"gone", {"observe", "ann", "note"}, "Error: Entity 'ann' not found.\n"},
  };
  for (const auto& [facet, words, text] : cases) {
    // TARN_FACET picks the scripted outcome, so each facet name doubles as the case name.
    // Expecting the resolve request alone proves that a failed lookup stops the command before its
    // second request.
    run.expect(words, {"", text, 1}, {{"GET", "/app/entities/api/" + facet + "/resolve?name=ann", ""}},
               {{"TARN_FACET", facet}});
  }
}

TEST(EntitiesCommand, Move) {
  EntitiesRun run;
  run.reply("GET", "/app/entities/api/work/resolve", R"({"facet_exists": true, "resolved": {"name": "Ann Lee"}})");
  // The target facet only has to exist; a null "resolved" there does not prevent the move.
  run.reply("GET", "/app/entities/api/home/resolve", R"({"facet_exists": true, "resolved": null})");
  run.reply("GET", "/app/entities/api/nowhere/resolve", R"({"facet_exists": false})");
  // Loosely typed reply: facet_exists of 1 is accepted as true, and a name that is not a string
  // falls back to the typed word, so the move below is sent for "ann".
  run.reply("GET", "/app/entities/api/bare/resolve", R"({"facet_exists": 1, "resolved": {"name": 7}})");
  run.reply("GET", "/app/entities/api/stray/resolve", R"({"facet_exists": true, "resolved": null})");
  run.reply("POST", "/app/entities/api/move", R"({"moved": true})");
  // The order is fixed: look up the source, look up the target, then post. The two flags are
  // always in the body, as false when not given.
  run.expect({"move", "ann", "--from", "work", "--to", "home", "--consent"},
             {"Moved entity 'Ann Lee' from 'work' to 'home'.\n", "", 0},
             {{"GET", "/app/entities/api/work/resolve?name=ann", ""},
              {"GET", "/app/entities/api/home/resolve?name=ann", ""},
              {"POST", "/app/entities/api/move",
               R"({"entity":"Ann Lee","from_facet":"work","to_facet":"home","merge":false,"consent":true})"}});
  run.expect({"move", "ann", "--from=bare", "--to", "home", "--merge"},
             {"Moved entity 'ann' from 'bare' to 'home'.\n", "", 0},
             {{"GET", "/app/entities/api/bare/resolve?name=ann", ""},
              {"GET", "/app/entities/api/home/resolve?name=ann", ""},
              {"POST", "/app/entities/api/move",
               R"({"entity":"ann","from_facet":"bare","to_facet":"home","merge":true,"consent":false})"}});
  run.expect({"move", "ann", "--to", "home"}, {"", "Error: option --from is required.\n", 1}, {});
  run.expect({"move", "ann"}, {"", "Error: option --from is required.\n", 1}, {});
  run.expect({"move", "ann", "--from", "work"}, {"", "Error: option --to is required.\n", 1}, {});
  run.expect({"move", "--from", "work", "--to", "home"}, {"", "Error: missing argument ENTITY\n", 1}, {});
  // A missing source facet ends the command after the first lookup; the target is never queried.
  run.expect({"move", "ann", "--from", "nowhere", "--to", "home"},
             {"", "Error: Facet 'nowhere' (--from) does not exist.\n", 1},
             {{"GET", "/app/entities/api/nowhere/resolve?name=ann", ""}});
  // The target facet is checked before the entity: no move, even though ann is not in stray.
  run.expect({"move", "ann", "--from", "stray", "--to", "nowhere"},
             {"", "Error: Facet 'nowhere' (--to) does not exist.\n", 1},
             {{"GET", "/app/entities/api/stray/resolve?name=ann", ""},
              {"GET", "/app/entities/api/nowhere/resolve?name=ann", ""}});
  // Both facets exist here, so the missing entity is reported only after the second lookup, and
  // still no move is posted.
  run.expect({"move", "ann", "--from", "stray", "--to", "work"},
             {"", "Error: Entity 'ann' not found in facet 'stray'.\n", 1},
             {{"GET", "/app/entities/api/stray/resolve?name=ann", ""},
              {"GET", "/app/entities/api/work/resolve?name=ann", ""}});
}

TEST(EntitiesCommand, Aka) {
  EntitiesRun run;
  run.reply("GET", "/app/entities/api/work/resolve",
            R"({"resolved": {"id": "rob", "name": "Robert (Bob) Smith", "aka": ["Bobby", 3]}})");
  // The id is a number, the name is missing and "aka" is a string instead of a list. The id and
  // name are therefore sent as empty strings, and "Bob" does not count as an existing alias, so
  // the request goes out.
  run.reply("GET", "/app/entities/api/anon/resolve", R"({"resolved": {"id": 5, "aka": "Bob"}})");
  run.reply("POST", "/app/entities/api/work/aka", R"({"ok": true})");
  // Unlike the 409 accepted by attach, this conflict is a failure: the detail text is printed as
  // the error, with exit code 1.
  run.reply("POST", "/app/entities/api/anon/aka",
            R"({"error": "taken", "reason_code": "entity_alias_conflict", "detail": "Bob belongs to Rob"})", 409);
  const Sent resolve{"GET", "/app/entities/api/work/resolve?name=rob", ""};
  // The first-word comparison ignores case, so "robert" matches "Robert" and the command succeeds
  // after the lookup without posting.
  run.expect({"aka", "rob", "robert", "-f", "work"},
             {"Alias 'robert' is the first word of 'Robert (Bob) Smith' (skipped).\n", "", 0}, {resolve});
  run.expect({"aka", "rob", "Bobby", "-f", "work"},
             {"Alias 'Bobby' already exists for 'Robert (Bob) Smith'.\n", "", 0}, {resolve});
  // The comparison with existing aliases is case-sensitive: "Bobby" above is already there, but
  // "bobby" is new and gets posted.
  run.expect({"aka", "rob", "bobby", "-f", "work"}, {"Added alias 'bobby' to 'Robert (Bob) Smith'.\n", "", 0},
             {resolve,
              {"POST", "/app/entities/api/work/aka",
               R"({"entity_id":"rob","aka":"bobby","exclude_name":"Robert (Bob) Smith","entity":"rob"})"}});
  // Only the first word of the name is skipped, so "Bob", which stands in parentheses later in the
  // name, is still added.
  run.expect({"aka", "rob", "Bob", "-f", "work"}, {"Added alias 'Bob' to 'Robert (Bob) Smith'.\n", "", 0},
             {resolve,
              {"POST", "/app/entities/api/work/aka",
               R"({"entity_id":"rob","aka":"Bob","exclude_name":"Robert (Bob) Smith","entity":"rob"})"}});
  run.expect({"aka", "x", "Bob", "-f", "anon"}, {"", "Error: Bob belongs to Rob\n", 1},
             {{"GET", "/app/entities/api/anon/resolve?name=x", ""},
              {"POST", "/app/entities/api/anon/aka", R"({"entity_id":"","aka":"Bob","exclude_name":"","entity":"x"})"}});
  run.expect({"aka", "rob"}, {"", "Error: missing argument AKA\n", 1}, {});
  run.expect({"aka", "rob", "Bob"}, {"", kFacetRequired, 1}, {});
}

TEST(EntitiesCommand, Update) {
  EntitiesRun run;
  // The resolved entity has no id, so the update below sends an empty entity_id and identifies the
  // entity by its name.
  run.reply("GET", "/app/entities/api/work/resolve", R"({"resolved": {"name": "Ann Lee"}})");
  run.reply("POST", "/app/entities/api/work/update-description", R"({"ok": true})");
  run.reply("POST", "/app/entities/api/work/update-detected",
            R"({"error": "gone", "reason_code": "entity_not_found"})", 404);
  run.expect({"update", "ann", "New text", "-f", "work"}, {"Entity 'Ann Lee' updated.\n", "", 0},
             {{"GET", "/app/entities/api/work/resolve?name=ann", ""},
              {"POST", "/app/entities/api/work/update-description",
               R"({"entity_id":"","description":"New text","entity":"ann","name":"Ann Lee"})"}});
  // Giving the day option, even with an empty value, selects the detected route. That route does
  // no lookup and sends the entity as typed.
  run.expect({"update", "ann", "New text", "-d", ""}, {"", "Error: Entity 'ann' not found.\n", 1},
             {{"POST", "/app/entities/api/work/update-detected", R"({"day":"","entity":"ann","description":"New text"})"}},
             {{"TARN_FACET", "work"}});
  // Scripting the same method and path again replaces the earlier 404 for the commands that
  // follow, so this must stay below the failing case.
  run.reply("POST", "/app/entities/api/work/update-detected", R"({"ok": true})");
  run.expect({"update", "ann", "New text", "--day", "20240101", "-f", "work"},
             {"Entity 'ann' updated for 20240101.\n", "", 0},
             {{"POST", "/app/entities/api/work/update-detected",
               R"({"day":"20240101","entity":"ann","description":"New text"})"}});
  run.expect({"update", "ann"}, {"", "Error: missing argument DESCRIPTION\n", 1}, {});
}

TEST(EntitiesCommand, UnreachableServer) {
  TarnHome home;
  const tarnwick_test::ClosedPort gone;
  // The port file points the command at a port where nothing listens, so the connection itself
  // fails instead of the port lookup.
  tarnwick_test::write_port_file(home.journal, gone.port());
  // The first element spells out its vector type so that the loop can deduce the list's element
  // type; the bare braces after it then convert. The --json case shows that standard output stays
  // empty in that mode too.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"call", "entities", "search", "Ada"}, {"call", "entities", "list", "work"},
        {"call", "entities", "network", "Ann"}, {"call", "entities", "ambiguities", "--json"}}) {
    const auto r = home.tarn(words);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kNotRunning);
    EXPECT_EQ(r.exit_code, 1);
  }
}

TEST(EntitiesCommand, GroupHelpNamesEveryVerb) {
  TarnHome home;
  const auto r = home.tarn({"call", "entities", "-h"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // Add a new verb here to have its help line checked.
  const std::string verbs[] = {"accept-merge-candidate", "aka",      "ambiguities",  "attach",
                               "detect",                 "dismiss-merge-candidate", "entity-history",
                               "history",                "list",     "merge",        "merge-candidates",
                               "move",                   "network",  "observations", "observe",
                               "overview",               "record-merge-candidate",  "resolve-ambiguity",
                               "restore-version",        "search",   "undo-merge",   "update"};
  for (const std::string& verb : verbs) {
    SCOPED_TRACE(verb);
    // "  {verb}{padding}{help}": a help line follows every verb.
    const std::size_t at = r.out.find("\n  " + verb + " ");
    // The search text starts with a newline and ends with a space, so "merge" cannot match
    // "merge-candidates", nor "history" match "entity-history". The test must stop here on a miss,
    // because adding 1 to npos wraps to 0 and the first line would be examined instead.
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = r.out.find('\n', at + 1);
    const std::string line = r.out.substr(at + 1, end - at - 1);
    EXPECT_GT(line.find_first_not_of(' ', 2 + verb.size()), 2 + verb.size()) << line;
    // When only padding follows the verb, the search returns npos, the largest value, which passes
    // the greater-than check above; this line is what rejects an empty help text.
    EXPECT_NE(line.find_first_not_of(' ', 2 + verb.size()), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
