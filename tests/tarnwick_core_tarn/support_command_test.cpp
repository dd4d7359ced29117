// `tarn call support …` end to end against the fake journal server, standard input piped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_exchange.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tarnwick_core_tarn_client/handlers/support/conventions.h"

namespace tarnwick_tarn_test {
namespace {

namespace support = tarnwick_core_tarn_client::handlers::support;

// Shared by the `create` and `feedback` dry runs. `reply` and `attach` word theirs differently and
// spell it out in their own cases.
const std::string kDryRun = "DRY RUN — nothing was sent. Re-run with --submit to actually file this.\n";
// Takes the address from the client's own constant, so changing it there does not break these
// tests. The text is expected on stderr wherever the journal server cannot be reached, even after
// part of the work is done.
const std::string kUnreachable =
    "I couldn't reach support because tarnwick isn't reachable right now.\nTo file a support ticket, visit " +
    std::string(support::kSupportWebsite) + "\n";
// The gate most subcommands ask first; `diagnose` does not. `enabled` must be a JSON true: a
// `create` case answers with the string `"true"` and is told support is disabled. The portal URL
// comes back in the `Would POST to:` line of the dry runs.
const ScriptedRoute kConfig{"GET", "/app/support/api/config",
                            {json_reply(R"({"enabled": true, "portal_url": "https://portal.test"})")}};
// A snapshot holding é (one \u escape, 6 bytes) and an emoji (a surrogate pair, 12 bytes).
const ScriptedRoute kSnapshot{"GET", "/app/support/api/diagnostics",
                              {json_reply(R"({"version": "1.0.22", "note": "é🙂"})")}};
// {"version": "1.0.22", "note": "\u00e9\ud83d\ude42"}: 51 bytes.
const std::string kSnapshotPretty = "{\n  \"version\": \"1.0.22\",\n  \"note\": \"\\u00e9\\ud83d\\ude42\"\n}\n";
// The same snapshot as it travels inside a request: compact and in raw UTF-8, unlike the spaced,
// escaped form shown to the user.
const std::string kSnapshotBody = R"({"version":"1.0.22","note":"é🙂"})";
// What the user reviews before a ticket is filed. The 51 bytes measure the one-line escaped form,
// not the longer indented text printed below it. This constant must stay after kSnapshotPretty,
// because objects in one source file are initialised in the order they are defined and an earlier
// one would read an unbuilt string.
const std::string kTicketDraft = "\n--- Ticket Draft ---\nSubject:     Crash\nProduct:     tarnwick\n"
                                 "Severity:    medium\nDescription: It broke\n\nDiagnostic data (51 bytes):\n" +
                                 kSnapshotPretty + "--- End Draft ---\n\n";
// Compared as text, so key order and the explicit null category matter. The diagnostics snapshot
// is embedded as an object under `user_context`, not as a quoted string. The same text is the
// payload of the dry run's draft and the body of the filed ticket.
const std::string kTicketBody = R"({"subject":"Crash","description":"It broke","product":"tarnwick","severity":"medium","category":null,"user_context":)" +
                                kSnapshotBody + R"(,"auto_context":false,"anonymous":false})";
// The second article has a null title and no slug, and `create` lists it as `[?]` with nothing
// after it. The `search` case further down, where the title is absent altogether, prints
// `Untitled`.
const ScriptedRoute kFound{"GET", "/app/support/api/articles",
                           {json_reply(R"([{"slug": "sync", "title": "Sync help"}, {"title": null}])")}};
const std::string kFoundLines = "Searching knowledge base...\n\nFound 2 related article(s):\n  [sync] Sync help\n  [?] \n\n"
                                "These may answer your question. Use `tarn call support article <slug>` to read.\n";
// The id ends up in `Ticket created: #42`. One case answers `{}` instead and expects `#?`, so a
// missing id does not turn a filed ticket into a failure.
const ScriptedRoute kFiled{"POST", "/app/support/api/tickets", {json_reply(R"({"id": 42})")}};

TEST(SupportCommand, Create) {
  const std::vector<std::string> base = {"support", "create", "-s", "Crash", "--description", "It broke"};
  // Works on a copy of `base`, so options added for one case do not leak into the next.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::string config = "GET /app/support/api/config";
  // The knowledge base is searched with the ticket's subject, and only when submitting without
  // `--skip-kb`.
  const std::string search = "GET /app/support/api/articles?q=Crash";
  const std::string diagnostics = "GET /app/support/api/diagnostics";
  // An expected request is method, target and, if there is one, the body, joined by single spaces.
  const std::string filed = "POST /app/support/api/tickets " + kTicketBody;
  // With `--submit` the order is config, search, diagnostics, ticket. Found articles bring an
  // extra question before the draft, and declining there stops the run before diagnostics are
  // fetched. Answers ignore case, surrounding blanks and a carriage return, so `  YES` passes.
  // `maybe` is refused and asked again, and an empty line means no. Both ways of declining count
  // as success, but end of input prints `Aborted!` and exits 1. `--yes` takes no value, and
  // argument errors come before the config request.
  const CallCase cases[] = {
      // The dry run: report, draft posted for review; the draft route is unscripted (404), so
      // the draft is not captured, and the run still succeeds.
      {.args = base,
       .routes = {kConfig, kSnapshot},
       .requests = {config, diagnostics,
                    "POST /app/support/api/draft {\"verb\":\"create\",\"payload\":" + kTicketBody +
                        ",\"diagnostics_snapshot\":" + kSnapshotBody + "}"},
       .out = kDryRun + "Build identity — version: 1.0.22  revision: none\n\n--- Would send ---\n"
                        "Subject:     Crash\nProduct:     tarnwick\nSeverity:    medium\nBody:        It broke\n\n"
                        "user_context (51 bytes):\n" + kSnapshotPretty + "\nWould POST to: https://portal.test\n--- End dry run ---\n",
       .err = std::string(support::kDraftNotCapturedText) + "\n"},
      {.args = with({"--submit", "--yes"}),
       .routes = {kConfig, kSnapshot, kFiled, {"GET", "/app/support/api/articles", {json_reply("[]")}}},
       .requests = {config, search, diagnostics, filed},
       .out = "Searching knowledge base...\n" + kTicketDraft + "Ticket created: #42\n"},
      {.args = with({"--submit", "-y", "--skip-kb"}),
       .routes = {kConfig, kSnapshot, {"POST", "/app/support/api/tickets", {json_reply("{}")}}},
       .requests = {config, diagnostics, filed},
       .out = kTicketDraft.substr(0) + "Ticket created: #?\n"},
      {.args = with({"--submit"}),
       .stdin_text = "y\ny\n",
       .routes = {kConfig, kSnapshot, kFiled, kFound},
       .requests = {config, search, diagnostics, filed},
       .out = kFoundLines + "Still want to file a ticket? [y/N]: y\n" + kTicketDraft +
              "Submit this ticket? [y/N]: y\nTicket created: #42\n"},
      {.args = with({"--submit"}),
       .stdin_text = "maybe\nn\n",
       .routes = {kConfig, kFound},
       .requests = {config, search},
       .out = kFoundLines + "Still want to file a ticket? [y/N]: maybe\nError: invalid input\n"
                            "Still want to file a ticket? [y/N]: n\nCancelled.\n"},
      {.args = with({"--submit"}),
       .routes = {kConfig, kFound},
       .requests = {config, search},
       .out = kFoundLines + "Still want to file a ticket? [y/N]:Aborted!\n \n",
       .code = 1},
      {.args = with({"--submit", "--skip-kb"}),
       .stdin_text = "  YES\r\n",
       .routes = {kConfig, kSnapshot, kFiled},
       .requests = {config, diagnostics, filed},
       .out = kTicketDraft + "Submit this ticket? [y/N]:   YES\nTicket created: #42\n"},
      {.args = with({"--submit", "--skip-kb"}),
       .stdin_text = "\n",
       .routes = {kConfig, kSnapshot},
       .requests = {config, diagnostics},
       .out = kTicketDraft + "Submit this ticket? [y/N]: \nCancelled — nothing was sent.\n"},
      {.args = with({"--yes=1"}), .err = "Error: unknown option --yes=1.\n", .code = 1},
      {.args = {"support", "create", "-d", "x"}, .err = "Error: option --subject is required.\n", .code = 1},
      {.args = base,
       .routes = {{"GET", "/app/support/api/config", {json_reply(R"({"enabled": "true"})")}}},
       .requests = {config},
       .err = "Support agent is disabled in settings.\n",
       .code = 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

TEST(SupportCommand, GateUnreachable) {
  // No port file: the journal server cannot be reached.
  TarnHome home;
  // The arguments are valid, with `-s=X` as another way to write the subject, so the run gets as
  // far as the config request and fails there. Stdout stays empty: the dry-run notice must not
  // appear before the gate has answered.
  const auto r = home.tarn({"call", "support", "create", "-s=X", "-d", "y"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kUnreachable);
  EXPECT_EQ(r.exit_code, 1);
}

TEST(SupportCommand, ThreadsAndReplies) {
  // In the list, ids are right-aligned to four places and longer ones are printed whole. Status is
  // padded to twelve characters, not bytes, so the three-character Chinese one gets nine spaces.
  // Attachment sizes that are negative, fractional or strings show as 0 bytes. `reply` asks before
  // sending unless `--yes` is given, and a final `y` without a newline is enough. Of `--submit
  // --no-submit` the last one wins, giving a draft whose `ticket_id` is the number 12. `Reply sent
  // to ticket #...` is the id `..` plus a full stop.
  const CallCase cases[] = {
      {.args = {"support", "list", "--status", "open"},
       .routes = {kConfig,
                  {"GET", "/app/support/api/tickets",
                   {json_reply(R"([{"id": 7, "status": "open", "subject": "Crash"}, {"id": 12345, "status": null},
                                   {"id": 8, "status": "待处理", "subject": 3}])")}}},
       .requests = {"GET /app/support/api/config", "GET /app/support/api/tickets?status=open"},
       .out = "  #   7  [open        ] Crash\n  #12345  [?           ] untitled\n  #   8  [待处理         ] 3\n\n3 ticket(s).\n"},
      {.args = {"support", "show", "a/b?c"},
       .routes = {kConfig,
                  {"GET", "/app/support/api/tickets/a%2Fb%3Fc",
                   {json_reply(R"({"id": "a/b?c", "subject": "S", "status": "open", "messages": [
                       {"handle": "ada", "content": "hi", "attachments": [
                         {"filename": "log.txt", "size_bytes": 2048}, {"size_bytes": -5},
                         {"filename": "f", "size_bytes": 1.5}, {"filename": "g", "size_bytes": "10"}]}]})")}}},
       .requests = {"GET /app/support/api/config", "GET /app/support/api/tickets/a%2Fb%3Fc"},
       .out = "# Ticket #a/b?c: S\nStatus: open  |  Severity: ?\nCreated: ?\n\n\n\n--- 1 message(s) ---\n\n[ada] \nhi\n"
              "  📎 log.txt (2 KB)\n  📎 ? (0 bytes)\n  📎 f (0 bytes)\n  📎 g (0 bytes)\n"},
      {.args = {"support", "reply", "..", "--yes", "-b", "thanks"},
       .routes = {kConfig, {"POST", "/app/support/api/tickets/%2E%2E/reply", {json_reply("{}")}}},
       .requests = {"GET /app/support/api/config", R"(POST /app/support/api/tickets/%2E%2E/reply {"content":"thanks"})"},
       .out = "Reply sent to ticket #...\n"},
      {.args = {"support", "reply", "12", "--body", "thanks"},
       .stdin_text = "y",
       .routes = {kConfig, {"POST", "/app/support/api/tickets/12/reply", {json_reply("{}")}}},
       .requests = {"GET /app/support/api/config", R"(POST /app/support/api/tickets/12/reply {"content":"thanks"})"},
       .out = "Reply to ticket #12:\nthanks\n\nSend this reply? [y/N]: y\nReply sent to ticket #12.\n"},
      {.args = {"support", "reply", "12", "--body", "thanks", "--submit", "--no-submit"},
       .routes = {kConfig, {"POST", "/app/support/api/draft", {json_reply("{}")}}},
       .requests = {"GET /app/support/api/config",
                    R"(POST /app/support/api/draft {"verb":"reply","payload":{"ticket_id":12,"content":"thanks"},"diagnostics_snapshot":null})"},
       .out = "DRY RUN — nothing was sent. Re-run with --submit to actually send this.\nReply to ticket #12:\nthanks\n"},
  };
  for (const CallCase& c : cases) expect_call(c);
}

TEST(SupportCommand, DiagnosticsFeedbackRegistration) {
  // Built to hit the report's special cases: services out of alphabetical order, one with a null
  // state, an approximate time, and an error with neither time nor service whose 150-character
  // message must be cut to 100.
  const std::string diagnostics = R"({"version": "1.0.22",
      "platform": {"system": "macos", "release": "14.5", "machine": "arm64", "python": "3.12.4"},
      "services": {"zudevo": "running", "indexer": "stopped", "audio": null},
      "recent_errors": [{"time": "09:14", "time_approximate": true, "service": "indexer", "message": "Disk full"},
                        {"message": ")" + std::string(150, 'm') + R"("}]})";
  // Services are printed sorted by name, and only `running` earns the tick. An approximate time
  // gets a `~`, and a missing service becomes `[?]`. An empty services object drops that section,
  // while missing errors still print a line. Submitted feedback carries no diagnostics, but its
  // dry run fetches them for the draft. The low severity and the category appear only in the
  // printed text, not in the payload. `register` ignores unknown options and extra words and posts
  // without a body.
  const CallCase cases[] = {
      {.args = {"support", "diagnose"},
       .routes = {{"GET", "/app/support/api/diagnostics", {json_reply(diagnostics)}}},
       .requests = {"GET /app/support/api/diagnostics"},
       .out = "# Local Diagnostics\n\nVersion:  1.0.22\nPlatform: macos 14.5 (arm64)\nPython:   3.12.4\n\nServices:\n"
              "  ✗ audio: \n  ✗ indexer: stopped\n  ✓ zudevo: running\n\nRecent errors (2):\n"
              "  ~09:14 [indexer] Disk full\n  [?] " + std::string(100, 'm') + "\n"},
      {.args = {"support", "diagnose"},
       .routes = {{"GET", "/app/support/api/diagnostics", {json_reply(R"({"services": {}})")}}},
       .requests = {"GET /app/support/api/diagnostics"},
       .out = "# Local Diagnostics\n\nVersion:  unknown\nPlatform: ?  ()\nPython:   ?\n\nNo recent errors.\n"},
      {.args = {"support", "feedback", "--body", "Love it", "--anonymous", "--submit"},
       .stdin_text = "y\n",
       .routes = {kConfig, {"POST", "/app/support/api/feedback", {json_reply(R"({"id": 9})")}}},
       .requests = {"GET /app/support/api/config",
                    R"(POST /app/support/api/feedback {"body":"Love it","product":"tarnwick","anonymous":true})"},
       .out = "Feedback:\nLove it\n\nSubmit this feedback (anonymous)? [y/N]: y\nFeedback submitted: #9\n"},
      {.args = {"support", "feedback", "-b", "x"},
       .routes = {kConfig, kSnapshot, {"POST", "/app/support/api/draft", {json_reply("{}")}}},
       .requests = {"GET /app/support/api/config", "GET /app/support/api/diagnostics",
                    R"(POST /app/support/api/draft {"verb":"feedback","payload":{"body":"x","product":"tarnwick","anonymous":false},"diagnostics_snapshot":)" +
                        kSnapshotBody + "}"},
       .out = kDryRun + "Build identity — version: 1.0.22  revision: none\n\n--- Would send ---\n"
                        "Subject:     feedback\nProduct:     tarnwick\nSeverity:    low\nCategory:    feedback\n"
                        "Body:        x\n\nuser_context (51 bytes):\n" + kSnapshotPretty +
                        "\nWould POST to: https://portal.test\n--- End dry run ---\n"},
      {.args = {"support", "register", "--whatever", "extra"},
       .routes = {kConfig, {"POST", "/app/support/api/register", {json_reply(R"({"handle": "ada"})")}}},
       .requests = {"GET /app/support/api/config", "POST /app/support/api/register"},
       .out = "Registered as: ada\n"},
  };
  for (const CallCase& c : cases) expect_call(c);
}

TEST(SupportCommand, DiagnoseUnreachableShowsTheBuildIdentity) {
  // Outside any git checkout, so the build's revision is null.
  TarnHome home;
  // Both output forms are run against a home without a port file, so the report can only come from
  // what the binary knows about itself.
  for (const bool json : {false, true}) {
    std::vector<std::string> args = {"__tarnwick_identity=tarn", "call", "support", "diagnose"};
    if (json) args.push_back("--json");
    // Started through run_tarnwick so that the working directory can be set to the temporary home.
    // Running from the source tree could supply a revision and break the null expected below.
    const auto r = tarnwick_test::run_tarnwick({.args = args, .env = home.env(), .cwd = home.home});
    // A null revision reads `none` in the text form. The empty release leaves two spaces in `macos
    // (aarch64)`. Version, system and machine are literal here, so the test passes only for a
    // build that reports exactly these values.
    EXPECT_EQ(r.out, json ? "{\n  \"version\": \"1.0.22\",\n  \"revision\": null,\n  \"platform\": {\n"
                            "    \"system\": \"macos\",\n    \"release\": \"\",\n    \"machine\": \"aarch64\",\n"
                            "    \"python\": \"?\"\n  }\n}\n"
                          : "# Local Diagnostics\n\nVersion:  1.0.22\nRevision: none\nPlatform: macos  (aarch64)\nPython:   ?\n");
    // The report on stdout does not make the run a success: the notice still goes to stderr and
    // the exit code is 1.
    EXPECT_EQ(r.err, kUnreachable);
    EXPECT_EQ(r.exit_code, 1);
  }
}

// What one attach run sent: "{method} {target}", then per multipart part "{name}={filename or value}:{bytes}".
std::vector<std::string> sent_parts(const tarnwick_test::FakeJournalServer& server) {
  std::vector<std::string> sent;
  for (const auto& request : server.requests()) {
    std::string line = request.method + " " + request.target;
    // A plain form field has no filename, so it leaves a gap before the colon, as in
    // `verb=:attach`, while an upload reads `file=a.txt:alpha`. A request without parts is just
    // its method and target, so a JSON body would not show up here.
    for (const auto& part : request.parts) line += " " + part.name + "=" + part.filename.value_or("") + ":" + part.data;
    sent.push_back(line);
  }
  return sent;
}

TEST(SupportCommand, Attach) {
  // Attach has its own case type because the paths in the words and in stderr are known only once
  // the temporary folder exists, and because uploads are compared part by part.
  struct Case {
    std::vector<std::string> words;  // after "call support attach"; "{dir}" stands for the files' folder
    std::string stdin_text;
    std::vector<ScriptedRoute> routes;
    // One entry per request, in the form sent_parts produces.
    std::vector<std::string> sent;
    std::string out;
    std::string err;
    int code = 0;
  };
  const std::string config = "GET /app/support/api/config";
  const std::string attachments = "/app/support/api/tickets/7/attachments";
  // The directory is refused with code 2 before any request, but a missing file is reported only
  // after the config request, with code 1. A draft takes a single file. When the server refuses,
  // `detail` is preferred to `error`. In the three-file case the replies are used up in order: the
  // 413 on the second upload skips that file, the third still goes out, and the exit code stays 0.
  // End of input at the question aborts before anything is uploaded.
  const Case cases[] = {
      {{"7", "{dir}/sub"}, "", {kConfig}, {}, "", "Error: file is not readable: {dir}/sub\n", 2},
      {{"7", "{dir}/a.txt", "{dir}/missing"}, "", {kConfig}, {config}, "", "Error: file not found: {dir}/missing\n", 1},
      {{"7", "{dir}/a.txt", "{dir}/b.log", "--no-submit"}, "", {kConfig}, {config}, "",
       "Attach one file at a time when preparing a draft for review.\n", 1},
      {{"7", "{dir}/a.txt", "--no-submit"}, "", {kConfig, {"POST", "/app/support/api/draft", {json_reply("{}")}}},
       {config, "POST /app/support/api/draft verb=:attach ticket_id=:7 file=a.txt:alpha"},
       "DRY RUN — nothing was sent. Re-run without --no-submit to upload this.\n"
       "Attachment draft for ticket #7: a.txt (5 bytes)\n", "", 0},
      {{"7", "{dir}/a.txt", "--no-submit"}, "",
       {kConfig, {"POST", "/app/support/api/draft", {json_reply(R"({"error": "no", "detail": "too big"})", 413)}}},
       {config, "POST /app/support/api/draft verb=:attach ticket_id=:7 file=a.txt:alpha"}, "", "too big\n", 1},
      {{"7", "{dir}/a.txt", "{dir}/b.log", "{dir}/c"}, "y\n",
       {kConfig, {"POST", attachments, {json_reply(R"({"id": 1})"), json_reply(R"({"error": "too large"})", 413),
                                        json_reply(R"({"id": 3})")}}},
       {config, "POST " + attachments + " file=a.txt:alpha", "POST " + attachments + " file=b.log:" + std::string(2560, 'b'),
        "POST " + attachments + " file=c:"},
       "\n--- Attachment Review (ticket #7) ---\n  a.txt  (5 bytes)\n  b.log  (2 KB)\n  c  (0 bytes)\n--- End Review ---\n\n"
       "Upload these files? [y/N]: y\nAttached: a.txt (id: 1)\nAttached: c (id: 3)\n",
       "Skipped b.log: too large\n", 0},
      {{"7", "{dir}/a.txt", "{dir}/c"}, "",
       {kConfig}, {config},
       "\n--- Attachment Review (ticket #7) ---\n  a.txt  (5 bytes)\n  c  (0 bytes)\n--- End Review ---\n\n"
       "Upload these files? [y/N]:Aborted!\n \n", "", 1},
  };
  for (const Case& c : cases) {
    TarnHome home;
    tarnwick_test::TempDir files;
    const std::string dir = files.mkdir("f");
    files.write("f/a.txt", "alpha");
    // 2560 bytes is 2.5 KB, which the review prints as `2 KB`.
    files.write("f/b.log", std::string(2560, 'b'));
    // An empty file is still uploaded, as a part with no data.
    files.write("f/c", "");
    files.mkdir("f/sub");
    // Replaces each `{dir}`, five characters long, by the real folder. The search restarts from
    // the beginning after each replacement, so the folder's own path must not contain the marker
    // or the loop would not end.
    auto fill = [&](std::string text) {
      for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
      return text;
    };
    // Uses the second word, the first file, since the first word is the ticket id. Every case
    // therefore needs at least two words.
    SCOPED_TRACE(fill(c.words[1]));
    tarnwick_test::FakeJournalServer server;
    server.write_port_file(home.journal);
    // A route can hold several replies, which lets one case give each upload a different answer.
    for (const ScriptedRoute& route : c.routes) server.on(route.method, route.path, route.replies);
    std::vector<std::string> args = {"call", "support", "attach"};
    for (const std::string& word : c.words) args.push_back(fill(word));
    const auto r = home.tarn(args, {}, c.stdin_text);
    // Stdout is compared without filling in the folder, because the review and result lines show
    // bare file names. Only the error texts repeat the path as it was typed.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, fill(c.err));
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(sent_parts(server), c.sent);
  }
}

TEST(SupportCommand, AttachStopsAtTransportFailure) {
  // The server stops answering after the first upload: the second meets a closed connection.
  TarnHome home;
  tarnwick_test::TempDir files;
  const std::string dir = files.mkdir("f");
  files.write("f/a.txt", "alpha");
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  server.on("GET", "/app/support/api/config", kConfig.replies);
  // The first upload is answered normally and the second has its connection closed, so the failure
  // comes when part of the work is already done.
  server.on("POST", "/app/support/api/tickets/7/attachments", {json_reply(R"({"id": 1})"), tarnwick_test::Reply::close()});
  // The same file is given three times and is not merged into one: the review lists it three
  // times. `-y` removes the question from the output.
  const auto r = home.tarn({"call", "support", "attach", "7", dir + "/a.txt", dir + "/a.txt", dir + "/a.txt", "-y"});
  EXPECT_EQ(r.out,
            "\n--- Attachment Review (ticket #7) ---\n  a.txt  (5 bytes)\n  a.txt  (5 bytes)\n  a.txt  (5 bytes)\n"
            "--- End Review ---\n\nAttached: a.txt (id: 1)\n");
  // A lost connection ends the run with the general notice and code 1, unlike a refusal by the
  // server, which only skips the file. The success line of the first upload stays on stdout.
  EXPECT_EQ(r.err, kUnreachable);
  EXPECT_EQ(r.exit_code, 1);
}

TEST(SupportCommand, ArticlesAndAnnouncements) {
  // Longer than the 120 characters an announcement shows, so the cut is visible in the output.
  const std::string content200(200, 'c');
  // A space in the query is sent as `+`, but in a path as `%20`. In `a b/..` the dots stay as they
  // are because the segment is not `..` alone. Null article content prints `(no content)`.
  // Announcement types other than the two known ones, even the number 3, get the loudspeaker, and
  // content that is empty or not a string adds no line. The two argument errors script no route,
  // since they are reported before the gate.
  const CallCase cases[] = {
      {.args = {"support", "search", "crash", "--json"}, .err = "Error: unknown option --json.\n", .code = 1},
      {.args = {"support", "search"}, .err = "Error: missing argument 'QUERY'.\n", .code = 1},
      {.args = {"support", "search", "sync now"},
       .routes = {kConfig, {"GET", "/app/support/api/articles", {json_reply(R"([{}])")}}},
       .requests = {"GET /app/support/api/config", "GET /app/support/api/articles?q=sync+now"},
       .out = "  [?] Untitled\n\n1 article(s) found. Use `tarn call support article <slug>` to read.\n"},
      {.args = {"support", "article", "a b/.."},
       .routes = {kConfig, {"GET", "/app/support/api/articles/a%20b%2F..", {json_reply(R"({"title": "T", "content": null})")}}},
       .requests = {"GET /app/support/api/config", "GET /app/support/api/articles/a%20b%2F.."},
       .out = "# T\n\n(no content)\n"},
      {.args = {"support", "announcements"},
       .routes = {kConfig,
                  {"GET", "/app/support/api/announcements",
                   {json_reply(R"([{"type": "known-issue", "title": "Sync delayed", "content": ""},
                                   {"type": "maintenance", "content": ")" + content200 + R"("},
                                   {"type": 3, "title": "News", "content": 12}])")}}},
       .requests = {"GET /app/support/api/config", "GET /app/support/api/announcements"},
       .out = "  \u26a0\ufe0f Sync delayed\n  🔧 Untitled\n     " + std::string(120, 'c') + "\n  📢 News\n\n3 announcement(s).\n"},
      {.args = {"support", "announcements"},
       .routes = {kConfig, {"GET", "/app/support/api/announcements", {json_reply("[]")}}},
       .requests = {"GET /app/support/api/config", "GET /app/support/api/announcements"},
       .out = "No active announcements.\n"},
  };
  for (const CallCase& c : cases) expect_call(c);
}

}  // namespace
}  // namespace tarnwick_tarn_test
