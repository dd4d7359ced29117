// Large JSON end to end: documents with many values on standard input and in a journal answer are
// read in time that grows with their size; a dense document at the standard-input bound, and one
// that runs out of memory, end with an ordinary outcome under an address-space limit instead of a
// signal; a syntax error is reported as such whatever follows it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/fake_journal_server.h"
#include "support/process.h"
#include "tarn_home.h"

namespace tarnwick_tarn_test {
namespace {

using namespace std::chrono_literals;
using tarnwick_test::Reply;

constexpr std::size_t kMiB = 1024 * 1024;

// `element(i)` joined with commas, for as many elements as fit in `bytes` of text.
std::string joined(std::size_t bytes, const auto& element) {
  std::string text;
  for (std::size_t i = 0;; ++i) {
    std::string next = i > 0 ? "," : "";
    next += element(i);
    if (text.size() + next.size() > bytes) return text;
    text += next;
  }
}

// `tarn words...` with `input` on standard input; only a hang is bounded, generously.
tarnwick_test::ProcessResult run(const TarnHome& home, std::vector<std::string> words, std::string input,
                                 std::size_t memory_limit_mb = 0) {
  words.insert(words.begin(), "__tarnwick_identity=tarn");
  tarnwick_test::ProcessSpec launch{.args = std::move(words), .env = home.env(), .stdin_text = std::move(input)};
  launch.time_limit = 60s;
  launch.memory_limit_mb = memory_limit_mb;
  return tarnwick_test::run_tarnwick(launch);
}

const std::vector<std::string> kCreate = {"call", "activities", "create", "--facet", "work", "--day", "20250101"};

// The standard error of a record create refused under an address-space limit of `limit_mb`: it
// ends with code 1, not a signal, having printed and sent nothing.
std::string refusal_of(const std::string& input, std::size_t limit_mb) {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  const auto r = run(home, kCreate, input, limit_mb);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(server.requests().empty());
  return r.err;
}

// 2 MiB of empty objects in one array, and 2 MiB of members in one object: the record is sent
// whole and its answer printed.
TEST(LargeJson, ManyValuesOnStandardInput) {
  const std::string empty_objects =
      R"({"title":"t","activity":"a","details":[)" + joined(2 * kMiB, [](std::size_t) { return std::string("{}"); }) + "]}";
  const std::string members = R"({"title":"t","activity":"a","details":{)" +
                              joined(2 * kMiB, [](std::size_t i) { return fmt::format(R"("m{}":{})", i, i); }) + "}}";
  for (const std::string& input : {empty_objects, members}) {
    SCOPED_TRACE(input.substr(0, 40));
    TarnHome home;
    tarnwick_test::FakeJournalServer server;
    server.write_port_file(home.journal);
    server.on("POST", "/app/activities/api/day/20250101/records",
              Reply::raw(200, R"({"record":{"id":"r1"},"markdown":"# t"})", "application/json"));
    const auto r = run(home, kCreate, input);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "# t\n");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Compared unordered: the ordered kind reads many members slowly.
    EXPECT_EQ(nlohmann::json::parse(requests[0].body)["details"], nlohmann::json::parse(input)["details"]);
  }
}

// An answer of 200,000 elements.
TEST(LargeJson, AnAnswerOfManyValues) {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  std::string imports;
  for (int i = 0; i < 200'000; ++i) imports += i > 0 ? ",{}" : "{}";
  server.on("GET", "/app/body/api/status", Reply::raw(200, R"({"imports":[)" + imports + "]}", "application/json"));
  const auto r = run(home, {"call", "body", "status"}, "");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "imports: 200000\nentries: 0\n");
}

// Standard input at its bound under a 1 GiB address-space limit: dense texts with more values
// than a command reads are refused as unreadable, and the costliest text it does read (empty
// strings up to the count of values) is read; either way the process ends with its texts and
// code, not a signal.
TEST(LargeJson, DenseInputAtTheBoundEndsWithoutASignal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized child pays more per allocation and is limited on resident memory instead";
#endif
  const std::string head = R"({"title":"t","a":[)";
  const auto dense = [&](std::string element, std::size_t bytes) {
    return head + joined(bytes - head.size() - 2, [&](std::size_t) { return element; }) + "]}";
  };
  const std::string refused = "Error: invalid JSON on stdin: more than 8388608 values\n";
  std::string strings = head;
  for (std::size_t i = 0; i + 3 < 8'388'608; ++i) strings += i > 0 ? R"(,"")" : R"("")";
  strings += "]}";
  const struct {
    std::string input;
    std::string err;
  } cases[] = {
      {dense("0", 64 * kMiB), refused},
      {dense("{}", 64 * kMiB), refused},
      {dense("[]", 64 * kMiB), refused},
      {strings, "Error: activity is required.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 24));
    ASSERT_LE(c.input.size(), 64 * kMiB);
    EXPECT_EQ(refusal_of(c.input, 1024), c.err);
  }
}

// Running out of memory while reading: 8,000,000 empty objects take more address space than the
// tighter limits leave, at whichever allocation the limit falls; the process frees what it built
// and says so, or reads the value (and frees it again when refusing it, at the looser limits
// with little to spare), and is never ended by a signal.
TEST(LargeJson, RunningOutOfMemoryIsAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized child ends on a failed allocation instead of reporting it";
#endif
  std::string input = "[";
  for (std::size_t i = 0; i < 8'000'000; ++i) input += i > 0 ? ",{}" : "{}";
  input += "]";
  for (const std::size_t limit_mb : {175, 250, 400, 500, 550}) {
    SCOPED_TRACE(limit_mb);
    const std::string err = refusal_of(input, limit_mb);
    // Read whole, the value is refused for what it is: an array, where a record is an object.
    EXPECT_TRUE(err == "Error: invalid JSON on stdin: not enough memory to hold the JSON value\n" ||
                err == "Error: expected JSON object on stdin.\n")
        << err;
  }
}

// A syntax error early in a large text is what is reported, however many elements follow it and
// however little memory is left for what they would have been: six nested objects, the innermost
// holding numbers where names belong.
TEST(LargeJson, ASyntaxErrorBeforeAFloodGivesTheParsersMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized child is limited on resident memory instead";
#endif
  std::string input;
  for (int i = 0; i < 5; ++i) input += R"({"a":)";
  input += "{";
  input += joined(62 * kMiB - input.size() - 6, [](std::size_t) { return std::string("1"); });
  input += std::string(6, '}');
  for (const std::size_t limit_mb : {400, 1024}) {
    SCOPED_TRACE(limit_mb);
    EXPECT_EQ(refusal_of(input, limit_mb),
              "Error: invalid JSON on stdin: [json.exception.parse_error.101] parse error at line 1, column 27: "
              "syntax error while parsing object key - unexpected number literal; expected string literal\n");
  }
}

// A syntax error at the end of a run of empty containers as long as standard input may be, under
// limits that the value itself does not fit in: the parser's message, at its line and column. The
// check that finds it once memory ran out holds none of the brackets it passes.
TEST(LargeJson, ASyntaxErrorAfterARunOfBracketsGivesTheParsersMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized child is limited on resident memory instead";
#endif
  for (const std::string element : {"{}", "[{}]"}) {
    std::string input = "[";
    while (input.size() < 62 * kMiB) input += element + ",";
    input += "]";
    for (const std::size_t limit_mb : {175, 250, 400}) {
      SCOPED_TRACE(fmt::format("{} under {} MiB", element, limit_mb));
      EXPECT_EQ(refusal_of(input, limit_mb),
                fmt::format("Error: invalid JSON on stdin: [json.exception.parse_error.101] parse error at line 1, column "
                            "{}: syntax error while parsing value - unexpected ']'; expected '[', '{{', or a literal\n",
                            input.size()));
    }
  }
}

// Memory running out on the roads outside the JSON reader: freeing a large answer, printing it
// for --json, reading a large standard input. Each ends with the command's outcome or a message
// and its code, never a signal.
TEST(LargeJson, RunningOutOfMemoryOutsideTheReaderIsAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized child ends on a failed allocation instead of reporting it";
#endif
  std::string imports = R"({"imports":[)";
  for (std::size_t i = 0; i < 8'000'000; ++i) imports += i > 0 ? ",{}" : "{}";
  imports += "]}";
  const std::string large_input(60 * kMiB, ' ');
  const struct {
    std::vector<std::string> words;
    std::string input;
    std::size_t limit_mb;
  } cases[] = {
      {{"call", "body", "status"}, "", 450},
      {{"call", "body", "status"}, "", 550},
      {{"call", "body", "status", "--json"}, "", 700},
      {{"call", "body", "status", "--json"}, "", 1024},
      {kCreate, large_input, 100},
      {kCreate, large_input, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} under {} MiB", fmt::join(c.words, " "), c.limit_mb));
    TarnHome home;
    tarnwick_test::FakeJournalServer server;
    server.write_port_file(home.journal);
    server.on("GET", "/app/body/api/status", Reply::raw(200, imports, "application/json"));
    const auto r = run(home, c.words, c.input, c.limit_mb);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_TRUE(r.exit_code == 0 || (r.exit_code > 0 && !r.err.empty())) << r.exit_code << ": " << r.err;
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
