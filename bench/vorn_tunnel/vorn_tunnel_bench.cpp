// One tunnel through the running service: test relay <-> vorn service <-> sink on 127.0.0.1:7657,
// against the same traffic over one plain loopback TCP connection between the same two helpers.
// Both sides are driven from this thread, so the figures include the same hand-offs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/live_process.h"
#include "support/socket_recorder.h"
#include "support/temp_dir.h"
#include "support/test_relay.h"

namespace {

using namespace std::chrono_literals;
using namespace tarnwick_test;

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kBurst = 16 * 1024 * 1024;

// The service with one open tunnel, set up once for every benchmark.
struct Tunnel {
  TempDir dir;
  TestRelay relay;
  std::unique_ptr<SocketRecorder> sink = SocketRecorder::tcp(7657);
  std::unique_ptr<LiveProcess> service;
  std::shared_ptr<RelayPeer> peer;
  std::shared_ptr<RecordedConnection> local;
  std::size_t local_seen = 0;

  Tunnel() {
    dir.write("journal/config/journal.json",
              nlohmann::json({{"link", {{"posture", "vorn"}, {"relay_url", relay.base_url()}}}}).dump());
    dir.write("journal/link/tokens/account.json", R"({"service_token":"bench"})");
    dir.write("journal/link/state.json", R"({"instance_id":"bench"})");
    ProcessSpec launch;
    launch.args = {"vorn", "service"};
    launch.env["TARNWICK_JOURNAL"] = dir / "journal";
    service = start_tarnwick(launch);
    auto listen = relay.wait_listen(0, 10s);
    if (!listen) throw std::runtime_error("no listen session");
    listen->send_text(R"({"type":"incoming","tunnel_id":"b"})");
    peer = relay.wait_tunnel("b", 10s);
    if (!peer) throw std::runtime_error("no tunnel");
    peer->send_binary(std::string("\x16\x03\x01\x00\x00", 5));
    local = sink->wait_connection(0, 10s);
    if (!local || !local->wait_bytes(5, 10s)) throw std::runtime_error("no local connection");
    local_seen = 5;
  }
};

Tunnel& tunnel() {
  static Tunnel t;
  return t;
}

// A plain loopback pair: a client socket and the recorder's end of it.
struct PlainPair {
  std::unique_ptr<SocketRecorder> server = SocketRecorder::tcp(0);
  int client = -1;
  std::shared_ptr<RecordedConnection> accepted;
  std::size_t seen = 0;

  PlainPair() {
    client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server->port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
    accepted = server->wait_connection(0, 10s);
  }
  ~PlainPair() { ::close(client); }
  void send(const std::string& bytes) const {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send");
      sent += static_cast<std::size_t>(n);
    }
  }
  void receive(std::size_t n) const {
    std::string buffer(kChunk, '\0');
    for (std::size_t got = 0; got < n;) {
      const ssize_t r = ::recv(client, buffer.data(), std::min(buffer.size(), n - got), 0);
      if (r <= 0) throw std::runtime_error("recv");
      got += static_cast<std::size_t>(r);
    }
  }
};

PlainPair& plain() {
  static PlainPair p;
  return p;
}

void BM_RelayToLocal_Tunnel(benchmark::State& state) {
  auto& t = tunnel();
  const std::string chunk(kChunk, 'r');
  for (auto _ : state) {
    for (std::size_t sent = 0; sent < kBurst; sent += kChunk) t.peer->send_binary(chunk);
    t.local_seen += kBurst;
    if (!t.local->wait_bytes(t.local_seen, 60s)) state.SkipWithError("bytes lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBurst));
}

void BM_RelayToLocal_PlainTcp(benchmark::State& state) {
  auto& p = plain();
  const std::string chunk(kChunk, 'r');
  for (auto _ : state) {
    for (std::size_t sent = 0; sent < kBurst; sent += kChunk) p.send(chunk);
    p.seen += kBurst;
    if (!p.accepted->wait_bytes(p.seen, 60s)) state.SkipWithError("bytes lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBurst));
}

void BM_LocalToRelay_Tunnel(benchmark::State& state) {
  auto& t = tunnel();
  const std::string burst(kBurst, 'l');
  for (auto _ : state) {
    t.local->send(burst);
    for (std::size_t got = 0; got < kBurst;) {
      auto m = t.peer->read(60s);
      if (!m || m->closed) {
        state.SkipWithError("tunnel ended");
        return;
      }
      got += m->bytes.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBurst));
}

void BM_LocalToRelay_PlainTcp(benchmark::State& state) {
  auto& p = plain();
  const std::string burst(kBurst, 'l');
  for (auto _ : state) {
    // The recorder's send blocks until the client reads: send from a helper thread.
    std::thread sender([&] { p.accepted->send(burst); });
    p.receive(kBurst);
    sender.join();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBurst));
}

void BM_RoundTrip100_Tunnel(benchmark::State& state) {
  auto& t = tunnel();
  const std::string message(100, 'x');
  for (auto _ : state) {
    t.peer->send_binary(message);
    t.local_seen += message.size();
    if (!t.local->wait_bytes(t.local_seen, 10s)) state.SkipWithError("bytes lost");
    t.local->send(message);
    auto back = t.peer->read(10s);
    if (!back || back->closed) state.SkipWithError("tunnel ended");
  }
}

void BM_RoundTrip100_PlainTcp(benchmark::State& state) {
  auto& p = plain();
  const std::string message(100, 'x');
  for (auto _ : state) {
    p.send(message);
    p.seen += message.size();
    if (!p.accepted->wait_bytes(p.seen, 10s)) state.SkipWithError("bytes lost");
    p.accepted->send(message);
    p.receive(message.size());
  }
}

BENCHMARK(BM_RelayToLocal_Tunnel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_RelayToLocal_PlainTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_LocalToRelay_Tunnel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_LocalToRelay_PlainTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_RoundTrip100_Tunnel)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_RoundTrip100_PlainTcp)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
