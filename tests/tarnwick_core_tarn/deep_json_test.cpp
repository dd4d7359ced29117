// JSON nested far deeper than any writer could follow, at every road where `tarn` reads JSON
// from outside: journal replies, the event stream, the user's own JSON, and the link's replies
// and files. Each run ends with that road's ordinary text for malformed input and its exit code,
// with no signal and within a small memory bound; the same shapes at an ordinary depth still
// print as before.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "support/fake_journal_server.h"
#include "support/fake_pairing_home.h"
#include "support/live_process.h"
#include "support/observer_bundle.h"
#include "support/pair_links.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"
#include "support/test_tokens.h"
#include "link_serve_rig.h"
#include "tarn_home.h"
#include "tarnwick_core_support/hex.h"
#include "vorn_core/ca.h"
#include "vorn_core/settings.h"

namespace tarnwick_tarn_test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using tarnwick_test::Reply;
namespace hex = tarnwick_core_support::hex;

constexpr std::size_t kDeep = 100'000;
constexpr std::size_t kOrdinary = 20;
constexpr std::size_t kMemoryLimitMb = 1024;  // the child is stopped here
// What a deep value may cost over the same command given the ordinary one.
constexpr long kDeepAllowanceKb = 64 * 1024;

const std::string kUnreadableReply = "I couldn't read the journal response.\n";
const std::string kUnreadableError = "The journal returned an unreadable error.\n";

// Arrays nested `depth` levels around the text "core".
std::string nested(std::size_t depth) { return std::string(depth, '[') + R"("core")" + std::string(depth, ']'); }

tarnwick_test::ProcessResult run_bounded(const TarnHome& home, std::vector<std::string> args, std::string stdin_text = "") {
  args.insert(args.begin(), "__tarnwick_identity=tarn");
  tarnwick_test::ProcessSpec launch{.args = std::move(args), .env = home.env(), .stdin_text = std::move(stdin_text)};
  launch.time_limit = 60s;
  launch.memory_limit_mb = kMemoryLimitMb;
  return tarnwick_test::run_tarnwick(launch);
}

// A journal-server road: the command, the route it reads and the reply holding the nested value.
struct ReplyCase {
  std::vector<std::string> args;  // of `tarn`
  std::string method;
  std::string path;
  int status;
  std::function<std::string(const std::string& nested)> body;
  // Deep: the road's own texts and code.
  std::string deep_out;
  std::string deep_err;
  int deep_code;
  // Ordinary depth: the exit code, and the whole stdout when it is the value printed whole (else
  // the value's innermost text must show on stdout or stderr).
  int ordinary_code = 0;
  std::function<std::string(const std::string& nested)> ordinary_out = nullptr;
};

std::string wrapped(const std::string& before, const std::string& value, const std::string& after) {
  return before + value + after;
}

// `--json` output of a value printed whole: pretty, two spaces, non-ASCII escaped.
std::string pretty_text(const std::string& text) { return Json::parse(text).dump(2, ' ', true) + "\n"; }

const std::vector<ReplyCase>& reply_cases() {
  static const std::vector<ReplyCase> cases = {
      {{"call", "profile", "brief", "A"}, "GET", "/api/profile/A/brief", 200,
       [](const std::string& v) { return wrapped(R"({"name":"A","description":)", v, "}"); }, "", kUnreadableReply,
       1},
      {{"call", "profile", "brief", "A", "--json"}, "GET", "/api/profile/A/brief", 200,
       [](const std::string& v) { return wrapped(R"({"name":"A","summary":)", v, "}"); }, "", kUnreadableReply, 1, 0,
       [](const std::string& v) { return wrapped(R"({"name": "A", "summary": )", v, "}\n"); }},
      {{"call", "ledger", "get", "L1"}, "GET", "/api/ledger/L1", 404,
       [](const std::string& v) { return wrapped(R"({"error":)", v, "}"); }, "", kUnreadableError, 1, 1},
      {{"call", "entities", "list", "work"}, "GET", "/app/entities/api/work", 200,
       [](const std::string& v) { return wrapped(R"({"attached":[{"name":"Ann","type":"Person","description":)", v, "}]}"); },
       "", kUnreadableReply, 1},
      {{"call", "settings", "processing", "show"}, "GET", "/app/settings/api/processing", 200,
       [](const std::string& v) { return wrapped(R"({"mode":)", v, "}"); }, "", kUnreadableReply, 1, 0,
       [](const std::string& v) { return pretty_text(wrapped(R"({"mode":)", v, "}")); }},
      {{"call", "body", "status", "--json"}, "GET", "/app/body/api/status", 200,
       [](const std::string& v) { return wrapped(R"({"imports":[],"z":)", v, "}"); }, "", kUnreadableReply, 1, 0,
       [](const std::string& v) { return pretty_text(wrapped(R"({"imports":[],"z":)", v, "}")); }},
      {{"call", "speakers", "status"}, "GET", "/app/speakers/api/status", 200,
       [](const std::string& v) { return wrapped(R"({"owner":)", v, "}"); }, "", kUnreadableReply, 1},
      {{"call", "facets", "list-candidates"}, "GET", "/app/curation/api/facet/candidates", 200,
       [](const std::string& v) { return wrapped(R"({"items":[{"name":"x","status":"open","last_surfaced":)", v, "}]}"); },
       "", kUnreadableReply, 1},
      {{"call", "activities", "get", "s1", "--day", "20240101", "--facet", "work", "--json"}, "GET",
       "/app/activities/api/day/20240101/record/s1", 200,
       [](const std::string& v) { return wrapped(R"({"record":{"id":"s1","details":)", v, "}}"); }, "",
       kUnreadableReply, 1, 0,
       [](const std::string& v) { return pretty_text(wrapped(R"({"id":"s1","details":)", v, "}")); }},
      {{"import", "clip.mov", "--json"}, "POST", "/app/import/api/save-path", 200,
       [](const std::string& v) { return wrapped(R"({"status":"duplicate","duplicate":)", v, "}"); }, "",
       "tarn import: couldn't read journal response\n", 1, 0,
       [](const std::string& v) { return wrapped(R"({"duplicate": )", v, R"(, "status": "duplicate"})" "\n"); }},
  };
  return cases;
}

void expect_innermost_shown(const tarnwick_test::ProcessResult& r) {
  EXPECT_NE((r.out + r.err).find("core"), std::string::npos) << r.out << r.err;
}

TEST(DeepJson, JournalReplies) {
  for (const ReplyCase& c : reply_cases()) {
    SCOPED_TRACE(fmt::format("tarn {}", fmt::join(c.args, " ")));
    long ordinary_peak_kb = 0;
    for (const std::size_t depth : {kOrdinary, kDeep}) {
      SCOPED_TRACE(depth);
      TarnHome home;
      tarnwick_test::FakeJournalServer server;
      server.write_port_file(home.journal);
      server.on(c.method, c.path, Reply::raw(c.status, c.body(nested(depth)), "application/json"));
      const auto r = run_bounded(home, c.args);
      EXPECT_EQ(r.signal, 0);
      EXPECT_FALSE(r.timed_out);
      if (depth == kOrdinary) {
        ordinary_peak_kb = r.peak_rss_kb;
        EXPECT_EQ(r.exit_code, c.ordinary_code) << r.err;
        if (c.ordinary_out) {
          EXPECT_EQ(r.out, c.ordinary_out(nested(depth)));
        } else {
          expect_innermost_shown(r);
        }
      } else {
        EXPECT_EQ(r.out, c.deep_out);
        EXPECT_EQ(r.err, c.deep_err);
        EXPECT_EQ(r.exit_code, c.deep_code);
        EXPECT_LT(r.peak_rss_kb, ordinary_peak_kb + kDeepAllowanceKb);
      }
      EXPECT_FALSE(server.requests().empty());
    }
  }
}

// The user's own JSON: an option's value (a single argument holds at most 128 KiB, hence a
// little less depth there) and a patch piped to standard input.
TEST(DeepJson, TheUsersOwnJson) {
  constexpr std::size_t kDeepArgument = 65'000;
  struct Case {
    std::function<std::vector<std::string>(const std::string& nested)> args;
    std::string stdin_text_prefix;  // standard input: this, the value, "}" (empty: none)
    std::string method;
    std::string path;
    std::size_t deep;
    std::string deep_err;
    int deep_code;
  };
  const Case cases[] = {
      {[](const std::string& v) { return std::vector<std::string>{"call", "awareness", "log", "k", "--data", v}; }, "",
       "POST", "/app/awareness/api/log", kDeepArgument, "Error: --data must be valid JSON\n", 1},
      {[](const std::string&) {
         return std::vector<std::string>{"call", "activities", "update", "s1", "--day", "20240101", "--facet", "work"};
       },
       R"({"details":)", "POST", "/app/activities/api/day/20240101/record/s1/update", kDeep,
       "Error: invalid JSON on stdin: nesting exceeds 112 levels\n", 1},
  };
  for (const Case& c : cases) {
    long ordinary_peak_kb = 0;
    for (const std::size_t depth : {kOrdinary, c.deep}) {
      SCOPED_TRACE(fmt::format("{} at depth {}", c.path, depth));
      TarnHome home;
      tarnwick_test::FakeJournalServer server;
      server.write_port_file(home.journal);
      server.on(c.method, c.path, Reply::raw(200, R"({"ok":true,"id":"s1"})", "application/json"));
      const std::string value = nested(depth);
      const std::string stdin_text = c.stdin_text_prefix.empty() ? "" : c.stdin_text_prefix + value + "}";
      const auto r = run_bounded(home, c.args(value), stdin_text);
      EXPECT_EQ(r.signal, 0);
      EXPECT_FALSE(r.timed_out);
      const auto requests = server.requests();
      if (depth == kOrdinary) {
        ordinary_peak_kb = r.peak_rss_kb;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The value reached the server as it was given.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].body.find(Json::parse(value).dump()), std::string::npos) << requests[0].body;
      } else {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.deep_err);
        EXPECT_EQ(r.exit_code, c.deep_code);
        EXPECT_LT(r.peak_rss_kb, ordinary_peak_kb + kDeepAllowanceKb);
        EXPECT_TRUE(requests.empty());
      }
    }
  }
}

// JSON the user gives may nest 112 levels, so that the server's echo of it, wrapped in its record
// and its reply, still reads: a value at that limit is sent and its echo printed; one level more
// is refused before anything is sent.
TEST(DeepJson, WhatTheUserSendsReadsBack) {
  constexpr std::size_t kUserLimit = 112;
  struct Case {
    std::function<std::vector<std::string>(const std::string& value)> args;
    bool on_stdin;     // the value goes to standard input, else into the arguments
    std::size_t wrap;  // levels the user's text puts around the nested arrays
    std::string path;
    std::string refusal;
  };
  const Case cases[] = {
      {[](const std::string&) {
         return std::vector<std::string>{"call", "activities", "update", "s1", "--day", "20240101", "--facet", "work",
                                         "--json"};
       },
       true, 1, "/app/activities/api/day/20240101/record/s1/update",
       "Error: invalid JSON on stdin: nesting exceeds 112 levels\n"},
      {[](const std::string& v) { return std::vector<std::string>{"call", "awareness", "log", "k", "--data", v}; },
       false, 0, "/app/awareness/api/log", "Error: --data must be valid JSON\n"},
  };
  for (const Case& c : cases) {
    for (const std::size_t depth : {kUserLimit, kUserLimit + 1}) {
      SCOPED_TRACE(fmt::format("{} at depth {}", c.path, depth));
      const std::string arrays = nested(depth - c.wrap);
      const std::string value = c.wrap == 1 ? R"({"details":)" + arrays + "}" : arrays;
      // The server echoes what it stored two levels down, as a record would hold it.
      const Json stored = Json::parse(value, nullptr, true, false);
      const Json echo = {{"record", {{"id", "s1"}, {"applied", stored}}}, {"markdown", "# s1"}};
      TarnHome home;
      tarnwick_test::FakeJournalServer server;
      server.write_port_file(home.journal);
      server.on("POST", c.path, Reply::raw(200, echo.dump(), "application/json"));
      const auto r = run_bounded(home, c.args(value), c.on_stdin ? value : "");
      EXPECT_EQ(r.signal, 0);
      EXPECT_FALSE(r.timed_out);
      const auto requests = server.requests();
      if (depth == kUserLimit) {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, (c.on_stdin ? echo["record"] : echo).dump(2, ' ', true) + "\n");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].body.find(stored.dump()), std::string::npos);
      } else {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.refusal);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(requests.empty());
      }
    }
  }
}

// A chat answer whose event nests too deep is malformed on the event stream: it is dropped like
// any event that is not one JSON object, and the answer that follows it is the one shown.
TEST(DeepJson, TheChatEventStream) {
  for (const std::size_t depth : {kOrdinary, kDeep}) {
    SCOPED_TRACE(depth);
    TarnHome home;
    tarnwick_test::FakeJournalServer server;
    server.write_port_file(home.journal);
    server.serve_events("/sse/events");
    const std::string deep_answer = R"(data: {"tract":"chat","event":"tarn_message","origin":{"logical_use_id":"t1"},)"
                                    R"("text":"the nested one","extra":)" + nested(depth) + "}\n\n";
    const std::string finish = R"(data: {"tract":"cortex","event":"finish","chat_proxy":true,"use_id":"t1",)"
                               R"("result":"the one after"})" "\n\n";
    server.on("POST", "/api/chat", Reply::raw(200, R"({"use_id":"t1"})", "application/json")
                                       .then_push_events(deep_answer + finish));
    const auto r = run_bounded(home, {"chat", "hi"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, depth == kOrdinary ? "the nested one\n" : "the one after\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
  }
}

namespace certs = tarnwick_test::certs;
namespace fs = std::filesystem;

// A bundle under the home's credential root whose peer.json carries `extra` beside what
// `tarn link join` writes.
void write_bundle_with(const TarnHome& home, const std::string& label, const std::string& extra) {
  static const certs::Certificate ca = certs::home_ca();
  static const certs::Certificate device = certs::make({.common_name = "desk", .extended_key_usages = {"clientAuth"}}, &ca);
  const fs::path directory = tarnwick_test::write_observer_bundle(
      home.home + "/.config/tarnwick-observer/vorn", label,
      {.private_key_pem = device.key.pkcs8_pem(), .cert_pem = device.pem, .chain_pem = ca.pem});
  std::ofstream(directory / "peer.json", std::ios::binary | std::ios::trunc)
      << R"({"label":")" << label << R"(","instance_id":"inst-1","home_label":"Home","local_endpoints":[],"extra":)"
      << extra << "}\n";
}

std::vector<std::string> serve_args(std::uint16_t port, std::vector<std::string> more) {
  std::vector<std::string> args = {"__tarnwick_identity=tarn", "link", "serve", "--port", std::to_string(port)};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

Env serve_env(const TarnHome& home) { return home.env({{"XDG_CONFIG_HOME", home.home + "/.config"}}); }

tarnwick_test::ProcessResult run_serve(const TarnHome& home, std::uint16_t port, std::vector<std::string> more) {
  tarnwick_test::ProcessSpec launch{.args = serve_args(port, std::move(more)), .env = serve_env(home)};
  launch.time_limit = 60s;
  launch.memory_limit_mb = kMemoryLimitMb;
  return tarnwick_test::run_tarnwick(launch);
}

std::string startup_line(std::uint16_t port, const std::string& label) {
  return fmt::format("forwarding 127.0.0.1:{} -> home {} over pl\n", port, label);
}

// One deep peer.json fails the bundle it is in, named by label; a scan of all bundles skips it.
TEST(DeepJson, TheBundlesPeerFile) {
  for (const std::size_t depth : {kOrdinary, kDeep}) {
    SCOPED_TRACE(depth);
    TarnHome home;
    write_bundle_with(home, "deep", nested(depth));
    write_bundle_with(home, "desk", "null");
    std::uint16_t port = free_port();
    const std::string directory = home.home + "/.config/tarnwick-observer/vorn/deep";

    const auto named = depth == kDeep ? run_serve(home, port, {"--direct", "--label", "deep"})
                                      : tarnwick_test::ProcessResult{};
    if (depth == kDeep) {
      EXPECT_EQ(named.signal, 0);
      EXPECT_EQ(named.out, "");
      EXPECT_EQ(named.err, fmt::format("invalid link bundle for label 'deep' at {0}: invalid peer.json in {0}: "
                                       "nesting exceeds 128 levels. Run `tarn link join` to pair this device.\n",
                                       directory));
      EXPECT_EQ(named.exit_code, 1);
    }

    // Without a label: the deep bundle is skipped and the other one serves; at an ordinary
    // depth both count, as before.
    if (depth == kOrdinary) {
      const auto both = run_serve(home, port, {"--direct"});
      EXPECT_EQ(both.err, "multiple observer link bundles found: deep, desk. Pass --label to choose one.\n");
      EXPECT_EQ(both.exit_code, 1);
      continue;
    }
    auto serving = start_serving(port, [&] {
      tarnwick_test::ProcessSpec launch{.args = serve_args(port, {"--direct"}), .env = serve_env(home)};
      launch.memory_limit_mb = kMemoryLimitMb;
      return launch;
    });
    ASSERT_TRUE(serving->wait_out(startup_line(port, "desk"), 30s)) << serving->err();
    serving->signal(SIGTERM);
    EXPECT_EQ(serving->wait_exit(10s), std::optional<int>(0));
    EXPECT_EQ(serving->err(), "");
  }
}

// The relay's enrolment reply nested too deep is a failed enrolment, reported before serving; at
// an ordinary depth the same reply enrols and serving starts.
TEST(DeepJson, TheRelaysEnrolmentReply) {
  const std::string token = tarnwick_test::tokens::token_with_times(1, 4'000'000'000);
  for (const std::size_t depth : {kOrdinary, kDeep}) {
    SCOPED_TRACE(depth);
    TarnHome home;
    write_bundle_with(home, "desk", "null");
    tarnwick_test::TestRelay relay;
    relay.script_control("/enroll/device", tarnwick_test::json_reply(200, R"({"device_token":")" + token +
                                                                              R"(","extra":)" + nested(depth) + "}"));
    std::uint16_t port = free_port();
    std::size_t enrolments = 1;  // one per start: each start enrols before it binds its port
    if (depth == kOrdinary) {
      enrolments = 0;
      auto serving = start_serving(port, [&] {
        ++enrolments;
        return tarnwick_test::ProcessSpec{.args = serve_args(port, {"--relay-url", relay.base_url()}),
                                          .env = serve_env(home)};
      });
      ASSERT_TRUE(serving->wait_out(startup_line(port, "desk"), 30s)) << serving->err();
      serving->signal(SIGTERM);
      EXPECT_EQ(serving->wait_exit(10s), std::optional<int>(0));
      EXPECT_EQ(serving->err(), "");
    } else {
      const auto r = run_serve(home, port, {"--relay-url", relay.base_url()});
      EXPECT_EQ(r.signal, 0);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Link credential or relay enrollment failed. Re-run tarn link join if retrying does not fix it.\n");
      EXPECT_EQ(r.exit_code, 1);
    }
    EXPECT_EQ(relay.control_requests().size(), enrolments);
  }
}

// A home's pairing reply whose local endpoints nest too deep is a pairing failure of the JSON
// kind and nothing is written; at an ordinary depth the same reply pairs.
TEST(DeepJson, TheHomesPairingReply) {
  constexpr std::array<std::uint8_t, 16> kSecret = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const certs::Certificate ca = certs::home_ca();
  const certs::Certificate leaf = certs::server_leaf(ca);
  std::array<std::uint8_t, 16> pin{};
  const auto digest = certs::sha256(ca.der);
  std::copy_n(digest.begin(), 16, pin.begin());
  for (const std::size_t depth : {kOrdinary, kDeep}) {
    SCOPED_TRACE(depth);
    tarnwick_test::FakePairingHome pairing_home(ca, {leaf.pem + ca.pem, leaf.key.pkcs8_pem()}, hex::encode_lower(kSecret));
    pairing_home.set_behaviour({.edit_reply_text = [depth](std::string text) {
      const std::string endpoints = R"("local_endpoints":[)";
      const auto at = text.find(endpoints);
      EXPECT_NE(at, std::string::npos) << text;
      if (at != std::string::npos) text.insert(at + endpoints.size(), nested(depth) + ",");
      return text;
    }});
    TarnHome home;
    const std::string code = tarnwick_test::pair_links::pair_link(
        std::string(vorn_core::settings::kPairLinkOrigin) + "/p#",
        tarnwick_test::pair_links::lan_blob({{127, 0, 0, 1}}, pairing_home.port(), pin, kSecret));
    tarnwick_test::ProcessSpec launch{.args = {"__tarnwick_identity=tarn", "link", "join", "--code", code, "--label", "desk"},
                                      .env = home.env()};
    launch.time_limit = 60s;
    launch.memory_limit_mb = kMemoryLimitMb;
    const auto r = tarnwick_test::run_tarnwick(launch);
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
    const fs::path bundle = fs::path(home.home) / ".config/tarnwick-observer/vorn/desk";
    if (depth == kOrdinary) {
      EXPECT_EQ(r.out, "Linked desk.\nCredentials: " + bundle.string() + "\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_code, 0);
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Pairing failed (json). Generate a new pair code and retry.\n");
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_FALSE(fs::exists(bundle));
    }
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
