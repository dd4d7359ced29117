// Whole-process time from spawn to the first line on a pipe: `tarn link serve --direct` (bundle
// read, runtime built, loopback port bound, then the start-up line) beside `tarn --version` in
// the same run. The gateway is ended with SIGTERM outside the timed part.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "support/observer_bundle.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace {

// Times how long child processes take to produce their first line of output. A single Setting,
// built on first use, supplies the temporary directories, credentials, port and environment that
// every child shares. Each iteration spawns a child with its standard output on a pipe, blocks in
// read_line until a line feed arrives, and then reaps the child with finish.
struct Setting {
  tarnwick_test::TempDir dir;
  std::uint16_t port = 0;
  std::vector<std::string> env;

  Setting() {
    const auto ca = tarnwick_test::certs::home_ca();
    const auto device =
        tarnwick_test::certs::make({.common_name = "desk", .extended_key_usages = {"clientAuth"}}, &ca);
    const std::string config = dir.mkdir("config");
    tarnwick_test::write_observer_bundle(config + "/tarnwick-observer/vorn", "desk",
                                         {.private_key_pem = device.key.pkcs8_pem(),
                                          .cert_pem = device.pem,
                                          .chain_pem = ca.pem,
                                          .endpoints = {{"127.0.0.1", 9}}});
    boost::asio::io_context io;
    // Binding port 0 lets the kernel choose a free port. The probe closes when the constructor
    // returns, leaving the number for the gateway to bind in every iteration.
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    port = probe.local_endpoint().port();
    const char* path = std::getenv("PATH");
    // This is the child's whole environment, not an addition to the caller's, so the user's own
    // configuration and journal variables do not reach it.
    env = {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + config, "TARNWICK_JOURNAL=" + dir.mkdir("journal"),
           std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
  }
};

Setting& setting() {
  static Setting instance;
  return instance;
}

struct Child {
  pid_t pid = -1;
  int out = -1;  // read end of its standard output
};

Child spawn(std::vector<std::string> words) {
  // Inserted before any pointers are taken, since growing the vector can move the strings. The
  // child sees the binary path, this word, then the caller's words.
  words.insert(words.begin(), "__tarnwick_identity=tarn");
  std::string program = TARNWICK_CORE_BINARY;
  std::vector<char*> argv{program.data()};
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : setting().env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int pipe_fds[2];
  // Both pipe ends close on exec; the child keeps only the copy that adddup2 places on descriptor
  // 1.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Child child;
  const int spawned = ::posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    // A default Child has pid -1, which callers test before reading or waiting.
    return {};
  }
  child.out = pipe_fds[0];
  return child;
}

// Reads until the first line feed; false when the output ends before one.
bool read_line(int fd) {
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of output is seen here only because spawn closed the parent's copy of the write end.
    if (n <= 0) return false;
    if (std::string_view(buffer, static_cast<std::size_t>(n)).find('\n') != std::string_view::npos) return true;
  }
}

int finish(Child child, bool stop) {
  if (stop) ::kill(child.pid, SIGTERM);
  ::close(child.out);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  // Death by a signal gives -1, so a gateway passes only if it handles SIGTERM and exits with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_TarnVersion(benchmark::State& state) {
  for (auto _ : state) {
    const Child child = spawn({"--version"});
    const bool line = child.pid > 0 && read_line(child.out);
    // finish runs inside the timed part, so this row includes the process's exit as well as its
    // first line.
    if (!line || finish(child, false) != 0) {
      state.SkipWithError("tarn --version failed");
      return;
    }
  }
}

void BM_LinkServeStartup(benchmark::State& state) {
  const std::string port = std::to_string(setting().port);
  for (auto _ : state) {
    const Child child = spawn({"link", "serve", "--direct", "--port", port});
    const bool line = child.pid > 0 && read_line(child.out);
    state.PauseTiming();
    // Waiting for the exit also frees the port before the next iteration binds it again.
    const int code = child.pid > 0 ? finish(child, true) : -1;
    state.ResumeTiming();
    if (!line || code != 0) {
      state.SkipWithError("tarn link serve did not start or end cleanly");
      return;
    }
  }
}

// Wall time is needed because the work happens in the child, outside this process's CPU time.
BENCHMARK(BM_TarnVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkServeStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
