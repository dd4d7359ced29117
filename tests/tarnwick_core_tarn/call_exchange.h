// One `tarn call` run against a fresh test journal server: the scripted replies go in, and the
// process's stdout, stderr, exit code and every request it sent come out, compared byte for byte.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "support/fake_journal_server.h"
#include "tarn_home.h"

namespace tarnwick_tarn_test {

struct ScriptedRoute {
  std::string method;
  std::string path;
  std::vector<tarnwick_test::Reply> replies;  // served in order, the last one repeating
};

struct CallCase {
  std::vector<std::string> args;  // the words after "call"
  Env env{};                      // besides HOME and TARNWICK_JOURNAL
  std::string stdin_text{};
  std::vector<ScriptedRoute> routes{};
  std::vector<std::string> requests{};  // "{method} {raw target}", then " {body}" when one was sent
  std::string out{};
  std::string err{};
  int code = 0;
};

inline std::string request_text(const tarnwick_test::RecordedRequest& request) {
  std::string text = request.method + " " + request.target;
  if (!request.body.empty()) text += " " + request.body;
  return text;
}

inline void expect_call(const CallCase& c) {
  SCOPED_TRACE(fmt::format("tarn call [{}]", fmt::join(c.args, "|")));
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  for (const ScriptedRoute& route : c.routes) server.on(route.method, route.path, route.replies);
  std::vector<std::string> args = {"call"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const auto r = home.tarn(args, c.env, c.stdin_text);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.exit_code, c.code);
  std::vector<std::string> sent;
  for (const auto& request : server.requests()) sent.push_back(request_text(request));
  EXPECT_EQ(sent, c.requests);
}

inline tarnwick_test::Reply json_reply(std::string_view body, int status = 200) {
  return tarnwick_test::Reply::raw(status, std::string(body), "application/json");
}

}  // namespace tarnwick_tarn_test
