// `tarn import` of sparse files of 100 MiB, 1 GiB and 4 GiB to the fake journal server, which
// hashes and counts the body instead of keeping it, next to `curl -F file=@…` posting the same
// file to the same endpoint. Each run reports its throughput and the child's peak resident
// memory ("peak_rss_MiB"): an upload is streamed, so tarn's peak stays flat across the sizes.
// `tarn call support attach` of the same files goes beside them: its upload is streamed too.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/fake_journal_server.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

constexpr std::int64_t kMiB = 1 << 20;

struct Setting {
  tarnwick_test::TempDir dir;
  tarnwick_test::FakeJournalServer server;
  std::string journal = dir.mkdir("journal");
  std::map<std::string, std::string> env;

  Setting() {
    server.count_bodies();
    server.write_port_file(journal);
    server.on("POST", "/app/import/api/save",
              tarnwick_test::Reply::json(200, {{"path", "/j/clip.mov"}, {"timestamp", "20240501T120000"}}));
    server.on("POST", "/app/import/api/start", tarnwick_test::Reply::json(200, {{"task_id", "t-1"}}));
    server.on("GET", "/app/support/api/config", tarnwick_test::Reply::json(200, {{"enabled", true}}));
    server.on("POST", "/app/support/api/tickets/T-1/attachments", tarnwick_test::Reply::json(200, {{"id", "a-1"}}));
    const char* path = std::getenv("PATH");
    env = {{"HOME", dir.path()}, {"TARNWICK_JOURNAL", journal}, {"PATH", path ? path : "/usr/bin:/bin"}};
  }

  // A sparse file of `size` bytes: no disk, and reads cost no device time.
  std::string sparse_file(std::int64_t size) {
    const std::string path = dir / ("clip-" + std::to_string(size) + ".mov");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, size) != 0) std::abort();
    ::close(fd);
    return path;
  }
};

Setting& setting() {
  static Setting instance;
  return instance;
}

void measure(benchmark::State& state, const std::string& program, std::vector<std::string> args) {
  const tarnwick_test::ProcessSpec launch{.args = std::move(args), .env = setting().env};
  long peak_kb = 0;
  for (auto _ : state) {
    const tarnwick_test::ProcessResult run = tarnwick_test::run_process(program, launch);
    if (run.exit_code != 0) {
      state.SkipWithError("the upload failed");
      return;
    }
    peak_kb = std::max(peak_kb, run.peak_rss_kb);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kb) / 1024.0;
}

void BM_TarnImport(benchmark::State& state) {
  const std::string file = setting().sparse_file(state.range(0) * kMiB);
  measure(state, TARNWICK_CORE_BINARY, {"__tarnwick_identity=tarn", "import", file});
}

// One attachment to a ticket, consent given by --yes.
void BM_TarnSupportAttach(benchmark::State& state) {
  const std::string file = setting().sparse_file(state.range(0) * kMiB);
  measure(state, TARNWICK_CORE_BINARY, {"__tarnwick_identity=tarn", "call", "support", "attach", "T-1", file, "--yes"});
}

// The same multipart POST by curl; "Expect:" keeps curl from waiting for a 100 Continue that the
// test server never sends.
void BM_CurlUpload(benchmark::State& state) {
  const std::string curl = "/usr/bin/curl";
  if (::access(curl.c_str(), X_OK) != 0) {
    state.SkipWithError("curl is not installed");
    return;
  }
  const std::string file = setting().sparse_file(state.range(0) * kMiB);
  const std::string url = "http://localhost:" + std::to_string(setting().server.port()) + "/app/import/api/save";
  measure(state, curl, {"-sS", "-f", "-o", "/dev/null", "-H", "Expect:", "-F", "file=@" + file, url});
}

// 100 MiB, 1 GiB, 4 GiB, tarn import, tarn's support attach and curl interleaved per size.
BENCHMARK(BM_TarnImport)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarnSupportAttach)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlUpload)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarnImport)->Arg(1024)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarnSupportAttach)->Arg(1024)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlUpload)->Arg(1024)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarnImport)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarnSupportAttach)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlUpload)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
