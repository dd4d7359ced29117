// One `tarn call` run against a fresh fake journal server, for table-driven end-to-end tests:
// the routes it answers, the requests it must receive (method, raw target and body, byte for
// byte, with a JSON Content-Type exactly when there is a body) and the three outputs.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_journal_server.h"
#include "tarnwick_core_tarn/tarn_home.h"

// Its own namespace: call_exchange.h declares records of the same names for other groups.
namespace tarnwick_tarn_test::table_run {

using tarnwick_tarn_test::TarnHome;

struct Route {
  std::string method;
  std::string path;
  tarnwick_test::Reply reply;
};

struct SentRequest {
  std::string method;
  std::string target;
  std::string body;  // empty: no body and no Content-Type
};

struct CallCase {
  std::vector<std::string> words;  // after "call"
  std::vector<Route> routes;
  std::vector<SentRequest> sent;
  std::string out;
  std::string err = "";
  int code = 0;
};

// The expected stdout of a JSON output: pretty, two spaces, non-ASCII escaped, key order kept.
inline std::string pretty(const nlohmann::ordered_json& value) { return value.dump(2, ' ', true) + "\n"; }

inline void expect_call(const CallCase& c) {
  SCOPED_TRACE(fmt::format("tarn call {}", fmt::join(c.words, " ")));
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  for (const Route& route : c.routes) server.on(route.method, route.path, route.reply);
  std::vector<std::string> args = {"call"};
  args.insert(args.end(), c.words.begin(), c.words.end());
  const auto r = home.tarn(args);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.exit_code, c.code);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), c.sent.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, c.sent[i].method);
    EXPECT_EQ(requests[i].target, c.sent[i].target);
    EXPECT_EQ(requests[i].body, c.sent[i].body);
    EXPECT_EQ(requests[i].header("Content-Type"),
              c.sent[i].body.empty() ? std::nullopt : std::optional<std::string>("application/json"));
  }
}

}  // namespace tarnwick_tarn_test::table_run
