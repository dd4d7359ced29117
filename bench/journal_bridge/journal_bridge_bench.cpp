// The journal bridge against the same fake home reached directly over plain HTTP, in one run:
// - a 100 MB streamed GET and an 8 MiB POST, each by curl;
// - 64 concurrent small GETs by one curl (--parallel);
// - one small GET by an in-process client, for the latency the bridge adds once its carrier is up.
// "direct" is the fake home's plain HTTP port; "bridge" is the loopback gateway with pinned TLS and
// link frames to the home's TLS port. The bridge runs on two worker threads, as the link client's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include "support/fake_home.h"
#include "support/fake_home_opener.h"
#include "support/temp_dir.h"
#include "tarnwick_core_net/runtime.h"
#include "vorn_transport/journal_bridge.h"

namespace {

namespace asio = boost::asio;
namespace jb = vorn_transport::journal_bridge;
using tarnwick_test::LinkReply;
using tarnwick_test::LinkRequest;

constexpr std::uint64_t kStreamBytes = 100ULL * 1000 * 1000;
constexpr std::uint64_t kPostBytes = 8ULL * 1024 * 1024;
constexpr int kConcurrent = 64;

struct Setup {
  tarnwick_test::FakeHome home;
  tarnwick_core_net::runtime::Runtime runtime{2};
  std::optional<jb::JournalBridgeHandle> bridge;
  tarnwick_test::TempDir scratch;  // removed with the body it holds when the run ends
  std::string post_file = scratch / "post.bin";

  Setup() {
    home.set_recording(false);
    home.set_handler([](const LinkRequest& r) {
      LinkReply reply;
      if (r.target == "/big") {
        reply.pattern_bytes = kStreamBytes;
      } else {
        reply.body = r.method == "POST" ? "stored" : "ok";
      }
      return reply;
    });
    jb::JournalBridgeConfig config;
    config.settings = {"__tarnwick_link_cap", "", "x-tarnwick-observer", "x-tarnwick-protocol-version"};
    config.stream_response = [](const auto&) { return true; };
    config.carrier_opener = std::make_shared<tarnwick_test::HomeOpener>(home);
    auto started = asio::co_spawn(
                       runtime.executor(),
                       [](tarnwick_core_net::runtime::Executor ex,
                          jb::JournalBridgeConfig c) -> asio::awaitable<std::optional<jb::JournalBridgeHandle>> {
                         auto h = co_await jb::start(ex, std::move(c));
                         if (!h) co_return std::nullopt;
                         co_return std::move(*h);
                       }(runtime.executor(), std::move(config)),
                       asio::use_future)
                       .get();
    if (!started) throw std::runtime_error("bridge start");
    bridge.emplace(std::move(*started));
    std::ofstream(post_file, std::ios::binary) << std::string(kPostBytes, 'p');
  }

  std::uint16_t port(bool through_bridge) const { return through_bridge ? bridge->port() : home.http_port(); }
  std::string url(bool through_bridge, const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port(through_bridge)) + path;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void curl(benchmark::State& state, const std::string& args) {
  const std::string command = "curl -s -f " + args + " > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
}

void BM_Stream100MB(benchmark::State& state) {
  const bool bridge = state.range(0) == 1;
  const std::string url = setup().url(bridge, "/big");
  for (auto _ : state) curl(state, "-o /dev/null " + url);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStreamBytes));
  state.SetLabel(bridge ? "bridge" : "direct");
}

void BM_Post8MiB(benchmark::State& state) {
  const bool bridge = state.range(0) == 1;
  const std::string url = setup().url(bridge, "/upload");
  for (auto _ : state) curl(state, "-o /dev/null -H Expect: --data-binary @" + setup().post_file + " " + url);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPostBytes));
  state.SetLabel(bridge ? "bridge" : "direct");
}

void BM_Concurrent64Small(benchmark::State& state) {
  const bool bridge = state.range(0) == 1;
  std::string args = "--parallel --parallel-immediate --parallel-max 64";
  for (int i = 0; i < kConcurrent; ++i) args += " -o /dev/null " + setup().url(bridge, "/small" + std::to_string(i));
  for (auto _ : state) curl(state, args);
  state.SetItemsProcessed(state.iterations() * kConcurrent);
  state.SetLabel(bridge ? "bridge" : "direct");
}

// One small GET, connect to close, by an in-process client: the bridge's added latency is the
// difference between the two rows.
void BM_SmallRequest(benchmark::State& state) {
  const bool bridge = state.range(0) == 1;
  const std::uint16_t port = setup().port(bridge);
  const std::string request = "GET /small HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  asio::io_context io;
  for (auto _ : state) {
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    socket.set_option(asio::ip::tcp::no_delay(true));
    asio::write(socket, asio::buffer(request));
    std::string answer;
    boost::system::error_code ec;
    asio::read(socket, asio::dynamic_buffer(answer), ec);
    if (answer.find("\r\n\r\nok") == std::string::npos) state.SkipWithError("unexpected answer");
  }
  state.SetLabel(bridge ? "bridge" : "direct");
}

BENCHMARK(BM_Stream100MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Post8MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Concurrent64Small)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_SmallRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
