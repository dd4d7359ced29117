// `tarn link serve` and `tarn link join` at the handler: words, bundle choice, what reaches the
// link seams, and every text the user can see; the link client is a recording stand-in.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "support/pair_links.h"
#include "support/scripted_transport.h"
#include "support/temp_dir.h"
#include "tarnwick_core_support/relay_origin.h"
#include "tarnwick_core_tarn_client/handlers/link/bundle.h"
#include "tarnwick_core_tarn_client/handlers/link/failure_texts.h"
#include "tarnwick_core_tarn_client/handlers/link/join.h"
#include "tarnwick_core_tarn_client/handlers/link/labels.h"
#include "tarnwick_core_tarn_client/handlers/link/pair_code.h"
#include "tarnwick_core_tarn_client/handlers/link/serve.h"
#include "vorn_core/settings.h"
#include "support/handler_record.h"

namespace tarnwick_core_tarn_client::handlers::link {
namespace {

namespace fs = std::filesystem;
namespace pair_links = tarnwick_test::pair_links;
using tarnwick_test::TempDir;

constexpr const char* kCert = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
constexpr std::array<std::uint8_t, 16> kPin = {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
constexpr std::array<std::uint8_t, 16> kSecret = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr std::array<std::uint8_t, 8> kSeed = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7};

class NoSignal final : public ShutdownSignal {
 public:
  int wait() override { return 15; }
};

class RecordingSession final : public LinkServeSession {
 public:
  RecordingSession(std::uint16_t port, std::optional<LinkServeFailure> failure) : port_(port), failure_(failure) {}
  std::uint16_t bound_port() const override { return port_; }
  std::expected<void, LinkServeFailure> serve(ShutdownSignal& shutdown) override {
    shutdown.wait();
    if (failure_) return std::unexpected(*failure_);
    return {};
  }

 private:
  std::uint16_t port_;
  std::optional<LinkServeFailure> failure_;
};

class RecordingRunner final : public LinkServeRunner {
 public:
  std::expected<std::unique_ptr<LinkServeSession>, LinkServeFailure> start(LinkServeSettings settings) override {
    started.push_back(settings);
    if (start_failure) return std::unexpected(*start_failure);
    return std::make_unique<RecordingSession>(settings.port, serve_failure);
  }
  std::vector<LinkServeSettings> started;
  std::optional<LinkServeFailure> start_failure;
  std::optional<LinkServeFailure> serve_failure;
};

void plant_bundle(const fs::path& directory, const std::string& instance_id = "home-1") {
  fs::create_directories(directory);
  const std::map<std::string, std::string> files{{"private.pem", "KEY"},       {"cert.pem", "CERT"},
                                                 {"chain.pem", kCert},         {"home_attestation.jwt", "a.b.c"},
                                                 {"peer.json", R"({"instance_id":")" + instance_id + R"("})"}};
  for (const auto& [name, text] : files) {
    std::FILE* file = std::fopen((directory / name).c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }
}

class LinkCommands : public ::testing::Test {
 protected:
  fs::path root() const { return fs::path(home_.path()) / ".config/tarnwick-observer/vorn"; }

  template <class Handler>
  CommandInvocation invocation(Handler handler, std::vector<std::string> words) {
    CommandInvocation call{
        .argv = std::move(words), .record = &tarnwick_test_support::record_of(handler), .transport = transport_};
    call.env = env;
    call.link_serve = &runner;
    call.link_pairing = pairing;
    call.journal_root = journal;
    return call;
  }

  // The finished output of `tarn link serve`, or the resident command's after it served.
  CommandOutput serve(std::vector<std::string> words, std::string* startup = nullptr) {
    auto outcome = link_serve(invocation(&link_serve, std::move(words)));
    if (const auto* refusal = outcome.refusal()) return *refusal;
    if (startup) *startup = outcome.started_command()->startup_text();
    NoSignal signal;
    return std::move(*outcome.started_command()).serve(signal);
  }

  TempDir home_;
  tarnwick_test_support::ScriptedTransport transport_;
  std::map<std::string, std::string> env{{"HOME", home_.path()}};
  RecordingRunner runner;
  LinkJoinPairingSeam* pairing = nullptr;
  std::optional<fs::path> journal;
};

CommandOutput usage_error(const std::string& message) {
  return {.stdout_text = "",
          .stderr_text = "usage: tarn link serve [-h] [--label LABEL] [--port PORT]\n"
                         "                      [--relay-url RELAY_URL] [--direct]\n"
                         "tarn link serve: error: " +
                         message + "\n",
          .exit_code = 2};
}

TEST_F(LinkCommands, ServeWordsTable) {
  plant_bundle(root() / "desk");
  const CommandOutput out_of_range{.stdout_text = "", .stderr_text = "--port must be between 1 and 65535\n", .exit_code = 2};
  struct Case {
    std::vector<std::string> words;
    CommandOutput expected;
  };
  const Case cases[] = {
      {{"--port", "0"}, out_of_range},
      {{"--port", "-5"}, out_of_range},
      {{"--port=70000"}, out_of_range},
      {{"--port", "8x"}, usage_error("argument --port: invalid int value: '8x'")},
      {{"--port="}, usage_error("argument --port: invalid int value: ''")},
      {{"--port", "99999999999999999999"}, usage_error("argument --port: invalid int value: '99999999999999999999'")},
      {{"--port"}, usage_error("argument --port: expected one argument")},
      {{"--label", "-x"}, usage_error("argument --label: expected one argument")},
      {{"--relay-url"}, usage_error("argument --relay-url: expected one argument")},
      {{"--help", "--port", "abc"}, usage_error("argument --port: invalid int value: 'abc'")},
      {{"a", "b"}, usage_error("unrecognized arguments: a")},
      {{"--direct=1"}, usage_error("unrecognized arguments: --direct=1")},
      {{"--", "--direct"}, usage_error("unrecognized arguments: --")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serve(c.words), c.expected) << testing::PrintToString(c.words);
  }
  EXPECT_TRUE(runner.started.empty());

  const auto help = serve({"extra", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.stdout_text.starts_with("usage: tarn link serve [-h]"));
  EXPECT_TRUE(help.stdout_text.ends_with("                        dependency.\n"));
  EXPECT_EQ(help.stderr_text, "");
}

TEST_F(LinkCommands, ServeHandsTheOnlyBundleToTheRunnerAndStopsCleanly) {
  plant_bundle(root() / "desk");
  std::string startup;
  EXPECT_EQ(serve({}, &startup), CommandOutput{});
  EXPECT_EQ(startup, "forwarding 127.0.0.1:5015 -> home desk over pl\n");
  ASSERT_EQ(runner.started.size(), 1u);
  const auto& settings = runner.started[0];
  EXPECT_EQ(settings.label, "desk");
  EXPECT_EQ(settings.port, 5015);
  EXPECT_EQ(settings.bundle.instance_id, "home-1");
  EXPECT_EQ(settings.bundle.ca_chain, std::vector<std::string>{kCert});
  EXPECT_EQ(settings.relay_origin, std::string(tarnwick_core_support::kDefaultRelayOrigin));
  EXPECT_FALSE(settings.direct);

  EXPECT_EQ(serve({"--port", "+80", "--label", "desk"}, &startup), CommandOutput{});
  EXPECT_EQ(startup, "forwarding 127.0.0.1:80 -> home desk over pl\n");
}

TEST_F(LinkCommands, ServeRelayOrigin) {
  plant_bundle(root() / "desk");
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> env_url;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"--relay-url", " http://127.0.0.1:9/// "}, std::nullopt, "http://127.0.0.1:9"},
      {{"--relay-url", "   "}, " http://env/ ", "http://env"},
      {{"--relay-url", "   "}, "  ", std::string(tarnwick_core_support::kDefaultRelayOrigin)},
      {{"--relay-url", "http://x", "--direct"}, "http://env", std::nullopt},
  };
  for (const auto& c : cases) {
    env.erase("TARN_LINK_RELAY_URL");
    if (c.env_url) env["TARN_LINK_RELAY_URL"] = *c.env_url;
    runner.started.clear();
    EXPECT_EQ(serve(c.words), CommandOutput{});
    ASSERT_EQ(runner.started.size(), 1u);
    EXPECT_EQ(runner.started[0].relay_origin, c.expected) << testing::PrintToString(c.words);
  }
}

TEST_F(LinkCommands, ServeBundleChoice) {
  const std::string shown_root = root().string();
  const std::string run_join = " Run `tarn link join` to pair this device.\n";
  EXPECT_EQ(serve({}).stderr_text, "no observer link bundles found under " + shown_root + "." + run_join);

  plant_bundle(root() / "b");
  plant_bundle(root() / "a");
  fs::create_directories(root() / "c");  // lacks every file: not a bundle
  EXPECT_EQ(serve({}), (CommandOutput{.stdout_text = "",
                                      .stderr_text = "multiple observer link bundles found: a, b. Pass --label to "
                                                     "choose one.\n",
                                      .exit_code = 1}));
  EXPECT_EQ(serve({"--label", "c"}).stderr_text,
            "invalid link bundle for label 'c' at " + shown_root + "/c: missing PL bundle file: " + shown_root +
                "/c/private.pem, " + shown_root + "/c/cert.pem, " + shown_root + "/c/chain.pem, " + shown_root +
                "/c/home_attestation.jwt, " + shown_root + "/c/peer.json." + run_join);
  // A label is one path component: nothing outside the root is read.
  plant_bundle(fs::path(home_.path()) / "elsewhere");
  for (const std::string& label : std::vector<std::string>{"../../../../elsewhere", "/abs", ".", "..", "a\nb"}) {
    EXPECT_EQ(serve({"--label", label}).stderr_text,
              "invalid link bundle for label '" + label + "' at " + shown_root +
                  ": label must be a single path component." + run_join);
  }
  EXPECT_TRUE(runner.started.empty());

  env.erase("HOME");
  EXPECT_EQ(serve({}), (CommandOutput{.stdout_text = "",
                                      .stderr_text = "Could not resolve home directory for observer credentials.\n",
                                      .exit_code = 1}));
}

TEST_F(LinkCommands, ServeFailuresFromTheRunner) {
  plant_bundle(root() / "desk");
  runner.start_failure = LinkServeFailure{.kind = LinkServeFailure::Kind::BindFailed, .address_in_use = true, .port = 5015};
  EXPECT_EQ(serve({}), (CommandOutput{.stdout_text = "",
                                      .stderr_text = "cannot bind 127.0.0.1:5015: address already in use. Another "
                                                     "`tarn link serve` or Zudevo may already be using that port.\n",
                                      .exit_code = 1}));
  runner.start_failure.reset();
  runner.serve_failure = LinkServeFailure{.kind = LinkServeFailure::Kind::Transport,
                                          .transport = {.kind = LinkTransportKind::RelayControlRejected, .detail = 1, .status = 401}};
  EXPECT_EQ(serve({}), (CommandOutput{.stdout_text = "",
                                      .stderr_text = "Relay token refresh was rejected with HTTP 401. Re-run tarn link "
                                                     "join for this observer.\n",
                                      .exit_code = 1}));
  CommandInvocation without = invocation(&link_serve, {});
  without.link_serve = nullptr;
  const auto refused = link_serve(without);
  ASSERT_NE(refused.refusal(), nullptr);
  EXPECT_EQ(*refused.refusal(), (CommandOutput{.stdout_text = "", .stderr_text = "Link serve seam is unavailable.\n", .exit_code = 1}));
}

class RecordingPairing final : public LinkJoinPairingSeam {
 public:
  LinkJoinPairingOutcome pair_direct(LinkJoinDirectRequest request) override {
    direct.push_back(request);
    if (during) during();
    return outcome;
  }
  LinkJoinPairingOutcome pair_relay(LinkJoinRelayRequest request) override {
    relay.push_back(request);
    if (during) during();
    return outcome;
  }
  std::vector<LinkJoinDirectRequest> direct;
  std::vector<LinkJoinRelayRequest> relay;
  std::function<void()> during;
  LinkJoinPairingOutcome outcome;
};

LinkJoinPairedDevice paired_device() {
  LinkJoinPairedDevice device;
  device.private_key_pem = "-----BEGIN PRIVATE KEY-----\nK\n-----END PRIVATE KEY-----\n";
  device.client_cert_pem = "CERT";
  device.ca_chain = {"-----BEGIN CERTIFICATE-----\nCA\n-----END CERTIFICATE-----"};
  device.fingerprint = "sha256:" + std::string(64, 'a');
  device.instance_id = "home-1";
  device.home_label = "Home";
  device.home_attestation = "h.a.t";
  device.local_endpoints = JsonValue::parse(R"([{"ip": "192.168.1.5", "port": 7657}])");
  return device;
}

class LinkJoin : public LinkCommands {
 protected:
  LinkJoin() {
    pairing = &seam;
    seam.outcome = paired_device();
    env["HOSTNAME"] = "desk";
  }
  std::string lan_code() const {
    return pair_links::pair_link(pair_link_prefix(), pair_links::lan_blob({{192, 168, 1, 5}, {10, 0, 0, 7}}, 7657, kPin, kSecret));
  }
  std::string relay_code() const {
    return pair_links::pair_link(pair_link_prefix(), pair_links::relay_blob(kSeed, kPin, "http://127.0.0.1:9"));
  }
  CommandOutput join(std::vector<std::string> words) { return link_join(invocation(&link_join, std::move(words))); }

  RecordingPairing seam;
};

CommandOutput join_usage_error(const std::string& message) {
  return {.stdout_text = "",
          .stderr_text = "usage: tarn link join [-h] [--home HOME] --code CODE [--as AS_ROLE]\n"
                         "                     [--label LABEL]\n"
                         "tarn link join: error: " +
                         message + "\n",
          .exit_code = 2};
}

TEST_F(LinkJoin, RefusalsBeforeAnythingIsSent) {
  const auto failed = [](std::string text, int code) {
    return CommandOutput{.stdout_text = "", .stderr_text = text + "\n", .exit_code = code};
  };
  const std::string code = lan_code();
  struct Case {
    std::vector<std::string> words;
    CommandOutput expected;
  };
  const Case cases[] = {
      {{}, join_usage_error("the following arguments are required: --code")},
      {{"--code"}, join_usage_error("argument --code: expected one argument")},
      {{"--code", code, "extra"}, join_usage_error("unrecognized arguments: extra")},
      {{"--code", code, "--as", "Peer"}, failed("invalid role; expected one of: phone, observer, peer", 2)},
      {{"--code", code, "--label", "x/y"}, failed("--label must not contain path separators", 2)},
      {{"--code", code, "--label", ".a"}, failed("--label must not start with '.'", 2)},
      {{"--code", "ABCDEF"},
       failed("Pair code did not match an accepted form. Use a pair-link like " + pair_link_prefix() +
                  "... from 'tarn call link pair'.",
              1)},
      {{"--code", code, "--home", "http://h"}, failed("Pair-link target missing explicit port.", 1)},
      {{"--code", code, "--as", "peer"},
       failed("Peer join requires an initialized link identity. Run 'tarn call link pair' on this journal first, then "
              "retry.",
              1)},
  };
  for (const auto& c : cases) EXPECT_EQ(join(c.words), c.expected) << testing::PrintToString(c.words);

  fs::create_directories(root() / "desk");
  EXPECT_EQ(join({"--code", code}),
            failed("Credentials path already exists: " + (root() / "desk").string() +
                       ". Remove it and rerun if re-pairing.",
                   1));
  EXPECT_TRUE(seam.direct.empty());
  EXPECT_TRUE(seam.relay.empty());

  pairing = nullptr;
  EXPECT_EQ(join({"--code", code}), failed("Link pairing seam is unavailable.", 1));
  const auto help = join({"--code", "--help"});  // a reading error comes first
  EXPECT_EQ(help.exit_code, 2);
  EXPECT_EQ(join({"--help"}).exit_code, 0);
}

TEST_F(LinkJoin, ObserverJoinWritesTheBundle) {
  for (const std::string role : {"", "phone", "observer"}) {
    fs::remove_all(root());
    seam.direct.clear();
    std::vector<std::string> words{"--code", "  " + lan_code() + " "};
    if (!role.empty()) words.insert(words.end(), {"--as", role});
    EXPECT_EQ(join(words), (CommandOutput{.stdout_text = "Linked desk.\nCredentials: " + (root() / "desk").string() + "\n"}));
    ASSERT_EQ(seam.direct.size(), 1u);
    const auto& request = seam.direct[0];
    EXPECT_EQ(request.endpoints, (std::vector<LinkServeEndpoint>{{"192.168.1.5", 7657}, {"10.0.0.7", 7657}}));
    EXPECT_EQ(request.token, "0102030405060708090a0b0c0d0e0f10");
    EXPECT_EQ(request.ca_pin, std::string(kPin.begin(), kPin.end()));
    EXPECT_EQ(request.device_label, "desk");
    EXPECT_EQ(request.extra_fields, JsonValue::object());
    const auto bundle = read_observer_bundle(root() / "desk");
    ASSERT_TRUE(bundle.has_value()) << bundle.error();
    EXPECT_EQ(bundle->peer["role"], "");
    EXPECT_EQ(bundle->peer["local_endpoints"], paired_device().local_endpoints);
    EXPECT_EQ(bundle->ca_chain, (std::vector<std::string>{paired_device().ca_chain[0] + "\n"}));
  }
}

TEST_F(LinkJoin, RelayJoinAndHomeOverride) {
  EXPECT_EQ(join({"--code", relay_code(), "--home", "ignored", "--label", "tablet"}).exit_code, 0);
  ASSERT_EQ(seam.relay.size(), 1u);
  EXPECT_EQ(seam.relay[0].relay_origin, "http://127.0.0.1:9");
  EXPECT_EQ(seam.relay[0].window_seed, std::string(kSeed.begin(), kSeed.end()));
  EXPECT_EQ(seam.relay[0].pair_secret, std::string(kPin.begin(), kPin.end()));
  EXPECT_EQ(seam.relay[0].device_label, "tablet");

  EXPECT_EQ(join({"--code", lan_code(), "--home", "https://me@[fd00::1]:8443/x", "--label", "phone"}).exit_code, 0);
  ASSERT_EQ(seam.direct.size(), 1u);
  EXPECT_EQ(seam.direct[0].endpoints, (std::vector<LinkServeEndpoint>{{"fd00::1", 8443}}));
}

TEST_F(LinkJoin, PeerJoinWritesIntoThePeersDirectory) {
  TempDir journal_dir;
  journal = fs::path(journal_dir.path());
  journal_dir.write("link/state.json", R"({"instance_id": "me-7"})");
  const std::string peers = (fs::path(journal_dir.path()) / "peers" / "home-1").string();
  EXPECT_EQ(join({"--code", lan_code(), "--as", "peer"}),
            (CommandOutput{.stdout_text = "Linked desk as peer.\nCredentials: " + peers + "\n"}));
  EXPECT_EQ(seam.direct.at(0).extra_fields, JsonValue::parse(R"({"sender_instance_id": "me-7"})"));
  EXPECT_EQ(read_observer_bundle(peers)->peer["role"], "peer");
  // The same home again: the code is spent by then.
  EXPECT_EQ(join({"--code", lan_code(), "--as", "peer"}),
            (CommandOutput{.stdout_text = "",
                           .stderr_text = "Credentials path already exists: " + peers +
                                          ". The pairing code is now spent; generate a new one and rerun after "
                                          "removing it.\n",
                           .exit_code = 1}));

  seam.outcome->instance_id = "../x";
  EXPECT_EQ(join({"--code", lan_code(), "--as", "peer"}).stderr_text, "bad instance_id from receiver: '../x'\n");
  seam.outcome->instance_id = "it's\\";
  EXPECT_EQ(join({"--code", lan_code(), "--as", "peer"}).stderr_text, "bad instance_id from receiver: 'it\\'s\\\\'\n");
}

TEST_F(LinkJoin, AnswersThatEndAfterPairing) {
  const auto failure = [&](std::string text) {
    return CommandOutput{.stdout_text = "", .stderr_text = text + "\n", .exit_code = 1};
  };
  // A target that appears while pairing runs is not replaced.
  seam.during = [&] { fs::create_directories(root() / "desk"); };
  EXPECT_EQ(join({"--code", lan_code()}),
            failure("Credentials path already exists: " + (root() / "desk").string() +
                    ". The pairing code is now spent; generate a new one and rerun after removing it."));
  EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1);
  seam.during = nullptr;

  struct Case {
    std::function<void(LinkJoinPairedDevice&)> change;
    std::string text;
  };
  const Case cases[] = {
      {[](auto& d) { d.private_key_pem.clear(); }, "Pair response missing generated client key"},
      {[](auto& d) { d.client_cert_pem.clear(); }, "Pair response missing client_cert"},
      {[](auto& d) { d.ca_chain = {"x", ""}; }, "Pair response missing ca_chain"},
      {[](auto& d) { d.instance_id.clear(); }, "Pair response missing instance_id"},
      {[](auto& d) { d.home_attestation.clear(); }, "Pair response missing home_attestation"},
      {[](auto& d) { d.local_endpoints = JsonValue::object(); }, "Pair response local_endpoints must be an array."},
      {[](auto& d) { d.local_endpoints = JsonValue::array({std::string(16400, 'x')}); },
       "Pair response local_endpoints is too large."},
  };
  for (const auto& c : cases) {
    auto device = paired_device();
    c.change(device);
    seam.outcome = device;
    EXPECT_EQ(join({"--code", lan_code(), "--label", "other"}), failure(c.text));
  }
  seam.outcome = std::unexpected(
      LinkJoinFailure{.kind = LinkJoinFailure::Kind::Transport, .transport = {.kind = LinkTransportKind::HttpStatus, .status = 410}});
  EXPECT_EQ(join({"--code", lan_code(), "--label", "other"}),
            failure("Pairing failed (HTTP 410): the pairing window is closed or the code was already used."));
  EXPECT_FALSE(fs::exists(root() / "other"));
}

TEST(LinkServeErrorMessage, Table) {
  using K = LinkTransportKind;
  const auto transport = [](K kind, std::uint8_t detail = 0, std::uint16_t status = 0) {
    return LinkServeFailure{.kind = LinkServeFailure::Kind::Transport, .transport = {kind, detail, status}};
  };
  const std::pair<LinkServeFailure, std::string> cases[] = {
      {{.kind = LinkServeFailure::Kind::CredentialInvalid}, "Link credentials are invalid. Run tarn link join before tarn link serve."},
      {{.kind = LinkServeFailure::Kind::BindFailed, .port = 80}, "cannot bind 127.0.0.1:80: bind failed"},
      {{.kind = LinkServeFailure::Kind::RuntimeUnavailable}, "Native link runtime is unavailable. Reinstall tarnwick-core and retry."},
      {{.kind = LinkServeFailure::Kind::BridgeSetup}, "Native link bridge setup failed before serving. Retry after reinstalling tarnwick-core."},
      {transport(K::Io), "Link transport I/O failed while serving. Check that the journal is reachable on LAN/VPN or relay, then retry."},
      {transport(K::Tls), "Secure link handshake failed. Re-run tarn link join if the journal certificate or pairing changed."},
      {transport(K::Crypto), "Link credential material is invalid. Re-run tarn link join for this observer."},
      {transport(K::Mux), "VORN stream framing failed while serving. Retry; re-pair if it continues."},
      {transport(K::Http), "The journal response over the link could not be parsed. Update both peers or retry."},
      {transport(K::Json), "Relay or bridge JSON could not be parsed. Check the relay URL and retry."},
      {transport(K::PairLink), "Stored pairing data is invalid. Re-run tarn link join for this observer."},
      {transport(K::Pairing), "Link credential or relay enrollment failed. Re-run tarn link join if retrying does not fix it."},
      {transport(K::HttpStatus, 0, 503), "The paired journal rejected the link request with HTTP 503."},
      {transport(K::RelayTermination, 0), "The relay reports the home journal is offline. Start the journal or use --direct on LAN/VPN."},
      {transport(K::RelayTermination, 1), "The relay rejected this observer token. Re-run tarn link join for this observer."},
      {transport(K::RelayTermination, 3), "The relay does not know this journal instance. Re-run tarn link join."},
      {transport(K::RelayTermination, 4), "The relay pairing window is closed. Re-run tarn link join from a fresh code."},
      {transport(K::RelayTermination, 5), "The relay is temporarily overloaded. Retry or use --direct on LAN/VPN."},
      {transport(K::RelayTermination, 6), "The relay connection closed abnormally. Retry or use --direct on LAN/VPN."},
      {transport(K::RelayTermination, 7), "The relay rejected the WebSocket upgrade. Check --relay-url and retry."},
      {transport(K::RelayTermination, 8), "The relay connection stalled. Retry or use --direct on LAN/VPN."},
      {transport(K::RelayControlRejected, 0, 403), "Relay enrollment was rejected with HTTP 403. Re-run tarn link join if the bundle attestation is stale."},
      {transport(K::NoEndpoint), "No journal endpoint is available. Re-run tarn link join or pass --relay-url unless using --direct intentionally."},
      {transport(K::NotPaired), "Link credentials are missing. Run tarn link join before tarn link serve."},
      {transport(K::LocalOffset), "Local offset lookup failed. Check the system clock and retry."},
  };
  for (const auto& [failure, text] : cases) EXPECT_EQ(link_serve_error_message(failure), text);
}

TEST(PairingErrorMessage, Table) {
  using K = LinkJoinFailure::Kind;
  using T = LinkTransportKind;
  const auto transported = [](T kind, std::uint8_t detail = 0, std::uint16_t status = 0) {
    return LinkJoinFailure{.kind = K::Transport, .transport = {.kind = kind, .detail = detail, .status = status}};
  };
  const auto retry = [](std::string name) { return "Pairing failed (" + name + "). Generate a new pair code and retry."; };
  const std::pair<LinkJoinFailure, std::string> cases[] = {
      {transported(T::Io), retry("io")},
      {transported(T::Tls), retry("tls")},
      {transported(T::Crypto), retry("crypto")},
      {transported(T::Mux), retry("mux")},
      {transported(T::Http), retry("http")},
      {transported(T::Json), retry("json")},
      {transported(T::PairLink), retry("pair-link")},
      {transported(T::Pairing), retry("pairing")},
      {{K::MissingAttestation}, "Pair response missing home_attestation"},
      {transported(T::HttpStatus, 0, 410), "Pairing failed (HTTP 410): the pairing window is closed or the code was already used."},
      {transported(T::RelayTermination, 4), "Pairing failed: the pairing window is closed or expired. Generate a new pair code and retry."},
      {transported(T::RelayTermination, 0), retry("relay-home-offline")},
      {transported(T::RelayTermination, 1), retry("relay-unauthorized")},
      {transported(T::RelayTermination, 3), retry("relay-unknown-instance")},
      {transported(T::RelayTermination, 5), retry("relay-overflow")},
      {transported(T::RelayTermination, 6), retry("relay-abnormal")},
      {transported(T::RelayTermination, 7), retry("relay-upgrade-rejected")},
      {transported(T::RelayTermination, 8), retry("relay-stalled")},
      {transported(T::RelayControlRejected, 0, 403), "Relay rejected device enrollment (relay-control-enroll-device HTTP 403)."},
      {transported(T::RelayControlRejected, 1, 401), "Relay rejected device enrollment (relay-control-token-refresh HTTP 401)."},
      {transported(T::NoEndpoint), "Could not connect to the pairing listener."},
      {transported(T::NotPaired), retry("not-paired")},
      {transported(T::LocalOffset), retry("local-offset")},
      {{K::RuntimeUnavailable}, retry("runtime-unavailable")},
      {{.kind = K::RuntimeUnavailable, .reason = "epoll_create1: Too many open files"},
       retry("runtime-unavailable: epoll_create1: Too many open files")},
  };
  for (const auto& [failure, text] : cases) EXPECT_EQ(pairing_error_message(failure), text);
}

TEST(LinkLabels, RulesAndDefaults) {
  const std::pair<std::string, std::optional<std::string>> rules[] = {
      {"desk", std::nullopt},
      {"a.b-c_D9", std::nullopt},
      {"", "--label must not be empty."},
      {std::string(80, 'a'), std::nullopt},
      {std::string(81, 'a'), "--label must be 80 characters or fewer"},
      {"x/y", "--label must not contain path separators"},
      {"x\\y", "--label must not contain path separators"},
      {"a..b", "--label must not contain '..'"},
      {".a", "--label must not start with '.'"},
      {"a+b", "--label may contain only letters, numbers, '-', '_', and '.'"},
      {"caf\xC3\xA9", "--label may contain only letters, numbers, '-', '_', and '.'"},
  };
  for (const auto& [label, expected] : rules) EXPECT_EQ(validate_link_label(label), expected) << label;

  using Env = std::map<std::string, std::string>;
  const std::pair<Env, std::string> defaults[] = {
      {{{"HOSTNAME", "My Mac.local"}}, "My-Mac.local"},
      {{{"HOSTNAME", "a..b"}}, "a-b"},
      {{{"HOSTNAME", "...x"}}, "-x"},
      {{{"HOSTNAME", "a....b"}}, "a-b"},
      {{{"HOSTNAME", ".host"}}, "host"},
      {{{"HOSTNAME", "!!!"}}, "linked-system"},
      {{{"HOSTNAME", "caf\xC3\xA9-1"}}, "caf--1"},
      {{{"COMPUTERNAME", "Desk 1"}}, "Desk-1"},
      {{{"HOSTNAME", ""}, {"COMPUTERNAME", "Desk"}}, "linked-system"},
      {{}, "linked-system"},
      {{{"HOSTNAME", std::string(90, 'h')}}, std::string(80, 'h')},
  };
  for (const auto& [env, expected] : defaults) EXPECT_EQ(default_link_label(env), expected) << expected;
}

TEST(PairCode, LinksAndReceiverOverrides) {
  const std::string prefix = pair_link_prefix();
  EXPECT_EQ(prefix, std::string(vorn_core::settings::kPairLinkOrigin) + "/p#");
  const std::string lan = pair_links::pair_link(prefix, pair_links::lan_blob({{192, 168, 1, 5}}, 7657, kPin, kSecret));

  const auto plain = parse_pair_code(lan, nullptr);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(std::get<vorn_core::pairlink::Lan>(*plain).endpoints,
            (std::vector<vorn_core::pairlink::Endpoint>{{"192.168.1.5", 7657}}));

  struct HomeCase {
    std::string home;
    std::expected<LinkServeEndpoint, std::string> expected;
  };
  const HomeCase homes[] = {
      {"https://user:pw@host.example:8443/path", LinkServeEndpoint{"host.example", 8443}},
      {"http://[fe80::1]:9000", LinkServeEndpoint{"fe80::1", 9000}},
      {"http://h:+0", LinkServeEndpoint{"h", 0}},
      {"host:80", std::unexpected("Pair-link target missing host.")},
      {"http://", std::unexpected("Pair-link target missing host.")},
      {"http://:80", std::unexpected("Pair-link target missing host.")},
      {"http://[]:80", std::unexpected("Pair-link target missing host.")},
      {"http://host", std::unexpected("Pair-link target missing explicit port.")},
      {"http://host:", std::unexpected("Pair-link target missing explicit port.")},
      {"http://host:65536", std::unexpected("Pair-link target missing explicit port.")},
      {"http://host:-1", std::unexpected("Pair-link target missing explicit port.")},
      {"http://[::1]", std::unexpected("Pair-link target missing explicit port.")},
  };
  for (const auto& c : homes) EXPECT_EQ(parse_home_override(c.home), c.expected) << c.home;

  const std::string home = "http://10.9.9.9:1234";
  const auto replaced = parse_pair_code(lan, &home);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(std::get<vorn_core::pairlink::Lan>(*replaced).endpoints,
            (std::vector<vorn_core::pairlink::Endpoint>{{"10.9.9.9", 1234}}));

  const std::string relay = pair_links::pair_link(prefix, pair_links::relay_blob(kSeed, kPin, "http://127.0.0.1:9"));
  const std::string bad_home = "nonsense";
  EXPECT_TRUE(std::holds_alternative<vorn_core::pairlink::Relay>(parse_pair_code(relay, &bad_home).value()));

  const std::string accepted_form = "Pair code did not match an accepted form. Use a pair-link like " + prefix +
                                    "... from 'tarn call link pair'.";
  EXPECT_EQ(parse_pair_code(pair_links::crockford_encode(pair_links::lan_blob({{10, 0, 0, 1}}, 1, kPin, kSecret)), nullptr)
                .error(),
            accepted_form);
  EXPECT_EQ(parse_pair_code(prefix + "!!!", nullptr).error(),
            "Malformed pair-link. Use the full " + prefix + "... value from the pairing output.");
  EXPECT_EQ(parse_pair_code(pair_links::pair_link(prefix, pair_links::lan_blob({{8, 8, 8, 8}}, 1, kPin, kSecret)), nullptr)
                .error(),
            "Pair-link points at an address outside the local network this joiner will dial.");
}

}  // namespace
}  // namespace tarnwick_core_tarn_client::handlers::link
