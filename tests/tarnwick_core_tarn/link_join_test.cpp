// `tarn link join` through the real binary against a home's pairing endpoint on loopback,
// directly and through a loopback relay's pair window: the bundle it writes, byte for byte where
// the home decides, and what the home saw.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/fake_pairing_home.h"
#include "support/pair_links.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"
#include "support/test_tokens.h"
#include "tarn_home.h"
#include "tarnwick_core_support/hex.h"
#include "vorn_core/ca.h"
#include "vorn_core/settings.h"

namespace tarnwick_tarn_test {
namespace {

namespace fs = std::filesystem;
namespace certs = tarnwick_test::certs;
namespace hex = tarnwick_core_support::hex;
namespace pair_links = tarnwick_test::pair_links;

constexpr std::array<std::uint8_t, 16> kSecret = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr std::array<std::uint8_t, 8> kSeed = {0, 1, 2, 3, 4, 5, 6, 7};

std::string prefix() { return std::string(vorn_core::settings::kPairLinkOrigin) + "/p#"; }

unsigned mode_of(const fs::path& path) {
  struct stat info{};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct HomeRig {
  certs::Certificate ca = certs::home_ca();
  certs::Certificate leaf = certs::server_leaf(ca);
  std::array<std::uint8_t, 16> pin{};
  std::array<std::uint8_t, 16> spki_pin{};

  HomeRig() {
    const auto digest = certs::sha256(ca.der);
    std::copy_n(digest.begin(), 16, pin.begin());
    const auto spki = vorn_core::ca::sha256(vorn_core::ca::extract_spki_der(ca.der).value());
    std::copy_n(spki.begin(), 16, spki_pin.begin());
  }
  tarnwick_test::TlsServerIdentity identity() const { return {leaf.pem + ca.pem, leaf.key.pkcs8_pem()}; }
  std::string fingerprint() const { return "sha256:" + hex::encode_lower(certs::sha256(ca.der)); }
};

void expect_bundle(const fs::path& bundle, const HomeRig& rig, const tarnwick_test::FakePairingHome& home,
                   const std::string& label, const std::string& role) {
  EXPECT_EQ(mode_of(bundle), 0700u);
  for (const char* file : {"private.pem", "cert.pem", "chain.pem", "home_attestation.jwt", "peer.json"}) {
    EXPECT_EQ(mode_of(bundle / file), 0600u) << file;
  }
  EXPECT_EQ(read_file(bundle / "chain.pem"), rig.ca.pem);
  ASSERT_EQ(home.issued().size(), 1u);
  EXPECT_EQ(read_file(bundle / "cert.pem"), home.issued()[0]);
  EXPECT_TRUE(read_file(bundle / "private.pem").starts_with("-----BEGIN PRIVATE KEY-----"));
  const auto peer = nlohmann::ordered_json::parse(read_file(bundle / "peer.json"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : peer.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"label", "paired_at", "instance_id", "home_label", "fingerprint",
                                            "local_endpoints", "role"}));
  EXPECT_EQ(peer["label"], label);
  EXPECT_TRUE(std::regex_match(peer["paired_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)")));
  EXPECT_EQ(peer["instance_id"], home.instance_id());
  EXPECT_EQ(peer["fingerprint"], rig.fingerprint());
  EXPECT_EQ(peer["role"], role);
}

TEST(TarnLinkJoin, DirectPairingWritesTheObserverBundleWhateverTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    HomeRig rig;
    tarnwick_test::FakePairingHome home(rig.ca, rig.identity(), hex::encode_lower(kSecret));
    TarnHome tarn;
    const std::string code = pair_links::pair_link(prefix(), pair_links::lan_blob({{127, 0, 0, 1}}, home.port(), rig.pin, kSecret));
    const mode_t previous = ::umask(mask);
    const auto r = tarn.tarn({"link", "join", "--code", code, "--label", "desk"});
    ::umask(previous);
    const fs::path bundle = fs::path(tarn.home) / ".config/tarnwick-observer/vorn/desk";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Linked desk.\nCredentials: " + bundle.string() + "\n");
    EXPECT_EQ(r.exit_code, 0);
    expect_bundle(bundle, rig, home, "desk", "");
    ASSERT_EQ(home.requests().size(), 1u);
    EXPECT_EQ(home.requests()[0].target, "/app/network/pair?token=" + hex::encode_lower(kSecret));

    // The same label again fails before the home sees a second request.
    const auto again = tarn.tarn({"link", "join", "--code", code, "--label", "desk"});
    EXPECT_EQ(again.err, "Credentials path already exists: " + bundle.string() + ". Remove it and rerun if re-pairing.\n");
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(home.requests().size(), 1u);
  }
}

TEST(TarnLinkJoin, PeerJoinSendsItsIdentityAndWritesIntoPeers) {
  HomeRig rig;
  tarnwick_test::FakePairingHome home(rig.ca, rig.identity(), hex::encode_lower(kSecret));
  TarnHome tarn;
  tarn.dir.write("home/journal/link/state.json", R"({"instance_id": "me-7"})");
  const std::string code = pair_links::pair_link(prefix(), pair_links::lan_blob({{127, 0, 0, 1}}, home.port(), rig.pin, kSecret));
  const auto r = tarn.tarn({"link", "join", "--code", code, "--as", "peer", "--label", "desk"});
  const fs::path bundle = fs::path(tarn.journal) / "peers" / home.instance_id();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Linked desk as peer.\nCredentials: " + bundle.string() + "\n");
  expect_bundle(bundle, rig, home, "desk", "peer");
  ASSERT_EQ(home.requests().size(), 1u);
  EXPECT_EQ(nlohmann::ordered_json::parse(home.requests()[0].body)["sender_instance_id"], "me-7");
}

TEST(TarnLinkJoin, RelayPairingThroughThePairWindow) {
  HomeRig rig;
  tarnwick_test::FakePairingHome home(rig.ca, rig.identity(), hex::encode_lower(kSeed));
  tarnwick_test::TestRelay relay;
  relay.set_dial({.pipe_port = home.port()});
  relay.script_control("/enroll/device", tarnwick_test::json_reply(200, fmt::format(R"({{"device_token":"{}"}})",
                                                                                    tarnwick_test::tokens::token_with_times(1'700'000'000, 1'700'003'600))));
  TarnHome tarn;
  const std::string code = pair_links::pair_link(prefix(), pair_links::relay_blob(kSeed, rig.spki_pin, relay.base_url()));
  const auto r = tarn.tarn({"link", "join", "--code", code, "--home", "ignored", "--label", "tablet"});
  const fs::path bundle = fs::path(tarn.home) / ".config/tarnwick-observer/vorn/tablet";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Linked tablet.\nCredentials: " + bundle.string() + "\n");
  EXPECT_EQ(r.exit_code, 0);
  expect_bundle(bundle, rig, home, "tablet", "");
}

TEST(TarnLinkJoin, FailuresFromTheHome) {
  HomeRig rig;
  tarnwick_test::FakePairingHome home(rig.ca, rig.identity(), hex::encode_lower(kSecret));
  home.set_behaviour({.status = 410});
  TarnHome tarn;
  const std::string code = pair_links::pair_link(prefix(), pair_links::lan_blob({{127, 0, 0, 1}}, home.port(), rig.pin, kSecret));
  auto r = tarn.tarn({"link", "join", "--code", code, "--label", "desk"});
  EXPECT_EQ(r.err, "Pairing failed (HTTP 410): the pairing window is closed or the code was already used.\n");
  EXPECT_EQ(r.exit_code, 1);

  // A home that is not the pinned one: the handshake fails and nothing is written.
  HomeRig other;
  tarnwick_test::FakePairingHome impostor(other.ca, other.identity(), hex::encode_lower(kSecret));
  const std::string pinned_elsewhere =
      pair_links::pair_link(prefix(), pair_links::lan_blob({{127, 0, 0, 1}}, impostor.port(), rig.pin, kSecret));
  r = tarn.tarn({"link", "join", "--code", pinned_elsewhere, "--label", "desk"});
  EXPECT_EQ(r.err, "Pairing failed (tls). Generate a new pair code and retry.\n");
  EXPECT_EQ(impostor.requests().size(), 0u);
  EXPECT_FALSE(fs::exists(fs::path(tarn.home) / ".config/tarnwick-observer/vorn/desk"));
}

}  // namespace
}  // namespace tarnwick_tarn_test
