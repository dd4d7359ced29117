// `tarn import` end to end: the real binary, a temporary home and journal, and the fake journal
// server; stdout, stderr, exit code and every request compared byte for byte.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "journal_call.h"
#include "support/closed_port.h"
#include "support/fake_journal_server.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/transport.h"

namespace tarnwick_tarn_test {
namespace {

using tarnwick_test::RecordedRequest;
using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;
namespace client = tarnwick_core_tarn_client;

const std::string kUsage(client::handlers::import::classic_texts::import_top_level.help);
const std::string kSave = "/app/import/api/save";
const std::string kSavePath = "/app/import/api/save-path";
const std::string kStart = "/app/import/api/start";

std::string usage_error(const std::string& message) {
  return fmt::format("{}tarn import: error: {}\n", kUsage, message);
}

std::string host_only(const std::string& option) {
  return fmt::format(
      "tarn import: `{}` requires the journal host. Run this on the journal host with `journal importer`.\n", option);
}

const std::string kGuided =
    "tarn import: `--auto <guidance>` requires the journal host. Use `--timestamp` here or run `journal importer`.\n";
const std::string kMoved = "tarn import: journal-source management moved to `tarn call import <verb>`.\n";
const std::string kQueued = "staged /j/clip.mov\ntimestamp 20240501T120000\nqueued processing task t-1\n";

struct ImportRun {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;

  ImportRun() { server.write_port_file(home.journal); }

  Outcome import(std::vector<std::string> words, const Env& extra = {}) const {
    words.insert(words.begin(), "import");
    const auto r = home.tarn(std::move(words), extra);
    return Outcome{r.out, r.err, r.exit_code};
  }

  // A stage reply for both staging routes and a start reply.
  void answer(const Json& stage, const Json& start = Json{{"task_id", "t-1"}}) {
    server.on("POST", kSave, Reply::json(200, stage));
    server.on("POST", kSavePath, Reply::json(200, stage));
    server.on("POST", kStart, Reply::json(200, start));
  }

  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const RecordedRequest& request : server.requests()) out.push_back(request.method + " " + request.target);
    return out;
  }
};

const Json kStaged = {{"path", "/j/clip.mov"}, {"timestamp", "20240501T120000"}};

// The path-staging body with its random client item id checked and replaced by "ID".
std::string stable_body(const RecordedRequest& request) {
  Json body = Json::parse(request.body);
  EXPECT_TRUE(std::regex_match(body.value("client_item_id", ""), std::regex("[0-9a-f]{32}"))) << request.body;
  body["client_item_id"] = "ID";
  return body.dump();
}

TEST(ImportCommand, ScanAndChecksBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> words;
    Outcome outcome;
  };
  const Case cases[] = {
      {{}, failed(usage_error("the following arguments are required: media"), 2)},
      {{"-h", "clip.mov"}, ok(kUsage)},
      {{"clip.mov", "--help"}, ok(kUsage)},
      {{"help", "x.mov"}, failed(usage_error("unexpected argument(s): x.mov"), 2)},
      {{"--bogus", "-h"}, failed(usage_error("unrecognized arguments: --bogus"), 2)},
      {{"-h", "--bogus"}, failed(usage_error("unrecognized arguments: --bogus"), 2)},
      {{"-"}, failed(usage_error("unrecognized arguments: -"), 2)},
      {{"-hv", "clip.mov"}, failed(usage_error("unrecognized arguments: -hv"), 2)},
      {{"clip.mov", "--json=1"}, failed(usage_error("unrecognized arguments: --json=1"), 2)},
      {{"clip.mov", "--time", "t"}, failed(usage_error("unrecognized arguments: --time"), 2)},
      {{"a.mov", "b.mov", "c.mov"}, failed(usage_error("unexpected argument(s): b.mov c.mov"), 2)},
      {{"journal-source", "list"}, failed(kMoved, 2)},
      {{"clip.mov", "--dry-run", "--save"}, failed(host_only("--dry-run"), 2)},
      {{"clip.mov", "--save", "--backends"}, failed(host_only("--backends"), 2)},
      {{"--list-importers", "--sync", "b"}, failed(host_only("--list-importers"), 2)},
      {{"clip.mov", "--sync="}, failed(host_only("--sync"), 2)},
      {{"clip.mov", "--save", "--path", "p"}, failed(host_only("--save"), 2)},
      {{"clip.mov", "--path", "p"}, failed(host_only("--path"), 2)},
      {{"--auto", "hint", "clip.mov"}, failed(kGuided, 2)},
      {{"clip.mov", "--auto="}, failed(kGuided, 2)},
      {{"clip.mov", "--auto", ""}, failed(kGuided, 2)},
      {{"--auto", "hint", "a.mov", "b.mov"}, failed(kGuided, 2)},
      {{"clip.mov", "--timestamp"}, failed(usage_error("argument --timestamp: expected one argument"), 2)},
      {{"--facet"}, failed(usage_error("argument --facet: expected one argument"), 2)},
      {{"--dry-run", "--bogus"}, failed(usage_error("unrecognized arguments: --bogus"), 2)},
  };
  ImportRun run;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("[{}]", fmt::join(c.words, "|")));
    EXPECT_EQ(run.import(c.words), c.outcome);
  }
  EXPECT_TRUE(run.server.requests().empty());
}

TEST(ImportCommand, HelpFromTheCommandTable) {
  ImportRun run;
  EXPECT_EQ(run.import({"--help"}),
            ok("Usage: tarn import [args...]\n"
               "\n"
               "Import media through the journal\n"
               "\n"
               "Authority: tarnwick/think/native/import/authority.toml\n"
               "Operation: import.top_level\n"
               "\n"
               "Arguments:\n"
               "  media <media:text>\n"
               "  journal-source <journal_source:text>\n"
               "\n"
               "Options:\n"
               "  --timestamp <timestamp:text>\n"
               "  --facet <facet:text>\n"
               "  --setting <setting:text>\n"
               "  --source <source:text>\n"
               "  --force [default: false, flag value: true]\n"
               "  --auto <auto:text>\n"
               "  --deterministic-only [default: false, flag value: true]\n"
               "  --dry-run [default: false, flag value: true]\n"
               "  --json [default: false, flag value: true]\n"
               "  -v, --verbose [default: false, flag value: true]\n"
               "  --backends [default: false, flag value: true]\n"
               "  --sync <sync:text>\n"
               "  --save [default: false, flag value: true]\n"
               "  --path <path:text>\n"
               "  --list-importers [default: false, flag value: true]\n"));
}

// Words that import normally: a path that does not exist here is staged by path.
TEST(ImportCommand, StagesByPathAndStarts) {
  struct Case {
    std::vector<std::string> words;
    Env env;
    std::string stage_body;  // with the client item id as "ID"
    std::string start_body;
  };
  const std::string plain = R"({"client_item_id":"ID","path":"clip.mov"})";
  const std::string start = R"({"path":"/j/clip.mov","timestamp":"20240501T120000","force":false})";
  const Case cases[] = {
      {{"clip.mov", "--path="}, {}, plain, start},
      {{"clip.mov", "--auto"}, {}, plain, start},
      {{"--auto", "-v", "clip.mov", "--verbose"}, {}, plain, start},
      {{"--", "-weird.mov"}, {}, R"({"client_item_id":"ID","path":"-weird.mov"})", start},
      {{"clip.mov", "--facet", "  work\u3000", "--setting=\t", "--source", " s ", "--deterministic-only", "--force",
        "--timestamp", "T1"},
       {},
       R"({"client_item_id":"ID","facet":"work","source_hint":"s","deterministic_only":"true","path":"clip.mov"})",
       R"({"path":"/j/clip.mov","timestamp":"T1","force":true})"},
      {{"clip.mov", "--facet", "   ", "--facet", "a b"}, {}, R"({"client_item_id":"ID","facet":"a b","path":"clip.mov"})",
       start},
      {{"~/a.mov"}, {{"HOME", "/Users/x"}}, R"({"client_item_id":"ID","path":"/Users/x/a.mov"})", start},
      {{"~"}, {{"HOME", "/Users/x"}}, R"({"client_item_id":"ID","path":"/Users/x"})", start},
      {{"~/"}, {{"HOME", "/Users/x"}}, R"({"client_item_id":"ID","path":"/Users/x/"})", start},
      {{"~//abs.mov"}, {{"HOME", "/Users/x"}}, R"({"client_item_id":"ID","path":"/abs.mov"})", start},
      {{"~x/a.mov"}, {{"HOME", "/Users/x"}}, R"({"client_item_id":"ID","path":"~x/a.mov"})", start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("[{}]", fmt::join(c.words, "|")));
    ImportRun run;
    run.answer(kStaged);
    EXPECT_EQ(run.import(c.words, c.env), ok(kQueued));
    const auto requests = run.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, kSavePath);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(stable_body(requests[0]), c.stage_body);
    EXPECT_EQ(requests[1].target, kStart);
    EXPECT_EQ(requests[1].body, c.start_body);
  }
}

TEST(ImportCommand, TildeWithoutHomeStagesTheWordAsTyped) {
  ImportRun run;
  run.answer(kStaged);
  const auto r = run_tarn({"import", "~/a.mov"}, {{"TARNWICK_JOURNAL", run.home.journal}});
  EXPECT_EQ((Outcome{r.out, r.err, r.exit_code}), ok(kQueued));
  ASSERT_EQ(run.server.requests().size(), 2u);
  EXPECT_EQ(stable_body(run.server.requests()[0]), R"({"client_item_id":"ID","path":"~/a.mov"})");
}

TEST(ImportCommand, MissingPathAndDirectoryAreStagedByPath) {
  ImportRun run;
  run.answer(kStaged);
  const std::string directory = run.home.dir.mkdir("media");
  const std::string missing = run.home.dir / "nowhere.mov";
  for (const std::string& path : {directory, missing}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(run.import({path}), ok(kQueued));
  }
  const auto requests = run.server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, kSavePath);
  EXPECT_EQ(stable_body(requests[0]), Json({{"client_item_id", "ID"}, {"path", directory}}).dump());
  EXPECT_EQ(requests[2].target, kSavePath);
  EXPECT_EQ(stable_body(requests[2]), Json({{"client_item_id", "ID"}, {"path", missing}}).dump());
}

// The recorded upload against the transport's own encoding of the same parts.
std::string expected_upload(const RecordedRequest& request, const std::vector<std::pair<std::string, std::string>>& more,
                            const std::string& file_name, const std::string& content) {
  const std::string content_type = request.header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  EXPECT_TRUE(content_type.starts_with(prefix)) << content_type;
  const std::string boundary = content_type.substr(prefix.size());
  EXPECT_TRUE(boundary.starts_with("tarnwick-native-")) << boundary;
  EXPECT_FALSE(request.parts.empty());
  std::vector<std::pair<std::string, std::string>> fields{{"client_item_id", request.parts.at(0).data}};
  EXPECT_TRUE(std::regex_match(fields[0].second, std::regex("[0-9a-f]{32}")));
  fields.insert(fields.end(), more.begin(), more.end());
  const std::vector<client::UploadFile> files{{"file", file_name, content, "application/octet-stream"}};
  return client::build_multipart_body(fields, files, boundary);
}

TEST(ImportCommand, UploadsALocalFile) {
  ImportRun run;
  run.answer(kStaged);
  const std::string content = std::string("clip\0\r\n--x\r\n", 13) + "\xff";
  run.home.dir.write("home/my \"clip\".mov", content);
  EXPECT_EQ(run.import({"~/my \"clip\".mov", "--facet", " work ", "--deterministic-only"}), ok(kQueued));
  const auto requests = run.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method + " " + requests[0].target, "POST " + kSave);
  EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(requests[0].body.size()));
  EXPECT_FALSE(requests[0].has_header("Transfer-Encoding"));
  EXPECT_EQ(requests[0].body,
            expected_upload(requests[0], {{"facet", "work"}, {"deterministic_only", "true"}}, "my \"clip\".mov", content));
  EXPECT_EQ(requests[1].body, R"({"path":"/j/clip.mov","timestamp":"20240501T120000","force":false})");
}

TEST(ImportCommand, UploadsTenMebibytesIntact) {
  ImportRun run;
  run.answer(kStaged);
  std::string content(10u << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  const std::string path = run.home.dir.write("big.mov", content);
  EXPECT_EQ(run.import({path}), ok(kQueued));
  const auto requests = run.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body_sha256, tarnwick_test::sha256_hex(expected_upload(requests[0], {}, "big.mov", content)));
}

TEST(ImportCommand, Duplicates) {
  struct Case {
    Json stage;
    std::string out;
  };
  const Case cases[] = {
      {{{"status", "duplicate"}, {"duplicate", {{"state", "staged"}, {"import_id", "imp-1"}}}},
       "tarn import: already staged as imp-1; skipping\n"},
      {{{"status", "duplicate"}, {"duplicate", {{"state", "staged"}, {"import_id", 7}}}},
       "tarn import: already staged as unknown; skipping\n"},
      {{{"status", "duplicate"},
        {"duplicate", {{"state", "imported"}, {"imported_at", "2024-05-01"}, {"entry_count", 12}}}},
       "tarn import: already imported on 2024-05-01 (12 entries); skipping\n"},
      {{{"status", "duplicate"},
        {"duplicate", {{"state", "imported"}, {"imported_at", "2024-05-01"}, {"entry_count", nullptr}}}},
       "tarn import: already imported on 2024-05-01; skipping\n"},
      {{{"status", "duplicate"}, {"duplicate", {{"state", "imported"}, {"entry_count", "many"}}}},
       "tarn import: already imported on unknown date (many entries); skipping\n"},
      {{{"recommended_action", "do_not_start"}}, "tarn import: duplicate import; skipping\n"},
      {{{"status", "duplicate"}, {"duplicate", {{"state", "other"}}}}, "tarn import: duplicate import; skipping\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    ImportRun run;
    run.answer(c.stage);
    EXPECT_EQ(run.import({"clip.mov"}), ok(c.out));
    EXPECT_EQ(run.targets(), std::vector<std::string>{"POST " + kSavePath});
  }
  ImportRun run;
  run.answer({{"status", "duplicate"}, {"b", "é"}, {"a", {{"z", 1}, {"y", 2}}}});
  EXPECT_EQ(run.import({"clip.mov", "--json"}),
            ok("{\"a\": {\"y\": 2, \"z\": 1}, \"b\": \"\\u00e9\", \"status\": \"duplicate\"}\n"));
}

TEST(ImportCommand, RepliesThatStopTheStart) {
  struct Case {
    std::vector<std::string> words;
    Json stage;
    Reply start;
    Outcome outcome;
    std::size_t requests;
  };
  const std::string not_queued = "tarn import: staged {} but processing was not queued: {}\n";
  const Case cases[] = {
      {{"~/a.mov"}, {{"timestamp", "T"}}, Reply::json(200, {{"task_id", "t"}}),
       failed(fmt::format(fmt::runtime(not_queued), "~/a.mov", "couldn't read journal response")), 1},
      {{"clip.mov"}, {{"path", ""}, {"timestamp", "T"}}, Reply::json(200, {{"task_id", "t"}}),
       failed(fmt::format(fmt::runtime(not_queued), "", "couldn't read journal response")), 1},
      {{"clip.mov", "--timestamp="}, kStaged, Reply::json(200, {{"task_id", "t"}}),
       failed(fmt::format(fmt::runtime(not_queued), "/j/clip.mov", "couldn't read journal response")), 1},
      {{"clip.mov"}, {{"path", "/j/clip.mov"}, {"timestamp", ""}}, Reply::json(200, {{"task_id", "t"}}),
       failed(fmt::format(fmt::runtime(not_queued), "/j/clip.mov", "couldn't read journal response")), 1},
      {{"clip.mov"}, kStaged, Reply::json(200, {{"task", "t"}}),
       failed(fmt::format(fmt::runtime(not_queued), "/j/clip.mov", "couldn't read journal response")), 2},
      {{"clip.mov"}, kStaged, Reply::json(200, {{"task_id", ""}}),
       failed(fmt::format(fmt::runtime(not_queued), "/j/clip.mov", "couldn't read journal response")), 2},
      {{"clip.mov"}, kStaged, Reply::json(200, Json::array()),
       failed(fmt::format(fmt::runtime(not_queued), "/j/clip.mov", "couldn't read journal response")), 2},
      {{"clip.mov"}, kStaged, Reply::close(),
       failed(fmt::format(fmt::runtime(not_queued), "/j/clip.mov", "couldn't reach the journal")), 2},
      {{"clip.mov"}, kStaged, Reply::json(500, {{"error", "busy"}, {"detail", "try later"}, {"reason_code", "x"}}),
       failed(fmt::format(fmt::runtime(not_queued), "/j/clip.mov", "busy") + "tarn import: try later\n"), 2},
      {{"clip.mov"}, kStaged, Reply::raw(502, "<html>"),
       failed(fmt::format(fmt::runtime(not_queued), "/j/clip.mov", "The journal returned an unreadable error.")), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("[{}] {}", fmt::join(c.words, "|"), c.stage.dump()));
    ImportRun run;
    run.server.on("POST", kSavePath, Reply::json(200, c.stage));
    run.server.on("POST", kStart, c.start);
    EXPECT_EQ(run.import(c.words, {{"HOME", "/Users/x"}}), c.outcome);
    EXPECT_EQ(run.server.requests().size(), c.requests);
  }
}

TEST(ImportCommand, StageFailures) {
  struct Case {
    Reply stage;
    std::string err;
  };
  const Case cases[] = {
      {Reply::raw(200, "not json"), "tarn import: couldn't read journal response\n"},
      {Reply::json(200, "a string"), "tarn import: couldn't read journal response\n"},
      {Reply::json(422, {{"error", "bad media"}}), "tarn import: failed to stage import: bad media\n"},
      {Reply::json(422, {{"error", "bad"}, {"detail", {{"k", 1}}}}),
       "tarn import: failed to stage import: bad\ntarn import: {\"k\":1}\n"},
      {Reply::raw(500, ""), "tarn import: failed to stage import: The journal returned an unreadable error.\n"},
      {Reply::close(), "tarn import: couldn't reach the journal. Start it with 'journal up' and retry.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    ImportRun run;
    run.server.on("POST", kSavePath, c.stage);
    EXPECT_EQ(run.import({"clip.mov"}), failed(c.err));
    EXPECT_EQ(run.targets(), std::vector<std::string>{"POST " + kSavePath});
  }
}

TEST(ImportCommand, UnreachableJournal) {
  TarnHome home;
  const tarnwick_test::ClosedPort gone;
  tarnwick_test::write_port_file(home.journal, gone.port());
  const auto r = home.tarn({"import", "clip.mov"});
  EXPECT_EQ((Outcome{r.out, r.err, r.exit_code}),
            failed("tarn import: couldn't reach the journal. Start it with 'journal up' and retry.\n"));
}

TEST(ImportCommand, JsonSuccessIsSortedAtEveryDepth) {
  ImportRun run;
  run.answer({{"timestamp", "T0"}, {"path", "/j/clip.mov"}, {"z", {{"b", 1}, {"a", "é"}}}},
             {{"task_id", "t-1"}, {"meta", {{"y", 1}, {"x", {{"d", 0}, {"c", nullptr}}}}}});
  EXPECT_EQ(run.import({"clip.mov", "--json", "--timestamp", "20240501T120000"}),
            ok("{\"path\": \"/j/clip.mov\", "
               "\"save\": {\"path\": \"/j/clip.mov\", \"timestamp\": \"T0\", \"z\": {\"a\": \"\\u00e9\", \"b\": 1}}, "
               "\"start\": {\"meta\": {\"x\": {\"c\": null, \"d\": 0}, \"y\": 1}, \"task_id\": \"t-1\"}, "
               "\"status\": \"queued\", \"timestamp\": \"T0\"}\n"));
  ASSERT_EQ(run.server.requests().size(), 2u);
  EXPECT_EQ(run.server.requests()[1].body, R"({"path":"/j/clip.mov","timestamp":"20240501T120000","force":false})");

  ImportRun untimed;
  untimed.answer({{"path", "/j/clip.mov"}});
  EXPECT_EQ(untimed.import({"clip.mov", "--json", "--timestamp", "T9"}),
            ok("{\"path\": \"/j/clip.mov\", \"save\": {\"path\": \"/j/clip.mov\"}, \"start\": {\"task_id\": \"t-1\"}, "
               "\"status\": \"queued\", \"timestamp\": null}\n"));
  ImportRun text;
  text.answer({{"path", "/j/clip.mov"}});
  EXPECT_EQ(text.import({"clip.mov", "--timestamp", "T9"}), ok("staged /j/clip.mov\nqueued processing task t-1\n"));
}

}  // namespace
}  // namespace tarnwick_tarn_test
