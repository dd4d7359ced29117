// Whole-process time of `tarn`: start, answer, exit. `tarn call` is measured against the fake
// journal server with a small reply, next to curl fetching the same URL in the same run:
// `tarn call entities search Ada` (a built handler: request, decode, render) against curl's
// GET of the same search URL.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fake_journal_server.h"
#include "support/temp_dir.h"

namespace {

// The environment every run gets: a pinned journal whose port file names the fake server.
struct Setting {
  tarnwick_test::TempDir dir;
  tarnwick_test::FakeJournalServer server;
  std::string journal = dir.mkdir("journal");
  std::vector<std::string> env;

  Setting() {
    server.write_port_file(journal);
    server.on("GET", "/app/awareness/api/state",
              tarnwick_test::Reply::json(200, {{"state", "idle"}, {"since", "2024-01-01T00:00:00Z"}}));
    server.on("GET", "/app/entities/api/search",
              tarnwick_test::Reply::raw(200,
                                        R"({"items": [{"name": "Ada Lovelace", "type": "Person", "description": )"
                                        R"("Mathematician", "facets": ["work"]}]})",
                                        "application/json"));
    const char* path = std::getenv("PATH");
    env = {"HOME=" + dir.path(), "TARNWICK_JOURNAL=" + journal, std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
  }
};

Setting& setting() {
  static Setting instance;
  return instance;
}

// Runs `program` with `args`, all standard streams on /dev/null, and gives its exit code
// (-1 when it could not start or was ended by a signal).
int run_once(const std::string& program, std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program_copy = program;
  argv.push_back(program_copy.data());
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : setting().env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The built executable, or another build of it named by TARNWICK_BENCH_BINARY (to compare
// link set-ups side by side).
const std::string& tarn_binary() {
  static const std::string binary = [] {
    const char* chosen = std::getenv("TARNWICK_BENCH_BINARY");
    return std::string(chosen != nullptr && *chosen != '\0' ? chosen : TARNWICK_CORE_BINARY);
  }();
  return binary;
}

void run_tarn(benchmark::State& state, std::vector<std::string> words, std::initializer_list<int> accepted) {
  words.insert(words.begin(), "__tarnwick_identity=tarn");
  for (auto _ : state) {
    const int code = run_once(tarn_binary(), words);
    if (std::find(accepted.begin(), accepted.end(), code) == accepted.end()) {
      state.SkipWithError("unexpected exit code");
      return;
    }
  }
}

// What starting any process costs on this machine: the floor under every figure below.
void BM_ProcessBaseline(benchmark::State& state) {
  for (auto _ : state) {
    if (run_once("/bin/true", {}) != 0) {
      state.SkipWithError("/bin/true failed");
      return;
    }
  }
}

void BM_TarnVersion(benchmark::State& state) { run_tarn(state, {"--version"}, {0}); }
void BM_TarnPath(benchmark::State& state) { run_tarn(state, {"path"}, {0}); }
// 64 while the command table carries no handler for the command: the figure then covers
// start-up, journal and port lookup, seams and dispatch, without the request itself.
void BM_TarnCall(benchmark::State& state) { run_tarn(state, {"call", "awareness", "status"}, {0, 64}); }

// The whole road of a built command: start-up, dispatch, one request, decoding, rendering.
void BM_TarnEntitiesSearch(benchmark::State& state) { run_tarn(state, {"call", "entities", "search", "Ada"}, {0}); }

void run_curl(benchmark::State& state, const std::string& host, const std::string& target) {
  const std::string curl = "/usr/bin/curl";
  if (::access(curl.c_str(), X_OK) != 0) {
    state.SkipWithError("curl is not installed");
    return;
  }
  const std::string url = "http://" + host + ":" + std::to_string(setting().server.port()) + target;
  for (auto _ : state) {
    if (run_once(curl, {"-sS", "-o", "/dev/null", url}) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
  }
}

void BM_CurlSameRequest(benchmark::State& state) { run_curl(state, "127.0.0.1", "/app/awareness/api/state"); }
// Exactly the URL `tarn call entities search Ada` asks for, "localhost" included.
void BM_CurlEntitiesSearch(benchmark::State& state) {
  run_curl(state, "localhost", "/app/entities/api/search?query=Ada&limit=20");
}

BENCHMARK(BM_ProcessBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarnVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarnPath)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarnCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlSameRequest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarnEntitiesSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlEntitiesSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
