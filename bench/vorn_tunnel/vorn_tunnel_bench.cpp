// One tunnel through the running service, measured against its own ceiling. A stand-in relay that
// streams prebuilt frames first talks to a plain WebSocket peer (the direct figures), then the
// same stand-in carries a tunnel through `tarnwick-core vorn service` to a plain socket on
// 127.0.0.1:7657. Each direction moves 200 MiB in 64 KiB messages per iteration; the round trip
// is one 100-byte message there and 100 bytes back. The service's processor time is read from
// /proc around its runs. A summary with the ratios closes the run.
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "frame_relay.h"
#include "frame_socket.h"
#include "support/live_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace tarnwick_bench;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMessage = 64 * 1024;
constexpr std::size_t kMessagesPerBuffer = 64;  // 4 MiB of frames, written again and again
constexpr std::size_t kPerDirection = 200 * 1024 * 1024;
constexpr std::size_t kRepeats = kPerDirection / (kMessage * kMessagesPerBuffer);
constexpr std::size_t kRoundTrip = 100;
constexpr std::uint8_t kBinary = 0x2, kText = 0x1;

struct Frames {
  std::string from_relay = binary_frames(kMessage, kMessagesPerBuffer, false);
  std::string to_relay = binary_frames(kMessage, kMessagesPerBuffer, true);
  std::string raw = std::string(kMessage * kMessagesPerBuffer, 'l');
  std::string small_from_relay = frame(kBinary, std::string(kRoundTrip, 'x'), false);
  std::string small_to_relay = frame(kBinary, std::string(kRoundTrip, 'y'), true);
};

const Frames& frames() {
  static const Frames f;
  return f;
}

FrameRelay& relay() {
  static FrameRelay r;
  return r;
}

// The stand-in and a plain WebSocket peer on one socket.
struct Direct {
  std::unique_ptr<FrameSocket> peer;
  std::unique_ptr<FrameSocket> relay_end;
  Direct() {
    const int fd = connect_loopback(relay().port());
    request_upgrade(fd, "/direct");
    peer = std::make_unique<FrameSocket>(fd);
    relay_end = relay().wait("/direct", 10s);
  }
};

Direct& direct() {
  static Direct d;
  return d;
}

// The service with one open tunnel: stand-in <-> service <-> the endpoint's socket.
struct Tunnel {
  tarnwick_test::TempDir dir;
  Listener endpoint{7657};
  std::unique_ptr<tarnwick_test::LiveProcess> service;
  std::unique_ptr<FrameSocket> listen;
  std::unique_ptr<FrameSocket> relay_end;
  std::unique_ptr<StreamSocket> local;

  Tunnel() {
    dir.write("journal/config/journal.json",
              nlohmann::json({{"link", {{"posture", "vorn"}, {"relay_url", relay().base_url()}}}}).dump());
    dir.write("journal/link/tokens/account.json", R"({"service_token":"bench"})");
    dir.write("journal/link/state.json", R"({"instance_id":"bench"})");
    tarnwick_test::ProcessSpec launch;
    launch.args = {"vorn", "service"};
    launch.env["TARNWICK_JOURNAL"] = dir / "journal";
    service = tarnwick_test::start_tarnwick(launch);
    listen = relay().wait("/session/listen", 10s);
    listen->write_frames(frame(kText, R"({"type":"incoming","tunnel_id":"b"})", false));
    relay_end = relay().wait("/tunnel/b", 10s);
    const std::string hello("\x16\x03\x01\x00\x00", 5);  // a TLS record head passes the first-bytes check
    relay_end->write_frames(frame(kBinary, hello, false));
    const int fd = endpoint.accept_fd(10s);
    if (fd < 0) throw std::runtime_error("the service never dialled 127.0.0.1:7657");
    local = std::make_unique<StreamSocket>(fd);
    local->read_exactly(hello.size());
  }

  // User and system time of the service so far, in seconds.
  double cpu_seconds() const {
    std::ifstream stat("/proc/" + std::to_string(service->pid()) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(all.substr(all.rfind(')') + 2));  // the name may hold spaces
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
};

Tunnel& tunnel() {
  static Tunnel t;
  return t;
}

// What the summary reports, by benchmark name: bytes per second, or seconds per round trip.
std::map<std::string, double>& figures() {
  static std::map<std::string, double> f;
  return f;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Moves kPerDirection bytes per iteration: `send` on a helper thread, `receive` here.
template <class Send, class Receive>
void stream(benchmark::State& state, const std::string& name, Send send, Receive receive) {
  double elapsed = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::thread sender(send);
    receive();
    sender.join();
    elapsed += seconds_since(start);
  }
  const double bytes = static_cast<double>(state.iterations() * kPerDirection);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  figures()[name] = bytes / elapsed;
}

void with_service_cpu(benchmark::State& state, const std::string& name, double per, auto&& run) {
  const double before = tunnel().cpu_seconds();
  run();
  const double used = tunnel().cpu_seconds() - before;
  state.counters["service_cpu_s"] = used;
  figures()[name + " cpu"] = used / per;
}

void BM_RelayToHome_Direct(benchmark::State& state) {
  auto& d = direct();
  stream(state, "relay-home direct", [&] { d.relay_end->write_frames_repeated(frames().from_relay, kRepeats * frames().from_relay.size()); },
         [&] { d.peer->read_payload(kPerDirection); });
}

void BM_HomeToRelay_Direct(benchmark::State& state) {
  auto& d = direct();
  stream(state, "home-relay direct", [&] { d.peer->write_frames_repeated(frames().to_relay, kRepeats * frames().to_relay.size()); },
         [&] { d.relay_end->read_payload(kPerDirection); });
}

void BM_RoundTrip100_Direct(benchmark::State& state) {
  auto& d = direct();
  const auto start = Clock::now();
  for (auto _ : state) {
    d.relay_end->write_frames(frames().small_from_relay);
    d.peer->read_payload(kRoundTrip);
    d.peer->write_frames(frames().small_to_relay);
    d.relay_end->read_payload(kRoundTrip);
  }
  figures()["round trip direct"] = seconds_since(start) / static_cast<double>(state.iterations());
}

void BM_RelayToHome_Service(benchmark::State& state) {
  auto& t = tunnel();
  with_service_cpu(state, "relay-home service", static_cast<double>(state.max_iterations * kPerDirection) / 1e9, [&] {
    stream(state, "relay-home service", [&] { t.relay_end->write_frames_repeated(frames().from_relay, kRepeats * frames().from_relay.size()); },
           [&] { t.local->read_exactly(kPerDirection); });
  });
}

void BM_HomeToRelay_Service(benchmark::State& state) {
  auto& t = tunnel();
  with_service_cpu(state, "home-relay service", static_cast<double>(state.max_iterations * kPerDirection) / 1e9, [&] {
    stream(state, "home-relay service", [&] { t.local->write_repeated(frames().raw, kPerDirection); },
           [&] { t.relay_end->read_payload(kPerDirection); });
  });
}

void BM_RoundTrip100_Service(benchmark::State& state) {
  auto& t = tunnel();
  const std::string reply(kRoundTrip, 'y');
  with_service_cpu(state, "round trip service", static_cast<double>(state.max_iterations), [&] {
    const auto start = Clock::now();
    for (auto _ : state) {
      t.relay_end->write_frames(frames().small_from_relay);
      t.local->read_exactly(kRoundTrip);
      t.local->write_all(reply);
      t.relay_end->read_payload(kRoundTrip);
    }
    figures()["round trip service"] = seconds_since(start) / static_cast<double>(state.iterations());
  });
}

constexpr int kStreamIterations = 5;
constexpr int kRoundTrips = 5000;

BENCHMARK(BM_RelayToHome_Direct)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kStreamIterations);
BENCHMARK(BM_HomeToRelay_Direct)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kStreamIterations);
BENCHMARK(BM_RoundTrip100_Direct)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(kRoundTrips);
BENCHMARK(BM_RelayToHome_Service)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kStreamIterations);
BENCHMARK(BM_HomeToRelay_Service)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kStreamIterations);
BENCHMARK(BM_RoundTrip100_Service)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(kRoundTrips);

void print_summary() {
  const auto& f = figures();
  const auto get = [&](const std::string& key) { return f.contains(key) ? f.at(key) : 0.0; };
  fmt::print("\nSummary (targets: each direction at least 0.5x direct, the round trip within 1.5x direct)\n");
  for (const std::string direction : {"relay-home", "home-relay"}) {
    const double plain = get(direction + " direct"), service = get(direction + " service");
    fmt::print("  {:<11} direct {:6.2f} GB/s  service {:6.2f} GB/s  ratio {:.2f}  service CPU {:.3f} s/GB\n",
               direction, plain / 1e9, service / 1e9, plain > 0 ? service / plain : 0.0,
               get(direction + " service cpu"));
    if (plain > 0 && plain < 2e9) fmt::print("  note: the direct {} figure is under 2 GB/s on this machine now\n", direction);
  }
  const double plain = get("round trip direct"), service = get("round trip service");
  fmt::print("  round trip  direct {:6.1f} us     service {:6.1f} us     ratio {:.2f}  service CPU {:.1f} us each\n",
             plain * 1e6, service * 1e6, plain > 0 ? service / plain : 0.0, get("round trip service cpu") * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  return 0;
}
