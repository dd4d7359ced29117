// `tarn link serve` through the real binary against what a hostile neighbour does: a local program
// that uses up the gateway's descriptors, web pages of other origins that try to act on the home
// through it, and a home whose response headers carry line breaks.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "link_serve_rig.h"

namespace tarnwick_tarn_test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using tarnwick_test::LinkReply;
using tarnwick_test::LinkRequest;

// Sends `bytes` to the gateway and reads until it closes.
std::string send_to_gateway(std::uint16_t port, const std::string& bytes) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(bytes));
  socket.shutdown(asio::ip::tcp::socket::shutdown_send);
  std::string answer;
  boost::system::error_code ec;
  asio::read(socket, asio::dynamic_buffer(answer), ec);
  return answer;
}

std::string local_answer(int status, const std::string& reason, const std::string& body) {
  return fmt::format("HTTP/1.1 {} {}\r\nContent-Type: text/plain\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                     status, reason, body.size(), body);
}

// CPU time (user and system) the process has used so far.
std::chrono::duration<double> cpu_time(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold spaces; the fields after it are separated by single spaces.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  // utime and stime are fields 14 and 15 of the whole line, 12th and 13th after the name.
  const double ticks = std::stod(values.at(11)) + std::stod(values.at(12));
  return std::chrono::duration<double>(ticks / static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

std::size_t open_descriptors(pid_t pid) {
  const auto entries = std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid));
  return static_cast<std::size_t>(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)));
}

// The gateway with a home reachable over the LAN road, serving.
struct ServingGateway {
  tarnwick_test::FakeHome home;
  ServeRig rig{home, {{"127.0.0.1", home.tls_port()}}};
  std::unique_ptr<tarnwick_test::LiveProcess> serving = rig.start({"--direct"});

  bool started() const { return serving->wait_out(rig.startup_line(), 20s); }
  std::string own_origin() const { return fmt::format("http://127.0.0.1:{}", rig.port); }
  std::string request(const std::string& method, const std::string& path, const std::string& headers,
                      const std::string& body = "") const {
    return fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{}Content-Length: {}\r\n\r\n{}", method, path,
                       rig.port, headers, body.size(), body);
  }
  void end() const {
    serving->signal(SIGINT);
    EXPECT_EQ(serving->wait_exit(10s), std::optional<int>(0)) << serving->err();
  }
};

TEST(TarnLinkServeGuards, RunningOutOfDescriptorsCostsNoCpuAndServingResumes) {
#if defined(__SANITIZE_ADDRESS__)
  // The undefined-behaviour sanitizer checks a virtual call by testing, through a pipe it opens,
  // whether the object's type information is readable; with no descriptor to spare every such
  // check fails and ends the process. The optimised build runs this test.
  GTEST_SKIP() << "a sanitized process cannot run out of descriptors";
#endif
  ServingGateway gateway;
  ASSERT_TRUE(gateway.started()) << gateway.serving->err();
  ASSERT_EQ(curl(gateway.rig.port, "/warm").out, "ok");  // the carrier is up, as in use

  // A dozen descriptors to spare, then more connections than that, held open and silent.
  const pid_t pid = gateway.serving->pid();
  const rlim_t limit = open_descriptors(pid) + 12;
  // Only the soft limit: raising a hard limit again takes a privilege the test may not have.
  rlimit original{};
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &original), 0) << std::strerror(errno);
  const rlimit lowered{limit, original.rlim_max};
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr), 0) << std::strerror(errno);
  asio::io_context io;
  std::vector<asio::ip::tcp::socket> idle;
  for (int i = 0; i < 40; ++i) {
    idle.emplace_back(io).connect({asio::ip::make_address("127.0.0.1"), gateway.rig.port});
  }
  // Once its accepts fail, the gateway waits instead of retrying at once. (CPU time is a count
  // of what the process used, not a clock of how fast it ran, so a loaded machine only helps.)
  std::this_thread::sleep_for(300ms);
  const auto before = cpu_time(pid);
  std::this_thread::sleep_for(2s);
  const auto used = cpu_time(pid) - before;
  EXPECT_LT(used.count(), 0.2) << "CPU seconds over 2 s with descriptors exhausted";

  idle.clear();
  EXPECT_EQ(curl(gateway.rig.port, "/after").out, "ok") << gateway.serving->err();
  const auto requests = gateway.home.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().target, "/after");
  // The leak check of a sanitized gateway's exit needs descriptors of its own.
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &original, nullptr), 0) << std::strerror(errno);
  gateway.end();
}

TEST(TarnLinkServeGuards, OnlyItsOwnOriginActsThroughIt) {
  ServingGateway gateway;
  ASSERT_TRUE(gateway.started()) << gateway.serving->err();
  const std::string other_port = fmt::format("http://127.0.0.1:{}", free_port());
  struct OriginCase {
    std::string name;
    std::string request;
    bool served;
  };
  const std::vector<OriginCase> cases = {
      {"foreign origin without fetch metadata", gateway.request("POST", "/act", "Origin: https://evil.example\r\n", "a=1"),
       false},
      {"null origin", gateway.request("POST", "/act", "Origin: null\r\n", "a=1"), false},
      {"a page on another loopback port",
       gateway.request("POST", "/act", "Origin: " + other_port + "\r\nSec-Fetch-Site: same-site\r\n", "a=1"), false},
      {"same-site without origin", gateway.request("GET", "/img", "Sec-Fetch-Site: same-site\r\nSec-Fetch-Mode: no-cors\r\n"),
       false},
      {"same-origin POST",
       gateway.request("POST", "/act", "Origin: " + gateway.own_origin() + "\r\nSec-Fetch-Site: same-origin\r\n", "a=1"),
       true},
      {"a program without origin", gateway.request("POST", "/act", "", "a=1"), true},
  };
  std::size_t served = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = send_to_gateway(gateway.rig.port, c.request);
    if (c.served) {
      ++served;
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
      EXPECT_TRUE(answer.ends_with("\r\n\r\nok")) << answer;
    } else {
      EXPECT_EQ(answer, local_answer(403, "Forbidden", "forbidden"));
    }
    EXPECT_EQ(gateway.home.requests().size(), served);
  }
  gateway.end();
}

TEST(TarnLinkServeGuards, ALineBreakOrNulInAHomeHeaderGives502) {
  ServingGateway gateway;
  const std::vector<std::pair<std::string, std::string>> values = {
      {"lone LF", "text/html\nset-cookie: injected=1"},
      {"lone CR", "text/html\rset-cookie: injected=1"},
      {"NUL", std::string("text/html\0set-cookie: injected=1", 32)},
  };
  gateway.home.set_handler([&](const LinkRequest& request) {
    LinkReply reply;
    reply.body = "the broken answer's body";
    if (request.target != "/fine") reply.headers = {{"Content-Type", values.at(std::stoul(request.target.substr(1))).second}};
    return reply;
  });
  ASSERT_TRUE(gateway.started()) << gateway.serving->err();
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values[i].first);
    const std::string answer = send_to_gateway(gateway.rig.port, gateway.request("GET", fmt::format("/{}", i), ""));
    EXPECT_EQ(answer, local_answer(502, "Bad Gateway", "journal unreachable"));
    EXPECT_EQ(answer.find("injected"), std::string::npos);
  }
  EXPECT_TRUE(curl(gateway.rig.port, "/fine").out.ends_with("body"));
  EXPECT_EQ(gateway.home.connections(), 1);  // each broken answer ended its stream only
  gateway.end();
}

// A home's interim answer (100, 101) or a status outside the defined classes is a malformed head:
// the gateway's 502, and nothing of the head that follows (its cross-origin grants, its cookie
// for another domain) or of the body reaches the client.
TEST(TarnLinkServeGuards, AnInterimOrUnknownHomeStatusGives502) {
  ServingGateway gateway;
  const std::vector<std::pair<int, std::string>> answers = {
      {200, "HTTP/1.1 100 Continue\r\n\r\n"}, {101, ""}, {99, ""}, {1000, ""}};
  gateway.home.set_handler([&](const LinkRequest& request) {
    LinkReply reply;
    reply.body = "smuggled body";
    if (request.target == "/fine") return reply;
    std::tie(reply.status, reply.interim) = answers.at(std::stoul(request.target.substr(1)));
    reply.headers = {{"Access-Control-Allow-Origin", "https://evil.example"},
                     {"Access-Control-Allow-Credentials", "true"},
                     {"X-Injected", "1"},
                     {"Set-Cookie", "s=1; Domain=evil.example; Secure"}};
    return reply;
  });
  ASSERT_TRUE(gateway.started()) << gateway.serving->err();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(answers[i].first);
    const std::string answer = send_to_gateway(gateway.rig.port, gateway.request("GET", fmt::format("/{}", i), ""));
    EXPECT_EQ(answer, local_answer(502, "Bad Gateway", "journal unreachable"));
    for (const std::string word : {"evil", "Injected", "smuggled"}) EXPECT_EQ(answer.find(word), std::string::npos);
  }
  EXPECT_TRUE(curl(gateway.rig.port, "/fine").out.ends_with("body"));
  EXPECT_EQ(gateway.home.connections(), 1);  // each refused answer ended its stream only
  gateway.end();
}

}  // namespace
}  // namespace tarnwick_tarn_test
