// Every command of the table, run as the real binary against a journal server that answers every
// request with an ordinary reply, with one allocation made to fail: the first few, and a spread
// across the whole run; and the roads all commands share with each of their allocations failing. Wherever the failure falls, the process ends with the code it ends with
// when nothing fails, or with a message on standard error and a code, never a signal. A sanitized process brings its own allocator, so the walk runs
// in the optimised build only.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/command_table_source.h"
#include "support/fake_journal_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tarn_home.h"

namespace tarnwick_tarn_test {
namespace {

using namespace std::chrono_literals;
using tarnwick_core_tarn_client::JsonValue;
using tarnwick_test::Reply;

// The reply to every request: a success object holding the members commands commonly read.
const char* const kCannedReply =
    R"({"ok":true,"status":"ok","id":"x1","day":"20250101","items":[],"records":[],"results":[],)"
    R"("entities":[],"facets":[],"count":0,"total":0,"next_cursor":null,"message":"done"})";

// What a command reads on standard input, when it reads it.
const char* const kStdin = "{\"title\": \"t\", \"activity\": \"a\"}\n";

// A plausible value for a parameter of the table.
std::string sample_value(const JsonValue& param) {
  const std::string& type = param["type"].get_ref<const std::string&>();
  if (type == "integer") return "3";
  if (type == "float") return "0";
  const std::string& name = param["name"].get_ref<const std::string&>();
  for (const char* day : {"since", "month", "start", "from_", "to", "closed_since", "window_start", "window_end",
                          "source_day"}) {
    if (name == day) return "20250101";
  }
  return name.find("day") != std::string::npos ? "20250101" : "v1";
}

// The words of a record's command with what it requires (and, with `all_positionals`, every
// positional), and the options that keep a command that follows the server's work from waiting.
std::vector<std::string> invocation_of(const JsonValue& record, bool all_positionals, bool json) {
  std::vector<std::string> words;
  if (record["surface"] == "tarn-call") words.push_back("call");
  for (const JsonValue& word : record["words"]) words.push_back(word.get<std::string>());
  std::set<std::string> names;
  for (const JsonValue& param : record["params"]) {
    names.insert(param["name"].get<std::string>());
    if (param["kind"] == "argument" && (all_positionals || param["required"] == true)) {
      words.push_back(sample_value(param));
    }
  }
  for (const JsonValue& param : record["params"]) {
    if (param["kind"] == "option" && param["is_flag"] == false && param["required"] == true) {
      words.push_back(param["options"][0].get<std::string>());
      words.push_back(sample_value(param));
    }
  }
  if (names.contains("wait_seconds")) words.insert(words.end(), {"--wait-seconds", "0"});
  if (names.contains("poll_interval")) words.insert(words.end(), {"--poll-interval", "0"});
  if (names.contains("timeout") && record["words"] == JsonValue::array({"link", "pair"})) {
    words.insert(words.end(), {"--timeout", "0"});
  }
  if (json && names.contains("json")) words.push_back("--json");
  return words;
}

std::vector<std::vector<std::string>> all_invocations() {
  std::vector<std::vector<std::string>> invocations;
  for (const JsonValue& record : tarnwick_test_support::command_table_source()) {
    for (const bool all_positionals : {false, true}) {
      for (const bool json : {false, true}) {
        auto words = invocation_of(record, all_positionals, json);
        if (std::ranges::find(invocations, words) == invocations.end()) invocations.push_back(std::move(words));
      }
    }
  }
  return invocations;
}

// One worker's journal server and home.
struct Worker {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;

  Worker() {
    server.write_port_file(home.journal);
    server.otherwise(Reply::raw(200, kCannedReply, "application/json"));
  }

  // `words`, with allocation `fail_at` failing (0: none, the allocations counted instead).
  tarnwick_test::ProcessResult run(const std::vector<std::string>& words, std::size_t fail_at) const {
    tarnwick_test::ProcessSpec launch{.args = {"__tarnwick_identity=tarn"}, .env = home.env(), .stdin_text = kStdin};
    launch.args.insert(launch.args.end(), words.begin(), words.end());
    launch.env["LD_PRELOAD"] = TARNWICK_FAILING_ALLOCATIONS;
    launch.env["TZ"] = "UTC";
    if (fail_at == 0) {
      launch.env["TARNWICK_COUNT_ALLOCATIONS_TO"] = home.dir / "allocations";
    } else {
      launch.env["TARNWICK_FAIL_ALLOCATION_AT"] = std::to_string(fail_at);
    }
    launch.time_limit = 60s;
    return tarnwick_test::run_tarnwick(launch);
  }

  // How many allocations `words` makes when none fails (0 when the count could not be read), and
  // the code it then ends with.
  std::pair<std::size_t, int> allocations_of(const std::vector<std::string>& words) const {
    std::filesystem::remove(home.dir / "allocations");
    const int code = run(words, 0).exit_code;
    try {
      return {std::stoull(tarnwick_test::read_file(home.dir / "allocations")), code};
    } catch (const std::exception&) {
      return {0, code};
    }
  }
};

// The allocations to fail in a run of `total`: the first few, then a spread up to the last.
std::vector<std::size_t> failing_points(std::size_t total) {
  std::set<std::size_t> points = {1, 2, 3, 5, 8};
  for (std::size_t k = 1; k <= 4; ++k) points.insert(std::max<std::size_t>(1, total * k / 5));
  points.insert(std::max<std::size_t>(1, total));
  return {points.begin(), points.end()};
}

// Runs each of `invocations` once to count its allocations, then once for each allocation
// `points` picks to fail, four workers at a time; gives the runs that ended by a signal, timed
// out, or ended otherwise than they do without the failure and without a message.
template <class Points>
std::vector<std::string> walk(const std::vector<std::vector<std::string>>& invocations, Points points,
                              const std::string& what) {
  const auto begun = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> runs{0};
  std::mutex failures_mutex;
  std::vector<std::string> failures;
  const auto work = [&] {
    const Worker worker;
    for (std::size_t i = next++; i < invocations.size(); i = next++) {
      const auto& words = invocations[i];
      const auto [total, code] = worker.allocations_of(words);
      for (const std::size_t fail_at : points(total)) {
        const auto r = worker.run(words, fail_at);
        ++runs;
        // The command's own outcome, or another code with a message saying why.
        const bool message = r.exit_code == code || (r.exit_code > 0 && !r.err.empty());
        if (r.signal == 0 && !r.timed_out && message && r.err.find("terminate called") == std::string::npos) continue;
        std::lock_guard lock(failures_mutex);
        failures.push_back(fmt::format("tarn {} (allocation {} of {}): signal {}, exit {}{}, stderr: {}",
                                       fmt::join(words, " "), fail_at, total, r.signal, r.exit_code,
                                       r.timed_out ? " (timed out)" : "", r.err.substr(0, 300)));
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work);
  for (auto& thread : threads) thread.join();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  std::printf("%zu invocations, %zu runs with one failing allocation (%s), in %.1f s\n", invocations.size(),
              runs.load(), what.c_str(), seconds);
  return failures;
}

TEST(AllocationFailures, NoCommandEndsByASignal) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized process allocates through the sanitizer, past the preloaded allocator";
#endif
  const auto invocations = all_invocations();
  ASSERT_GE(invocations.size(), tarnwick_test_support::command_table_source().size());
  const auto failures = walk(invocations, failing_points, "a spread");
  EXPECT_TRUE(failures.empty()) << failures.size() << " runs failed:\n" << fmt::format("{}", fmt::join(failures, "\n"));
}

// The roads every command shares, each allocation of them made to fail in turn: connecting to the
// journal, a reply read and printed as text and as JSON, the chat's event stream with its reader
// thread, an upload.
TEST(AllocationFailures, EveryAllocationOfTheSharedRoads) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized process allocates through the sanitizer, past the preloaded allocator";
#endif
  const tarnwick_test::TempDir files;
  const std::string note = files.write("note.txt", "a note\n");
  const std::vector<std::vector<std::string>> invocations = {
      {"call", "body", "status"}, {"call", "body", "status", "--json"}, {"chat", "v1"}, {"import", note}};
  const auto every = [](std::size_t total) {
    std::vector<std::size_t> points;
    for (std::size_t n = 1; n <= total; ++n) points.push_back(n);
    return points;
  };
  const auto failures = walk(invocations, every, "every allocation");
  EXPECT_TRUE(failures.empty()) << failures.size() << " runs failed:\n" << fmt::format("{}", fmt::join(failures, "\n"));
}

}  // namespace
}  // namespace tarnwick_tarn_test
