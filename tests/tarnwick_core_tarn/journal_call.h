// A `tarn call` against a fake journal server: a temporary home whose journal points `tarn` at
// the server's port. Tests script replies, run the real binary and read the recorded requests.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_journal_server.h"
#include "tarn_home.h"

namespace tarnwick_tarn_test {

struct Outcome {
  std::string out;
  std::string err;
  int exit_code = 0;
  bool operator==(const Outcome&) const = default;
};

inline void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{out=" << ::testing::PrintToString(o.out) << ", err=" << ::testing::PrintToString(o.err)
      << ", exit=" << o.exit_code << "}";
}

struct JournalCall {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;

  JournalCall() { server.write_port_file(home.journal); }

  // `tarn call words...`.
  Outcome call(std::vector<std::string> words, const Env& extra = {}) {
    words.insert(words.begin(), "call");
    const auto r = home.tarn(std::move(words), extra);
    return Outcome{r.out, r.err, r.exit_code};
  }

  std::vector<tarnwick_test::RecordedRequest> requests() const { return server.requests(); }
  // The recorded requests as "METHOD target" texts.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) out.push_back(request.method + " " + request.target);
    return out;
  }
};

inline Outcome ok(std::string out) { return Outcome{std::move(out), "", 0}; }
inline Outcome failed(std::string err, int exit_code = 1) { return Outcome{"", std::move(err), exit_code}; }

// The five-line usage box as `tarn call` commands print it.
std::string usage_box_text(const std::string& usage_line, const std::string& usage_words, const std::string& message);

}  // namespace tarnwick_tarn_test
