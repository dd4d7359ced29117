// Observer credential bundles: where they live, what the reader accepts, and the writer's
// all-or-nothing publication with fixed modes.
#include "tarnwick_core_tarn_client/handlers/link/bundle.h"

#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tarnwick_core_tarn_client/pem_chain.h"

namespace tarnwick_core_tarn_client::handlers::link {
namespace {

namespace fs = std::filesystem;
using tarnwick_test::TempDir;

constexpr const char* kCertA = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----";
constexpr const char* kCertB = "-----BEGIN CERTIFICATE-----\nBBBB\n-----END CERTIFICATE-----";

std::map<std::string, std::string> bundle_files(std::string chain = std::string(kCertA) + "\n") {
  return {{"private.pem", "KEY\n"},
          {"cert.pem", "CERT\n"},
          {"chain.pem", std::move(chain)},
          {"home_attestation.jwt", "a.b.c"},
          {"peer.json", R"({"instance_id": "home-1", "home_label": "Home", "local_endpoints": [{"ip": "10.0.0.2"}]})"}};
}

void plant(const TempDir& dir, const std::string& name, const std::map<std::string, std::string>& files) {
  for (const auto& [file, text] : files) dir.write(name + "/" + file, text);
}

unsigned mode_of(const fs::path& path) {
  struct stat info{};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(CredentialRoot, FromTheEnvironmentMap) {
  using Env = std::map<std::string, std::string>;
  EXPECT_EQ(credential_root(Env{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}).value(), "/x/tarnwick-observer/vorn");
  EXPECT_EQ(credential_root(Env{{"XDG_CONFIG_HOME", ""}, {"HOME", "/Users/a"}}).value(),
            "/Users/a/.config/tarnwick-observer/vorn");
  EXPECT_EQ(credential_root(Env{{"HOME", " ~ "}}).value(), " ~ /.config/tarnwick-observer/vorn");
  EXPECT_EQ(credential_root(Env{{"HOME", ""}}).error(), "Could not resolve home directory for observer credentials.");
  EXPECT_EQ(credential_root(Env{}).error(), "Could not resolve home directory for observer credentials.");
}

TEST(SplitPemCertificates, BlocksAndTheirFailures) {
  const auto two = split_pem_certificates(std::string("junk\n") + kCertA + "\n\n\n" + kCertB);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two, (std::vector<std::string>{std::string(kCertA) + "\n", std::string(kCertB) + "\n"}));
  EXPECT_EQ(split_pem_certificates(std::string(kCertA) + "\n-----BEGIN CERTIFICATE-----\nCC\n").error(),
            "chain.pem contains an incomplete certificate");
  EXPECT_EQ(split_pem_certificates("-----BEGIN certificate-----\nx\n-----END certificate-----\n").error(),
            "chain.pem contains no certificates");
  EXPECT_EQ(join_pem_chain({kCertA, std::string(kCertB) + "\n"}), std::string(kCertA) + "\n" + kCertB + "\n");
  EXPECT_EQ(join_pem_chain({}), "");
}

TEST(ParseLocalEndpoints, Table) {
  struct Case {
    const char* json;
    std::expected<std::vector<LinkServeEndpoint>, std::string> expected;
  };
  using E = std::vector<LinkServeEndpoint>;
  const Case cases[] = {
      {R"([{"ip": " 192.168.1.5 "}])", E{{"192.168.1.5", 7657}}},
      {R"([{"host": "h", "port": "+8080"}])", E{{"h", 8080}}},
      {R"([{"ip": "a", "port": 0}, {"host": "b", "port": 65535}, {"ip": "c", "port": null}])",
       E{{"a", 0}, {"b", 65535}, {"c", 7657}}},
      {R"([{"ip": 5, "host": "h"}])", std::unexpected("LAN endpoint missing ip")},
      {R"([{"ip": "  "}])", std::unexpected("LAN endpoint missing ip")},
      {R"([{"ip": "a", "port": -1}])", std::unexpected("LAN endpoint has invalid port")},
      {R"([{"ip": "a", "port": 1.5}])", std::unexpected("LAN endpoint has invalid port")},
      {R"([{"ip": "a", "port": "65536"}])", std::unexpected("LAN endpoint has invalid port")},
      {R"([{"ip": "a", "port": "-1"}])", std::unexpected("LAN endpoint has invalid port")},
      {R"([{"ip": "a", "port": true}])", std::unexpected("LAN endpoint has invalid port")},
      {R"([{"ip": "a"}, 3])", std::unexpected("peer.json local_endpoints entries must be objects")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_local_endpoints(JsonValue::parse(c.json)), c.expected) << c.json;
  }
}

TEST(ReadObserverBundle, ReadsWhatTheWriterWrites) {
  TempDir dir;
  plant(dir, "desk", bundle_files(std::string("lead\n") + kCertA + "\n" + kCertB));
  const auto bundle = read_observer_bundle(dir / "desk");
  ASSERT_TRUE(bundle.has_value()) << bundle.error();
  EXPECT_EQ(bundle->private_key_pem, "KEY\n");
  EXPECT_EQ(bundle->cert_pem, "CERT\n");
  EXPECT_EQ(bundle->ca_chain.size(), 2u);
  EXPECT_EQ(bundle->home_attestation, "a.b.c");
  EXPECT_EQ(bundle->instance_id, "home-1");
  EXPECT_EQ(bundle->home_label, "Home");
  EXPECT_EQ(bundle->local_endpoints, (std::vector<LinkServeEndpoint>{{"10.0.0.2", 7657}}));
}

TEST(ReadObserverBundle, Failures) {
  TempDir dir;
  const std::string root = dir.path();
  EXPECT_EQ(read_observer_bundle(root + "/none").error(), "PL bundle not found: " + root + "/none");

  auto partial = bundle_files();
  partial.erase("cert.pem");
  partial.erase("peer.json");
  plant(dir, "partial", partial);
  EXPECT_EQ(read_observer_bundle(root + "/partial").error(),
            "missing PL bundle file: " + root + "/partial/cert.pem, " + root + "/partial/peer.json");

  auto bad_json = bundle_files();
  bad_json["peer.json"] = "{";
  plant(dir, "badjson", bad_json);
  EXPECT_TRUE(read_observer_bundle(root + "/badjson").error().starts_with("invalid peer.json in " + root + "/badjson: "));

  auto not_list = bundle_files();
  not_list["peer.json"] = R"({"local_endpoints": {}})";
  plant(dir, "notlist", not_list);
  EXPECT_EQ(read_observer_bundle(root + "/notlist").error(), "peer.json local_endpoints must be a list");

  auto not_utf8 = bundle_files();
  not_utf8["cert.pem"] = "\xff";
  plant(dir, "notutf8", not_utf8);
  EXPECT_EQ(read_observer_bundle(root + "/notutf8").error(), "stream did not contain valid UTF-8");

  // A FIFO (or a device) in place of a bundle file is refused unread, and the refusal names it.
  plant(dir, "fifo", bundle_files());
  fs::remove(dir / "fifo/chain.pem");
  ASSERT_EQ(::mkfifo((dir / "fifo/chain.pem").c_str(), 0600), 0);
  EXPECT_EQ(read_observer_bundle(root + "/fifo").error(), root + "/fifo/chain.pem: not a regular file");

  auto array = bundle_files();
  array["peer.json"] = "[]";
  plant(dir, "array", array);
  const auto accepted = read_observer_bundle(root + "/array");
  ASSERT_TRUE(accepted.has_value());
  EXPECT_TRUE(accepted->instance_id.empty());
  EXPECT_TRUE(accepted->local_endpoints.empty());
}

TEST(WriteCredentialBundle, PublishesWithFixedModesWhateverTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    TempDir dir;
    const mode_t previous = ::umask(mask);
    const auto written = write_credential_bundle(dir / "a/b/desk", bundle_files());
    ::umask(previous);
    ASSERT_TRUE(written.has_value()) << written.error().text;
    EXPECT_EQ(mode_of(dir / "a/b/desk"), 0700u);
    for (const char* file : kBundleFiles) EXPECT_EQ(mode_of(fs::path(dir / "a/b/desk") / file), 0600u) << file;
    // Nothing but the bundle is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a/b"), fs::directory_iterator()), 1);
    EXPECT_TRUE(read_observer_bundle(dir / "a/b/desk").has_value());
  }
}

TEST(WriteCredentialBundle, RefusalsLeaveNothingBehind) {
  TempDir dir;
  fs::create_directories(dir / "taken");
  auto exists = write_credential_bundle(dir / "taken", bundle_files());
  ASSERT_FALSE(exists.has_value());
  EXPECT_EQ(exists.error().kind, BundleWriteError::Kind::AlreadyExists);
  EXPECT_EQ(exists.error().text,
            "Credentials path already exists: " + dir / "taken" + ". Remove it and rerun if re-pairing.");

  // A dangling link at the target counts as taken too.
  fs::create_symlink(dir / "nowhere", dir / "link");
  EXPECT_EQ(write_credential_bundle(dir / "link", bundle_files()).error().kind, BundleWriteError::Kind::AlreadyExists);

  auto four = bundle_files();
  four.erase("peer.json");
  auto incomplete = write_credential_bundle(dir / "four", four);
  ASSERT_FALSE(incomplete.has_value());
  EXPECT_EQ(incomplete.error().kind, BundleWriteError::Kind::Other);
  EXPECT_EQ(incomplete.error().text, "credential bundle file set is incomplete");
  auto six = bundle_files();
  six["extra"] = "x";
  EXPECT_EQ(write_credential_bundle(dir / "six", six).error().text, "credential bundle file set is incomplete");

  EXPECT_EQ(write_credential_bundle("desk", bundle_files()).error().text, "credential path has no parent");
  // Only the planted entries remain: no staging directory survived a failure.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(PeerJsonText, MembersInOrderAsciiEscaped) {
  LinkJoinPairedDevice device;
  device.instance_id = "home-1";
  device.home_label = "Caf\xC3\xA9";
  device.fingerprint = "sha256:ab";
  EXPECT_EQ(peer_json_text("desk", "2026-12-16T10:00:00Z", device, JsonValue(), false),
            "{\n"
            "  \"label\": \"desk\",\n"
            "  \"paired_at\": \"2026-12-16T10:00:00Z\",\n"
            "  \"instance_id\": \"home-1\",\n"
            "  \"home_label\": \"Caf\\u00e9\",\n"
            "  \"fingerprint\": \"sha256:ab\",\n"
            "  \"local_endpoints\": [],\n"
            "  \"role\": \"\"\n"
            "}\n");
  EXPECT_NE(peer_json_text("desk", "t", device, JsonValue::parse(R"([{"ip":"10.0.0.2"}])"), true)
                .find("\"role\": \"peer\""),
            std::string::npos);
}

}  // namespace
}  // namespace tarnwick_core_tarn_client::handlers::link
