// `tarn link …` through the real binary: the link commands' own words, help and refusals, with
// or without a journal (serving never needs one).
#include <gtest/gtest.h>

#include "tarn_home.h"

namespace tarnwick_tarn_test {
namespace {

// A chain without a readable certificate is refused as the TLS error it gives.
const std::string kUnreadableChain =
    "Secure link handshake failed. Re-run tarn link join if the journal certificate or pairing changed.\n";

TEST(TarnLinkPath, WordsHelpAndSeamRefusals) {
  TarnHome home;
  const std::string bundle = home.home + "/.config/tarnwick-observer/vorn/desk";
  for (const char* file : {"private.pem", "cert.pem", "home_attestation.jwt", "peer.json"}) {
    home.dir.write("home/.config/tarnwick-observer/vorn/desk/" + std::string(file), "{}");
  }
  home.dir.write("home/.config/tarnwick-observer/vorn/desk/chain.pem",
                 "-----BEGIN CERTIFICATE-----\nAA\n-----END CERTIFICATE-----\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int code;
  };
  const Case cases[] = {
      {{"link", "serve", "--port", "0"}, "", "--port must be between 1 and 65535\n", 2},
      {{"link", "join"},
       "",
       "usage: tarn link join [-h] [--home HOME] --code CODE [--as AS_ROLE]\n"
       "                     [--label LABEL]\n"
       "tarn link join: error: the following arguments are required: --code\n",
       2},
      {{"link", "join", "--code", "x", "--label", "a b"},
       "",
       "--label may contain only letters, numbers, '-', '_', and '.'\n",
       2},
      {{"link", "join", "--code", "x"},
       "",
       "Pair code did not match an accepted form. Use a pair-link like https://tarnwick.app/p#... from 'tarn call "
       "link pair'.\n",
       1},
      // The words are good and the bundle is read; its chain holds no readable certificate.
      {{"link", "serve", "--direct"}, "", kUnreadableChain, 1},
  };
  for (const auto& c : cases) {
    const auto r = home.tarn(c.args);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    EXPECT_EQ(r.exit_code, c.code) << testing::PrintToString(c.args);
  }
  // No journal at all: serving still reads its bundle.
  const auto unresolved =
      run_tarn({"link", "serve", "--direct", "--label", "desk"}, {{"HOME", home.home}, {"TARNWICK_JOURNAL", ""}});
  EXPECT_EQ(unresolved.err, kUnreadableChain);
  EXPECT_EQ(unresolved.exit_code, 1);
}

}  // namespace
}  // namespace tarnwick_tarn_test
