#include <algorithm>
#include <thread>

#include <fmt/core.h>

#include "vorn_service_fixture.h"

namespace tarnwick_test {
namespace {

constexpr char kStarting[] = "vorn service: starting; watching link posture\n";

std::string announce(const std::string& id) { return R"({"type":"incoming","tunnel_id":")" + id + R"("})"; }

// The health reports on the bus, in order.
std::vector<Json> health_reports(const std::vector<Json>& events) {
  std::vector<Json> out;
  for (const auto& e : events) {
    if (e.is_object() && e.value("event", "") == "health") out.push_back(e);
  }
  return out;
}

// The line after the first line equal to `line`, or "" when there is none.
std::string line_after(const std::vector<std::string>& lines, const std::string& line) {
  const auto it = std::find(lines.begin(), lines.end(), line);
  if (it == lines.end() || it + 1 == lines.end()) return "";
  return *(it + 1);
}

TEST_F(VornServiceTest, IdleWithoutTokenSaysSoOnceAtLevelZero) {
  write_config("vorn", relay().base_url());
  write_state("home-1");
  auto service = start();
  ASSERT_TRUE(service->wait_err("staying idle", kHangLimit));
  EXPECT_EQ(stop(*service), 0);
  EXPECT_EQ(service->err(), "vorn service: service token missing; staying idle\n");
  EXPECT_TRUE(relay().requests().empty());
}

TEST_F(VornServiceTest, MissingStateFileEndsTheServiceAsSupervisionFailure) {
  write_config("vorn", relay().base_url());
  write_token(kToken);
  auto service = start();
  EXPECT_EQ(service->wait_exit(kHangLimit), 75);
  EXPECT_EQ(service->err(), "vorn service failed: supervision\n");
  EXPECT_EQ(service->out(), "");
}

TEST_F(VornServiceTest, FullTunnelCarriesBytesBothWaysAndCloses) {
  write_ready_journal();
  bus();
  endpoint();
  auto service = start({"-v"});
  auto listen = relay().wait_listen(0, kHangLimit);
  ASSERT_NE(listen, nullptr);

  // The upgrade request, header by header.
  const RelayRequest& request = listen->request();
  EXPECT_EQ(request.target, std::string("/session/listen?instance=home-1&token=") + kToken);
  ASSERT_EQ(request.headers.size(), 6u);
  const std::vector<std::string> names = {"Host", "Connection", "Upgrade", "Sec-WebSocket-Version",
                                          "Sec-WebSocket-Key", "authorization"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(request.headers[i].first, names[i]);
  EXPECT_EQ(request.headers[0].second, fmt::format("127.0.0.1:{}", relay().port()));
  EXPECT_EQ(request.headers[1].second, "Upgrade");
  EXPECT_EQ(request.headers[2].second, "websocket");
  EXPECT_EQ(request.headers[3].second, "13");
  EXPECT_EQ(request.headers[4].second.size(), 24u);
  EXPECT_EQ(request.headers[5].second, std::string("Bearer ") + kToken);

  listen->send_pings(3);
  listen->send_text(announce("t1"));
  auto tunnel = relay().wait_tunnel("t1", kHangLimit);
  ASSERT_NE(tunnel, nullptr);
  EXPECT_EQ(tunnel->request().target, std::string("/tunnel/t1?instance=home-1&token=") + kToken);
  const std::string hello = std::string("\x16\x03\x01", 3) + std::string("\x00\x05", 2) + "hello";
  tunnel->send_binary(hello.substr(0, 3));
  tunnel->send_binary(hello.substr(3));
  auto local = endpoint().wait_connection(0, kHangLimit);
  ASSERT_NE(local, nullptr);
  ASSERT_TRUE(local->wait_bytes(hello.size(), kHangLimit));
  EXPECT_EQ(local->received(), hello);

  local->send("from home");
  auto reply = tunnel->read(kHangLimit);
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->closed);
  EXPECT_TRUE(reply->binary);
  EXPECT_EQ(reply->bytes, "from home");

  tunnel->send_binary("more");
  ASSERT_TRUE(local->wait_bytes(hello.size() + 4, kHangLimit));
  EXPECT_EQ(local->received(), hello + "more");

  tunnel->close();  // the relay side ends: the endpoint sees end of input, the tunnel closes
  EXPECT_TRUE(local->wait_eof(kHangLimit));
  ASSERT_TRUE(wait_bus_line(tunnel_line("tunnel_close", "t1")));
  ASSERT_TRUE(service->wait_err("tunnel_close", kHangLimit));
  // Everything emitted so far reaches the bus before the stop, so that only the disconnect's pair
  // is left for the drain at exit: the plain lines (a closing pair may overtake them) and the
  // report that carries the close out.
  ASSERT_TRUE(bus().wait_lines(
      [](const std::vector<std::string>& lines) {
        return std::find(lines.begin(), lines.end(), R"({"tract":"link","event":"connected"})") != lines.end() &&
               std::find(lines.begin(), lines.end(), tunnel_line("tunnel_pair", "t1")) != lines.end() &&
               !line_after(lines, tunnel_line("tunnel_close", "t1")).empty();
      },
      kHangLimit))
      << bus().all_received();

  EXPECT_EQ(stop(*service), 0);
  ASSERT_TRUE(wait_bus_ended());
  EXPECT_EQ(service->err(), std::string(kStarting) +
                                "vorn service: connecting\n"
                                "vorn service: connected\n"
                                "vorn service: tunnel_pair tunnel_id=\"t1\"\n"
                                "vorn service: tunnel_close tunnel_id=\"t1\"\n"
                                "vorn service: disconnect\n");
  const auto lines = bus().lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"({"tract":"link","event":"connecting"})");
  EXPECT_EQ(lines[1], R"({"tract":"link","event":"health","state":"connecting","listen_generation":1,)"
                      R"("last_successful_relay_tunnel_at":null,"last_relay_tunnel_error":null,)"
                      R"("last_relay_tunnel_error_at":null,"relay_tunnel_error_status":null,)"
                      R"("relay_admission_saturated_count":0})");
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"({"tract":"link","event":"connected"})"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), tunnel_line("tunnel_pair", "t1")), lines.end());
  // A closing line travels with the health report that follows it.
  const Json after_close = Json::parse(line_after(lines, tunnel_line("tunnel_close", "t1")));
  EXPECT_EQ(after_close["event"], "health");
  EXPECT_EQ(after_close["state"], "connected");
  EXPECT_TRUE(after_close["last_successful_relay_tunnel_at"].is_number_unsigned());
  EXPECT_TRUE(after_close["last_relay_tunnel_error"].is_null());
  const Json after_disconnect = Json::parse(line_after(lines, R"({"tract":"link","event":"disconnect"})"));
  EXPECT_EQ(after_disconnect["event"], "health");
  EXPECT_EQ(after_disconnect["state"], "reconnecting");
  expect_token_kept_out(*service);
}

TEST_F(VornServiceTest, TunnelNotStartingWithTlsRecordIsClosedWithoutDialling) {
  write_ready_journal();
  bus();
  endpoint();
  auto service = start({"-v"});
  auto listen = relay().wait_listen(0, kHangLimit);
  ASSERT_NE(listen, nullptr);
  listen->send_binary(R"({"type":"incoming","tunnel_id":42})");  // a Binary announcement with an integer id
  auto tunnel = relay().wait_tunnel("42", kHangLimit);
  ASSERT_NE(tunnel, nullptr);
  tunnel->send_binary("POST / HTTP/1.1\r\n");
  auto end = tunnel->read(kHangLimit);
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->closed);
  ASSERT_TRUE(service->wait_err("tunnel_close", kHangLimit));
  // A plain line: on the bus in its own time, not necessarily before the close.
  EXPECT_TRUE(wait_bus_line(R"({"tract":"link","event":"tunnel_unknown_prefix","prefix":"504f5354"})"))
      << bus().all_received();
  EXPECT_EQ(stop(*service), 0);
  EXPECT_EQ(service->err(), std::string(kStarting) +
                                "vorn service: connecting\n"
                                "vorn service: connected\n"
                                "vorn service: tunnel_pair tunnel_id=\"42\"\n"
                                "vorn service: tunnel_unknown_prefix prefix=\"504f5354\"\n"
                                "vorn service: tunnel_close tunnel_id=\"42\"\n"
                                "vorn service: disconnect\n");
  EXPECT_EQ(endpoint().connection_count(), 0u);
}

struct RefusalCase {
  std::string id;
  int status;
  std::string code;
  Json recorded_status;
};

TEST_F(VornServiceTest, RefusedTunnelUpgradesAreRecordedInHealth) {
  const RefusalCase cases[] = {
      {"r401", 401, "service_token_rejected", nullptr},
      {"r403", 403, "service_token_rejected", nullptr},
      {"r404", 404, "home_missing_mobile", nullptr},
      {"r409", 409, "relay_tunnel_rejected", 409},
  };
  write_ready_journal();
  bus();
  for (const auto& c : cases) relay().refuse_tunnel(c.id, c.status);
  auto service = start({"-d"});
  auto listen = relay().wait_listen(0, kHangLimit);
  ASSERT_NE(listen, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    listen->send_text(announce(c.id));
    ASSERT_TRUE(wait_bus_line(tunnel_line("tunnel_close", c.id)));
    // The report made right after the failure was recorded. Plain like the tunnel's pairing line
    // and so after it, but it may come after the close and the report that carries it out.
    const auto failed = wait_health_after(tunnel_line("tunnel_pair", c.id), [&](const Json& h) {
      return h["last_relay_tunnel_error"] == c.code && h["relay_tunnel_error_status"] == c.recorded_status;
    });
    ASSERT_TRUE(failed.has_value()) << bus().all_received();
    EXPECT_TRUE((*failed)["last_relay_tunnel_error_at"].is_number_unsigned());
    EXPECT_TRUE((*failed)["last_successful_relay_tunnel_at"].is_null());
    EXPECT_EQ((*failed)["state"], "connected");
  }
  EXPECT_EQ(stop(*service), 0);
  expect_token_kept_out(*service);
}

TEST_F(VornServiceTest, ThirtyFourSilentTunnelsSaturateTheGateTwiceAndStopAtOnce) {
  write_ready_journal();
  bus();
  endpoint();
  auto service = start({"-v"});
  auto listen = relay().wait_listen(0, kHangLimit);
  ASSERT_NE(listen, nullptr);
  for (int i = 0; i < 34; ++i) listen->send_text(announce(fmt::format("s{}", i)));
  ASSERT_TRUE(service->wait_err("admission_saturated reason=\"relay_admission_saturated\" count=2\n", kHangLimit));
  EXPECT_TRUE(service->wait_err("admission_saturated reason=\"relay_admission_saturated\" count=1\n", kHangLimit));
  EXPECT_TRUE(wait_bus_line(R"({"tract":"link","event":"admission_saturated","reason":"relay_admission_saturated","count":2})"))
      << bus().all_received();
  // 32 tunnels are still waiting for their first bytes: the stop ends their waits, so none of
  // them runs out of time and records the tunnel as unreachable.
  EXPECT_EQ(stop(*service), 0);
  EXPECT_TRUE(wait_bus_ended());
  for (const auto& report : health_reports(bus_events())) {
    EXPECT_TRUE(report["last_relay_tunnel_error"].is_null()) << report.dump();
  }
  const std::string err = service->err();
  std::size_t closes = 0;
  for (std::size_t at = 0; (at = err.find("vorn service: tunnel_close tunnel_id=", at)) != std::string::npos; ++at) ++closes;
  EXPECT_EQ(closes, 34u);
  EXPECT_EQ(endpoint().connection_count(), 0u);
}

TEST_F(VornServiceTest, SigtermWithTunnelsStillOpeningRecordsNoTunnelFailure) {
  write_ready_journal();
  bus();
  endpoint();
  relay().hang_tunnel("h");  // its upgrade is read but never answered
  auto service = start({"-v"});
  auto listen = relay().wait_listen(0, kHangLimit);
  ASSERT_NE(listen, nullptr);
  listen->send_text(announce("h"));
  for (int i = 0; i < 33; ++i) listen->send_text(announce(fmt::format("w{}", i)));
  // The 33rd silent tunnel is refused only while the other 32 hold admissions, waiting for
  // their first bytes.
  ASSERT_TRUE(service->wait_err("admission_saturated reason=\"relay_admission_saturated\" count=1\n", kHangLimit));
  ASSERT_TRUE(relay().wait_requests(1 + 1 + 33, kHangLimit));
  // Everything emitted so far reaches the bus first (a lagging queue lets closing pairs overtake
  // plain lines): health after connecting, after connected, after each of the 33 opened tunnels,
  // after the refusal and after the refused tunnel's close.
  ASSERT_TRUE(bus().wait_lines(
      [](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                 return line.find(R"("event":"health")") != std::string::npos;
               }) >= 37;
      },
      kHangLimit));

  EXPECT_EQ(stop(*service), 0);
  const std::string disconnect = R"({"tract":"link","event":"disconnect"})";
  ASSERT_TRUE(bus().wait_lines(
      [&](const std::vector<std::string>& lines) { return lines.size() >= 2 && lines[lines.size() - 2] == disconnect; },
      kHangLimit))
      << bus().all_received();
  const auto lines = bus().lines();
  const Json last = Json::parse(lines.back());
  EXPECT_EQ(last["event"], "health");
  EXPECT_EQ(last["state"], "reconnecting");
  EXPECT_TRUE(last["last_relay_tunnel_error"].is_null());
  EXPECT_TRUE(last["last_relay_tunnel_error_at"].is_null());
  EXPECT_TRUE(last["relay_tunnel_error_status"].is_null());
  EXPECT_EQ(last["relay_admission_saturated_count"], 1);
  for (const auto& report : health_reports(bus_events())) {
    EXPECT_TRUE(report["last_relay_tunnel_error"].is_null()) << report.dump();
  }
  std::size_t closes = 0;
  for (const auto& line : lines) {
    if (line.find(R"("event":"tunnel_close")") != std::string::npos) ++closes;
  }
  EXPECT_EQ(closes, 34u);
  EXPECT_EQ(endpoint().connection_count(), 0u);
}

TEST_F(VornServiceTest, SigtermDuringBackoffWithABusThatNeverReadsExitsAtOnce) {
  write_ready_journal();
  relay().refuse_listen(503);
  bus(/*reading=*/false);
  auto service = start({"-v"});
  ASSERT_TRUE(service->wait_err("vorn service: disconnect\n", kHangLimit));
  EXPECT_EQ(stop(*service), 0);
  EXPECT_EQ(service->err(), std::string(kStarting) + "vorn service: connecting\nvorn service: disconnect\n");
}

TEST_F(VornServiceTest, PostureSwitchedAwayAndBackStopsAndRestartsTheRelay) {
  write_ready_journal();
  bus();
  auto service = start({"-v"});
  auto first = relay().wait_listen(0, kHangLimit);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(service->wait_err("vorn service: connected\n", kHangLimit));
  write_config("direct", relay().base_url());
  auto end = first->read(kHangLimit);  // noticed at the next posture poll
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->closed);
  ASSERT_TRUE(service->wait_err("vorn service: disconnect\n", kHangLimit));
  write_config("vorn", relay().base_url());
  auto second = relay().wait_listen(1, kHangLimit);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(service->wait_err("vorn service: connected\nvorn service: connecting\nvorn service: connected\n", 0ms) ||
              service->wait_err("vorn service: disconnect\nvorn service: connecting\nvorn service: connected\n", kHangLimit));
  // The new client starts over: its first report counts one listen attempt again. That report is
  // a plain line, on the bus in its own time.
  const auto generation_one = [](const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find(R"("state":"connecting","listen_generation":1,)") != std::string::npos;
    });
  };
  EXPECT_TRUE(bus().wait_lines([&](const auto& lines) { return generation_one(lines) >= 2; }, kHangLimit))
      << bus().all_received();
  EXPECT_EQ(stop(*service), 0);
  EXPECT_EQ(service->err(), std::string(kStarting) +
                                "vorn service: connecting\n"
                                "vorn service: connected\n"
                                "vorn service: disconnect\n"
                                "vorn service: connecting\n"
                                "vorn service: connected\n"
                                "vorn service: disconnect\n");
  EXPECT_TRUE(wait_bus_ended());
  EXPECT_EQ(generation_one(bus().lines()), 2);
}

TEST_F(VornServiceTest, ClosedRelayPortShowsTheBackoffGaps) {
  write_config("vorn", "http://127.0.0.1:1");  // nothing listens on port 1
  write_token(kToken);
  write_state("home-1");
  auto service = start({"-v"});
  // When each attempt's "connecting" line appears.
  std::vector<std::chrono::steady_clock::time_point> attempts;
  const auto until = std::chrono::steady_clock::now() + kHangLimit;
  while (attempts.size() < 3 && std::chrono::steady_clock::now() < until) {
    const std::string err = service->err();
    std::size_t count = 0;
    for (std::size_t at = 0; (at = err.find("vorn service: connecting\n", at)) != std::string::npos; ++at) ++count;
    while (attempts.size() < count) attempts.push_back(std::chrono::steady_clock::now());
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_EQ(attempts.size(), 3u);
  const auto first_gap = attempts[1] - attempts[0];
  const auto second_gap = attempts[2] - attempts[1];
  // 1 s and 2 s, each jittered by x0.75..x1.25, plus the attempt itself and whatever a busy host
  // adds: only the lower bounds hold exactly (less the 2 ms polling of stderr). The second wait
  // is longer than the first can be, so the delay grew; the schedule itself is backoff_test's.
  EXPECT_GE(first_gap, 650ms);
  EXPECT_GE(second_gap, 1400ms);
  EXPECT_EQ(stop(*service), 0);
}

}  // namespace
}  // namespace tarnwick_test
