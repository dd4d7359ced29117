// `tarn call entities …` run as a real process against a fake journal server, and the checks
// the entities end-to-end tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "support/fake_journal_server.h"
#include "tarn_home.h"

namespace tarnwick_tarn_test {

// What one run should answer, byte for byte.
struct Answer {
  std::string out;
  std::string err;
  int code = 0;
};

// One request as the server should have seen it.
struct Sent {
  std::string method;
  std::string target;
  std::string body;
};

inline const std::string kNotRunning = "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n";

struct EntitiesRun {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;

  EntitiesRun() { server.write_port_file(home.journal); }

  // Scripts a JSON reply (given as text) for one route.
  void reply(std::string method, std::string path, std::string body, int status = 200) {
    server.on(std::move(method), std::move(path), tarnwick_test::Reply::raw(status, std::move(body), "application/json"));
  }

  tarnwick_test::ProcessResult call(std::vector<std::string> words, const Env& extra = {}) const {
    words.insert(words.begin(), {"call", "entities"});
    return home.tarn(std::move(words), extra);
  }

  // Runs `words`, checks the answer and that exactly `sent` arrived since the previous check.
  void expect(const std::vector<std::string>& words, const Answer& answer, const std::vector<Sent>& sent,
              const Env& extra = {}) {
    SCOPED_TRACE(fmt::format("entities [{}]", fmt::join(words, "|")));
    const auto r = call(words, extra);
    EXPECT_EQ(r.out, answer.out);
    EXPECT_EQ(r.err, answer.err);
    EXPECT_EQ(r.exit_code, answer.code);
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), seen_);
    std::vector<Sent> got;
    for (std::size_t i = seen_; i < requests.size(); ++i) {
      got.push_back({requests[i].method, requests[i].target, requests[i].body});
    }
    seen_ = requests.size();
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].method, sent[i].method);
      EXPECT_EQ(got[i].target, sent[i].target);
      EXPECT_EQ(got[i].body, sent[i].body);
    }
  }

 private:
  std::size_t seen_ = 0;
};

}  // namespace tarnwick_tarn_test
