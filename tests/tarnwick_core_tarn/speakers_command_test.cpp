// `tarn call speakers …` end to end: the real binary against the fake journal server, with the
// requests compared byte for byte (method, raw target, body, and whether a JSON body is
// declared) and the outputs compared whole.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/fake_journal_server.h"
#include "tarnwick_core_tarn/tarn_home.h"

namespace {

using namespace std::chrono_literals;
using tarnwick_tarn_test::TarnHome;
using tarnwick_test::Reply;

// The dash is spelled as its three UTF-8 bytes, so the expected text does not depend on the
// encoding the compiler assumes for this source. The text cases built on it expect it on stdout
// even though their request then fails.
const std::string kBanner = "REPORT ONLY \xE2\x80\x94 pass --commit to persist.\n";
// The two-space pretty print of `{"ok":true}`, which is what each scripted route in
// RequestsByteForByte answers.
const std::string kOk = "{\n  \"ok\": true\n}\n";

// One request a run must make. The target is the raw one, with query and percent-escapes, because
// it is compared as text and not decoded first.
struct Sent {
  std::string method;
  std::string target;
  std::string body;  // empty: no body and no Content-Type
};

// `sent` is in order of arrival, since request i is compared with entry i. `out` is the whole of
// stdout.
struct RequestCase {
  std::vector<std::string> words;  // after "call speakers"
  std::vector<Sent> sent;
  std::string out;
};

// The rows pin how words become requests. A repeated `--entity-id` keeps its last value, so `e2`
// followed by `--entity-id=` sends an empty string and not null, while the reviewed ids pile up in
// the order given, `b` then `a`. `+12` goes out as the number 12. Slashes, spaces and question
// marks in a path segment are escaped, and a segment that is just `..` becomes `%2E%2E`.
// `confirm-owner` sends a second POST unless `--no-backfill` is given, and nests that reply under
// `backfill`.
const RequestCase kRequests[] = {
    {{"identify", "7", "--entity-id", "e1"},
     {{"POST", "/app/speakers/api/discovery/identify-cli",
       R"({"cluster_id":7,"name":null,"entity_id":"e1","create_new":false,"entity_type":"Person",)"
       R"("resolve_only":false,"request_id":null,"reviewed_near_match_entity_ids":null})"}},
     kOk},
    {{"identify", "+12", "Ada Lovelace", "--entity-id=", "--create", "--entity-type=", "--resolve-only",
      "--request-id", "r1", "--reviewed-near-match-entity-id", "b", "--reviewed-near-match-entity-id=a",
      "--entity-id", "e2", "--entity-id="},
     {{"POST", "/app/speakers/api/discovery/identify-cli",
       R"({"cluster_id":12,"name":"Ada Lovelace","entity_id":"","create_new":true,"entity_type":"",)"
       R"("resolve_only":true,"request_id":"r1","reviewed_near_match_entity_ids":["b","a"]})"}},
     kOk},
    {{"identify-operation", "a/b c"}, {{"GET", "/app/speakers/api/discovery/identify/operations/a%2Fb%20c", ""}}, kOk},
    {{"day-segments", "20240101", "--json"}, {{"GET", "/app/speakers/api/segments-cli/20240101?limit=20", ""}}, kOk},
    {{"day-segments", "2024/01", "-n", "abc", "--json"}, {{"GET", "/app/speakers/api/segments-cli/2024%2F01?limit=abc", ""}},
     kOk},
    {{"sentences", "20240101", "mic one", "..", "src?x", "--json"},
     {{"GET", "/app/speakers/api/review-cli/20240101/mic%20one/%2E%2E/src%3Fx", ""}},
     kOk},
    {{"attribute-segment", "d", "s", "g", "--json"},
     {{"POST", "/app/speakers/api/attribute-segment",
       R"({"day":"d","stream":"s","segment":"g","commit":false,"save":true,"accumulate":true})"}},
     "null\n"},
    {{"correct", "d", "s", "g", "src", "+5", "Ada", "--json"},
     {{"POST", "/app/speakers/api/correct-attribution",
       R"({"day":"d","stream":"s","segment_key":"g","source":"src","sentence_id":5,"new_speaker":"Ada"})"}},
     kOk},
    {{"confirm-owner", "--no-backfill", "--json"}, {{"POST", "/app/speakers/api/owner/confirm-cli", ""}}, kOk},
    {{"confirm-owner", "--json"},
     {{"POST", "/app/speakers/api/owner/confirm-cli", ""}, {"POST", "/app/speakers/api/backfill", R"({"commit":true})"}},
     "{\n  \"ok\": true,\n  \"backfill\": {\n    \"ok\": true\n  }\n}\n"},
    {{"tag-owner", "20240101", "mic", "090000_300", "src", "9", "--json"},
     {{"POST", "/app/speakers/api/owner/tag-cli",
       R"({"day":"20240101","stream":"mic","segment_key":"090000_300","source":"src","sentence_id":9})"}},
     kOk},
    {{"backfill", "--reattribute", "--json"},
     {{"POST", "/app/speakers/api/backfill", R"({"commit":false,"reattribute":true})"}},
     kOk},
    {{"discover", "--json"}, {{"POST", "/app/speakers/api/discovery/scan", ""}}, kOk},
    {{"presence", "7/x", "--json"}, {{"GET", "/app/speakers/api/discovery/cluster/7%2Fx/presence", ""}}, kOk},
    {{"build-from-tags", "--json"}, {{"POST", "/app/speakers/api/owner/build-from-tags", ""}}, kOk},
    {{"dismissals", "--json", "extra"}, {{"GET", "/app/speakers/api/discovery/dismissals", ""}}, kOk},
    {{"owner-ready", "--json"}, {{"POST", "/app/speakers/api/owner/ready", ""}}, kOk},
    {{"reject-owner"}, {{"POST", "/app/speakers/api/owner/reject-cli", ""}}, kOk},
};

TEST(SpeakersCommand, RequestsByteForByte) {
  for (const RequestCase& c : kRequests) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.words, " ")));
    // A new home and server for each row keep the request list to this row's run, which the count
    // check below relies on.
    TarnHome home;
    tarnwick_test::FakeJournalServer server;
    // The binary learns the server's port from this file, so it has to be in place before the run.
    server.write_port_file(home.journal);
    for (const Sent& sent : c.sent) {
      // Routes are registered by path alone, so the query is cut off:
      // `/app/speakers/api/segments-cli/20240101?limit=20` is registered without `?limit=20`.
      // Without a question mark, find gives npos and substr keeps the whole target.
      server.on(sent.method, sent.target.substr(0, sent.target.find('?')), Reply::json(200, {{"ok", true}}));
    }
    std::vector<std::string> args = {"call", "speakers"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const auto r = home.tarn(args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    const auto requests = server.requests();
    // This has to be an ASSERT: the loop indexes `c.sent` by request number and would run past its
    // end if the binary sent more than expected. A mismatch also ends the test, leaving the later
    // rows unrun.
    ASSERT_EQ(requests.size(), c.sent.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].method, c.sent[i].method);
      EXPECT_EQ(requests[i].target, c.sent[i].target);
      EXPECT_EQ(requests[i].body, c.sent[i].body);
      // The header separates a POST with no body from one that declares JSON but sends nothing;
      // the body comparison sees an empty string in both.
      EXPECT_EQ(requests[i].header("Content-Type"),
                c.sent[i].body.empty() ? std::nullopt : std::optional<std::string>("application/json"));
    }
  }
}

// There is no field for stdout, because it must be empty in every row.
struct RefusedCase {
  std::vector<std::string> words;
  std::string err;
  int code;
};

// Argument errors answer before anything is sent.
TEST(SpeakersCommand, ArgumentErrorsSendNothing) {
  // One home and one server serve all the runs in this test, so the single check at the end covers
  // each of them.
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  // A cluster id that is not a number and one too large for 64 bits are both reported as missing,
  // not as malformed. A leading minus makes `-9` an option, whereas `+5` passes as a sentence id
  // in the request table.
  const RefusedCase cases[] = {
      {{"identify", "x", "Ada"}, "Error: missing argument CLUSTER_ID\n", 1},
      {{"identify", "99999999999999999999", "Ada"}, "Error: missing argument CLUSTER_ID\n", 1},
      {{"dismiss-cluster", "4"}, "Error: option --disposition is required.\n", 1},
      {{"tag-owner", "20240101", "mic", "090000_300", "src", "-9"}, "Error: unknown option -9.\n", 1},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.words, " ")));
    std::vector<std::string> args = {"call", "speakers"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const auto r = home.tarn(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_code, c.code);
  }
  // A cluster id with neither a name nor an entity id gets the usage text and exit code 2, not the
  // one-line error and code 1 of the rows above.
  const auto box = home.tarn({"call", "speakers", "identify", "7"});
  EXPECT_EQ(box.out, "");
  // The size counts bytes, not characters. Together with the first line it pins the text without
  // spelling it out, so any rewording that changes the length must update this number.
  EXPECT_EQ(box.err.size(), 657u);
  EXPECT_TRUE(box.err.starts_with("Usage: call speakers identify [OPTIONS] CLUSTER_ID [NAME]\n"));
  EXPECT_EQ(box.exit_code, 2);
  EXPECT_TRUE(server.requests().empty());
}

// Each row scripts one route and its reply, error statuses included, and compares what the user
// sees on both streams. The requests themselves are not compared here.
struct TextCase {
  std::vector<std::string> words;
  std::string method, path;
  Reply reply;
  std::string out, err;
  int code;
};

TEST(SpeakersCommand, TextsAndServerErrors) {
  // Shared by two rows. For this reason code the user is shown `detail` after `Error: `, whereas
  // `resolve-names`, with a different code, prints the bare `error` text.
  const nlohmann::ordered_json centroid = {{"error", "no centroid"},
                                           {"reason_code", "speaker_owner_centroid_required"},
                                           {"detail", "Confirm the owner first."}};
  const TextCase cases[] = {
      {{"resolve-names"}, "POST", "/app/speakers/api/resolve-names",
       Reply::json(500, {{"error", "boom"}, {"reason_code", "x"}}),
       kBanner + "\nResolving speaker name variants...\n", "boom\n", 1},
      {{"bootstrap"}, "POST", "/app/speakers/api/bootstrap", Reply::json(409, centroid),
       kBanner + "\nBootstrapping voiceprints from single-speaker segments...\n", "Error: Confirm the owner first.\n", 1},
      {{"seed-from-imports"}, "POST", "/app/speakers/api/seed-from-imports", Reply::json(409, centroid),
       kBanner + "\nSeeding voiceprints from import segments...\n", "Error: Confirm the owner first.\n", 1},
      {{"attribute-segment", "d", "s", "g"}, "POST", "/app/speakers/api/attribute-segment",
       Reply::json(500, {{"error", "boom"}}), "", "boom\n", 1},
      {{"presence", "7"}, "GET", "/app/speakers/api/discovery/cluster/7/presence",
       Reply::json(404, {{"error", "missing"}, {"reason_code", "speaker_review_unavailable"}}), "",
       "Cluster 7 was not found.\nRun 'tarn call speakers discover' to produce valid cluster ids.\n", 1},
      {{"discover"}, "POST", "/app/speakers/api/discovery/scan", Reply::json(500, {{"error", "scan failed"}}), "",
       "scan failed\ntry again\n", 1},
      {{"discover", "--json"}, "POST", "/app/speakers/api/discovery/scan",
       Reply::json(500, {{"error", "scan failed"}, {"where", "caf\xC3\xA9"}}), "",
       "{\n  \"error\": \"scan failed\",\n  \"where\": \"caf\xC3\xA9\"\n}\n", 1},
      {{"status", "Owner"}, "GET", "/app/speakers/api/status", Reply::json(200, {{"owner", 1}}),
       "{\n  \"error\": \"Unknown section 'Owner'. Valid: embeddings, owner, speakers, pool, clusters, imports, "
       "attribution, quality\"\n}\n",
       "", 0},
      {{"identify-operations"}, "GET", "/app/speakers/api/discovery/identify/operations",
       Reply::json(200, {{"name", "Zo\xC3\xAB"}}), "{\n  \"name\": \"Zo\\u00eb\"\n}\n", "", 0},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.words, " ")));
    TarnHome home;
    tarnwick_test::FakeJournalServer server;
    server.write_port_file(home.journal);
    server.on(c.method, c.path, c.reply);
    std::vector<std::string> args = {"call", "speakers"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const auto r = home.tarn(args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_code, c.code);
  }
}

TEST(SpeakersCommand, UnreachableServer) {
  // No fake server is started. The port file exists, so the lookup succeeds and it is the
  // connection that fails.
  TarnHome home;
  home.dir.write("home/journal/health/zudevo.port", "1\n");  // nothing listens on port 1
  const auto r = home.tarn({"call", "speakers", "backfill-last-seen", "--commit"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n");
  EXPECT_EQ(r.exit_code, 1);
}

// A `tarn call` has no clock of its own; backfill times its request with the front end's.
TEST(SpeakersCommand, BackfillElapsedIsMeasured) {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  // The reply is held back for 1.5 seconds, which gives the printed time a known lower bound.
  server.on("POST", "/app/speakers/api/backfill", Reply::json(200, {{"processed", 3}}).after(1500ms));
  const auto r = home.tarn({"call", "speakers", "backfill", "--commit"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string label = "Elapsed:                   ";
  const auto at = r.out.find(label);
  ASSERT_NE(at, std::string::npos) << r.out;
  // Takes the text between the label and the next `s` that ends a line, so a line ending in `1.5s`
  // yields `1.5`. The search starts at the label so that an earlier line ending in `s` is not
  // picked up.
  const std::string seconds = r.out.substr(at + label.size(), r.out.find("s\n", at) - at - label.size());
  // Only a lower bound is checked, because process start and a busy machine can add any amount.
  // stod throws if the text does not start with a number, which fails the test too.
  EXPECT_GE(std::stod(seconds), 1.5) << seconds;
}

}  // namespace
