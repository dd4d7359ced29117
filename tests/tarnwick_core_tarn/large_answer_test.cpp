// Journal answers past the bound end a command with its own message and code 1 under an
// address-space limit, whatever the answer declares or however long it streams or its framing
// runs: never a signal, and never read as a journal that is not running.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/fake_journal_server.h"
#include "support/hostile_answers.h"
#include "support/process.h"
#include "tarn_home.h"

namespace tarnwick_tarn_test {
namespace {

using namespace std::chrono_literals;
using tarnwick_test::Reply;

constexpr std::string_view kTooLarge = "The journal's answer was too large (more than 64 MiB).\n";
constexpr std::string_view kMalformed = "The journal's answer could not be read (malformed HTTP).\n";
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(LargeAnswer, PastTheBoundIsRefusedWithItsOwnMessage) {
  std::string zeros = "[";  // sent over and over: "[0,0,…"
  for (int i = 0; i < 32768; ++i) zeros += "0,";
  const struct {
    std::string name;
    Reply reply;
  } cases[] = {
      {"declared 1,200,000,000 bytes", Reply::raw(200, "0123456789").declaring(1'200'000'000)},
      {"declared 18e18 bytes", Reply::raw(200, "0123456789").declaring(18'000'000'000'000'000'000u)},
      {"chunked, endless", Reply::raw(200, zeros).with_fault(Reply::Fault::Endless)},
      {"close-delimited, endless", Reply::raw(200, zeros).close_delimited().with_fault(Reply::Fault::Endless)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TarnHome home;
    tarnwick_test::FakeJournalServer server;
    server.write_port_file(home.journal);
    server.on("GET", "/app/body/api/status", c.reply);
    tarnwick_test::ProcessSpec launch{.args = {"__tarnwick_identity=tarn", "call", "body", "status"}, .env = home.env()};
    launch.time_limit = 120s;
    launch.memory_limit_mb = 1024;
    const auto r = tarnwick_test::run_tarnwick(launch);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kTooLarge);
    EXPECT_EQ(r.exit_code, 1);
  }
}

// Import reads its answers through its own failure texts: the bound's message is among them.
TEST(LargeAnswer, AnImportSaysSo) {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  // A path that is no file here is staged by its path.
  server.on("POST", "/app/import/api/save-path", Reply::raw(200, "0123456789").declaring(1'200'000'000));
  tarnwick_test::ProcessSpec launch{.args = {"__tarnwick_identity=tarn", "import", "/nowhere/clip.mov"},
                                    .env = home.env()};
  launch.time_limit = 120s;
  launch.memory_limit_mb = 1024;
  const auto r = tarnwick_test::run_tarnwick(launch);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, fmt::format("tarn import: failed to stage import: {}", kTooLarge));
  EXPECT_EQ(r.exit_code, 1);
}

// A gigabyte of framing (a head line, a chunk extension, trailer fields) or framing the parser
// refuses, on each road an answer comes by, under a 400 MiB address-space limit: a short call and
// an import say the answer is malformed; the chat, whose event stream is only progress, goes on
// without it and finds its answer in the session.
TEST(LargeAnswer, FramingPastItsBoundIsMalformedOnEveryRoad) {
  std::vector<tarnwick_test::HostileAnswer> answers = tarnwick_test::framing_floods(kGiB);
  for (auto& malformed : tarnwick_test::malformed_framings()) answers.push_back(std::move(malformed));
  const nlohmann::json session{{"latest_tarn_message", {{"use_id", "t1"}, {"text", "kept"}}}};
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string method, path;
    std::string out, err;
    int exit_code;
  } roads[] = {
      {"call", {"call", "body", "status"}, "GET", "/app/body/api/status", "", std::string(kMalformed), 1},
      {"import",
       {"import", "/nowhere/clip.mov"},  // no file here: staged by its path
       "POST",
       "/app/import/api/save-path",
       "",
       fmt::format("tarn import: failed to stage import: {}", kMalformed),
       1},
      {"chat", {"chat", "hi"}, "GET", "/sse/events", "kept\n", "Live progress was unavailable.\n", 0},
  };
  for (const auto& road : roads) {
    for (const auto& answer : answers) {
      SCOPED_TRACE(fmt::format("{}: {}", road.name, answer.name));
      TarnHome home;
      tarnwick_test::FakeJournalServer server;
      server.write_port_file(home.journal);
      server.on(road.method, road.path, answer.reply);
      server.on("POST", "/api/chat", tarnwick_test::Reply::json(200, {{"use_id", "t1"}}));
      server.on("GET", "/api/chat/session", tarnwick_test::Reply::json(200, session));
      tarnwick_test::ProcessSpec launch{.args = road.args, .env = home.env()};
      launch.args.insert(launch.args.begin(), "__tarnwick_identity=tarn");
      launch.time_limit = 120s;
      launch.memory_limit_mb = 400;
      const auto r = tarnwick_test::run_tarnwick(launch);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.out, road.out);
      EXPECT_EQ(r.err, road.err);
      EXPECT_EQ(r.exit_code, road.exit_code);
    }
  }
}

// An answer within its bound that does not fit in the memory left is a message, never a signal:
// 60 MiB of 100-byte strings under a 150 MiB address-space limit.
TEST(LargeAnswer, AnAnswerBeyondTheMemoryLeftSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized child ends on a failed allocation instead of reporting it";
#endif
  const std::string element = fmt::format("\"{}\"", std::string(98, 's'));
  std::string body = "[" + element;
  while (body.size() < (std::size_t{60} << 20)) body += "," + element;
  body += "]";
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  server.on("GET", "/app/body/api/status", Reply::raw(200, body, "application/json"));
  tarnwick_test::ProcessSpec launch{.args = {"__tarnwick_identity=tarn", "call", "body", "status"}, .env = home.env()};
  launch.time_limit = 120s;
  launch.memory_limit_mb = 150;
  const auto r = tarnwick_test::run_tarnwick(launch);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "There was not enough memory to read the journal's answer.\n");
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace tarnwick_tarn_test
