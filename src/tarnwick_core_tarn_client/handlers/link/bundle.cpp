/*
 * Reads and writes the directory that holds a paired device's credentials. Reading checks that the
 * whole file set is present, then loads and checks the files one after another, stopping at the
 * first error. Writing fills a private staging directory next to the target, flushes it and
 * renames it into place, so the order of those steps is what keeps a half-written bundle from
 * appearing under the final name. A guard removes the staging directory on every return before the
 * rename succeeds. Helpers build the peer.json text and its pairing time.
 */
#include "tarnwick_core_tarn_client/handlers/link/bundle.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fmt/format.h>

#include "tarnwick_core_support/bounded_file.h"
#include "tarnwick_core_support/shown_path.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/handlers/link/pair_code.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/command_clock.h"
#include "tarnwick_core_tarn_client/kit/dates.h"

namespace tarnwick_core_tarn_client::handlers::link {

namespace fs = std::filesystem;
namespace bounded_file = tarnwick_core_support::bounded_file;

namespace {

constexpr std::uint16_t kDefaultEndpointPort = 7657;
constexpr std::string_view kBeginCertificate = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEndCertificate = "-----END CERTIFICATE-----";

using tarnwick_core_support::shown_path;

// A variable set to the empty string counts as unset, so an empty XDG_CONFIG_HOME falls through to
// HOME and does not produce a relative path.
std::optional<std::string> non_empty(const std::map<std::string, std::string>& env, const std::string& name) {
  const auto found = env.find(name);
  if (found == env.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

// A bundle file as UTF-8 text, or the text of why it cannot be (naming the file when it is not a
// regular file).
std::expected<std::string, std::string> read_text(const fs::path& path) {
  // The read is given the settings-file size bound, so a bundle file is not loaded without a
  // limit.
  auto bytes = bounded_file::read_file(path, bounded_file::kSettingsFileBytes);
  if (!bytes) {
    // The system's own texts say little without the file; a refused FIFO or device says nothing.
    if (bytes.error().kind == bounded_file::ReadError::Kind::NotRegularFile) {
      return std::unexpected(fmt::format("{}: {}", shown_path(path), bounded_file::describe(bytes.error())));
    }
    return std::unexpected(bounded_file::describe(bytes.error()));
  }
  if (!tarnwick_core_support::utf8::is_valid(*bytes)) return std::unexpected("stream did not contain valid UTF-8");
  return std::move(*bytes);
}


// Null means the default port, and numbers must lie in 0 to 65535: 65535 is accepted, 65536 and -1
// are not. Fractions, booleans, arrays and objects give nullopt. Strings are left to
// parse_port_text.
std::optional<std::uint16_t> port_of(const JsonValue& port) {
  if (port.is_null()) return kDefaultEndpointPort;
  // Unsigned values are tested first and read as 64-bit unsigned, so a number too large for a
  // signed integer is compared correctly and refused.
  if (port.is_number_unsigned()) {
    const auto value = port.get<std::uint64_t>();
    if (value <= 65535) return static_cast<std::uint16_t>(value);
    return std::nullopt;
  }
  if (port.is_number_integer()) {
    const auto value = port.get<std::int64_t>();
    if (value >= 0 && value <= 65535) return static_cast<std::uint16_t>(value);
    return std::nullopt;
  }
  if (!port.is_string()) return std::nullopt;
  return parse_port_text(port.get_ref<const std::string&>());
}

}  // namespace

// lstat looks at the link itself, which is why a dangling link counts as taken. A failed lstat
// counts as free whatever its cause, so the answer is an early check and the rename makes the
// later one.
bool path_is_taken(const fs::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0;
}

std::expected<fs::path, std::string> credential_root(const std::map<std::string, std::string>& env) {
  fs::path base;
  if (auto config = non_empty(env, "XDG_CONFIG_HOME")) {
    base = *config;
  } else if (auto home = non_empty(env, "HOME")) {
    base = fs::path(*home) / ".config";
  } else {
    return std::unexpected(kNoHomeForCredentials);
  }
  return base / "tarnwick-observer" / "vorn";
}

std::expected<std::vector<std::string>, std::string> split_pem_certificates(std::string_view text) {
  std::vector<std::string> blocks;
  std::size_t position = 0;
  for (;;) {
    const auto begin = text.find(kBeginCertificate, position);
    if (begin == std::string_view::npos) break;
    // The search for the end marker starts after the begin marker. For a block at offset 0 with
    // 100 characters between the markers, the end marker is found at 127, position becomes 152,
    // and the next search continues from there.
    const auto end = text.find(kEndCertificate, begin + kBeginCertificate.size());
    if (end == std::string_view::npos) return std::unexpected("chain.pem contains an incomplete certificate");
    position = end + kEndCertificate.size();
    // The slice stops at the end marker and drops whatever line ending followed it, so adding one
    // line feed gives the same ending for LF, CRLF or no newline. The contents between the markers
    // are not decoded here.
    blocks.push_back(std::string(text.substr(begin, position - begin)) + "\n");
  }
  if (blocks.empty()) return std::unexpected("chain.pem contains no certificates");
  return blocks;
}

std::expected<std::vector<LinkServeEndpoint>, std::string> parse_local_endpoints(const JsonValue& entries) {
  std::vector<LinkServeEndpoint> endpoints;
  for (const auto& entry : entries) {
    if (!entry.is_object()) return std::unexpected("peer.json local_endpoints entries must be objects");
    // The presence of "ip" decides, not its value: {"ip": null, "host": "a"} is refused as missing
    // an ip, and host is read only when there is no ip member.
    const auto address = entry.contains("ip") ? entry.find("ip") : entry.find("host");
    std::string host;
    if (address != entry.end() && address->is_string()) {
      host = std::string(tarnwick_core_support::trim_unicode_white_space(address->get_ref<const std::string&>()));
    }
    if (host.empty()) return std::unexpected("LAN endpoint missing ip");
    const auto port_member = entry.find("port");
    // An absent port and a null port both mean the default, so only a port that is present and
    // unusable is an error.
    const auto port = port_member == entry.end() ? std::optional<std::uint16_t>(kDefaultEndpointPort) : port_of(*port_member);
    if (!port) return std::unexpected("LAN endpoint has invalid port");
    endpoints.push_back({.host = std::move(host), .port = *port});
  }
  return endpoints;
}

std::expected<ObserverBundle, std::string> read_observer_bundle(const fs::path& directory) {
  if (std::error_code ignored; !fs::is_directory(directory, ignored)) return std::unexpected(fmt::format("PL bundle not found: {}", shown_path(directory)));
  // Missing names are gathered before anything is read so that one message can list them all. stat
  // follows links, so a link to an existing file passes and a dangling one is reported as missing.
  std::vector<std::string> missing;
  for (const char* name : kBundleFiles) {
    struct stat info{};
    if (::stat((directory / name).c_str(), &info) != 0) missing.push_back(shown_path(directory / name));
  }
  if (!missing.empty()) return std::unexpected(fmt::format("missing PL bundle file: {}", fmt::join(missing, ", ")));

  ObserverBundle bundle;
  auto key = read_text(directory / "private.pem");
  if (!key) return std::unexpected(key.error());
  auto cert = read_text(directory / "cert.pem");
  if (!cert) return std::unexpected(cert.error());
  auto chain = read_text(directory / "chain.pem");
  if (!chain) return std::unexpected(chain.error());
  // A chain without a complete certificate block is refused here; cert.pem and private.pem are
  // checked only as text.
  auto blocks = split_pem_certificates(*chain);
  if (!blocks) return std::unexpected(blocks.error());
  auto attestation = read_text(directory / "home_attestation.jwt");
  if (!attestation) return std::unexpected(attestation.error());
  auto peer_text = read_text(directory / "peer.json");
  if (!peer_text) return std::unexpected(peer_text.error());
  auto peer = read_json_document(*peer_text);
  if (!peer) return std::unexpected(fmt::format("invalid peer.json in {}: {}", shown_path(directory), peer.error()));

  // A peer.json that is valid JSON but not an object is still accepted: the endpoints, instance id
  // and label stay empty, and the document is kept whole in the bundle.
  if (peer->is_object()) {
    const auto entries = peer->find("local_endpoints");
    // A null local_endpoints is treated as absent. Any other non-array value is an error, and an
    // empty array gives no endpoints.
    if (entries != peer->end() && !entries->is_null()) {
      if (!entries->is_array()) return std::unexpected("peer.json local_endpoints must be a list");
      auto endpoints = parse_local_endpoints(*entries);
      if (!endpoints) return std::unexpected(endpoints.error());
      bundle.local_endpoints = std::move(*endpoints);
    }
    // A missing or non-string member becomes an empty string, not an error, so callers must be
    // ready for an empty id or label.
    const auto text_member = [&](const char* name) {
      const auto member = peer->find(name);
      return member != peer->end() && member->is_string() ? member->get<std::string>() : std::string();
    };
    bundle.instance_id = text_member("instance_id");
    bundle.home_label = text_member("home_label");
  }
  bundle.private_key_pem = std::move(*key);
  bundle.cert_pem = std::move(*cert);
  bundle.ca_chain = std::move(*blocks);
  bundle.home_attestation = std::move(*attestation);
  // The document is moved last, after its members have been copied out, because entries and
  // text_member look into it.
  bundle.peer = std::move(*peer);
  return bundle;
}

namespace {

BundleWriteError platform_error(int error_number) {
  // EEXIST gets its own kind so that callers can tell an occupied path from other system errors
  // without reading the text.
  const auto kind = error_number == EEXIST ? BundleWriteError::Kind::AlreadyExists : BundleWriteError::Kind::Platform;
  return {.kind = kind, .text = IoError{error_number}.describe()};
}

// Flushes a directory's entries; a directory that cannot be opened or flushed is not an error.
void sync_directory(const fs::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

[[nodiscard]] std::expected<void, BundleWriteError> write_new_file(const fs::path& path, const std::string& text) {
  // O_EXCL refuses an existing name, so the function never overwrites a file. A failure later on
  // leaves a partial file behind, which goes when the caller's staging directory is removed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(platform_error(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    // write may accept fewer bytes than asked, so the loop resumes at the offset reached. An
    // interrupted call is repeated without moving that offset.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close can change errno, so the cause is saved before the descriptor is released.
      const int error = errno;
      ::close(fd);
      return std::unexpected(platform_error(error));
    }
    written += static_cast<std::size_t>(n);
  }
  // The mode given to open is reduced by the umask; fchmod then sets exactly 0600.
  if (::fsync(fd) != 0 || ::fchmod(fd, 0600) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(platform_error(error));
  }
  if (::close(fd) != 0) return std::unexpected(platform_error(errno));
  return {};
}

// Moves `from` to `to` only while nothing is at `to`: a directory created there after the
// existence check must make the write fail, not be replaced.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two codes mean the flag or the call itself is not supported. Other failures, EEXIST
  // among them, go back to the caller as they are.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: the plain rename still refuses a non-empty directory.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Removes the staging directory unless the write published it.
class StagingGuard {
 public:
  explicit StagingGuard(fs::path path) : path_(std::move(path)) {}
  ~StagingGuard() {
    if (path_.empty()) return;
    std::error_code ignored;
    // The error_code form is used because this runs in a destructor, where a throw would end the
    // program; a failed removal is dropped silently.
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the same directory a second time, possibly after the original had been
  // released.
  StagingGuard(const StagingGuard&) = delete;
  StagingGuard& operator=(const StagingGuard&) = delete;
  void release() { path_.clear(); }

 private:
  fs::path path_;
};

}  // namespace

std::expected<void, BundleWriteError> write_credential_bundle(const fs::path& directory,
                                                             const std::map<std::string, std::string>& files) {
  const fs::path parent = directory.parent_path();
  // A bare name has an empty parent, and a path ending in a slash has no filename. Both are
  // refused because staging needs a parent directory and a base name.
  if (parent.empty() || !directory.has_filename()) {
    return std::unexpected(BundleWriteError{.kind = BundleWriteError::Kind::Other, .text = "credential path has no parent"});
  }
  std::error_code created;
  fs::create_directories(parent, created);
  if (created) return std::unexpected(platform_error(created.value()));
  if (path_is_taken(directory)) {
    return std::unexpected(BundleWriteError{
        .kind = BundleWriteError::Kind::AlreadyExists,
        .text = fmt::format("Credentials path already exists: {}. Remove it and rerun if re-pairing.", shown_path(directory))});
  }

  // This name is used just for the staging directory. A target whose name is not valid UTF-8 gets
  // "bundle" there and still keeps its own name after the rename.
  const std::string name = tarnwick_core_support::utf8::is_valid(directory.filename().native())
                               ? directory.filename().native()
                               : std::string("bundle");
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = since_epoch.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  fs::path staging;
  // Attempts 0 to 99 each try a new suffix, giving names such as
  // ".lab.4242.1700000000000000000.0". Only a name collision moves on to the next attempt; any
  // other mkdir error ends the write.
  for (int attempt = 0;; ++attempt) {
    if (attempt == 100) {
      return std::unexpected(BundleWriteError{.kind = BundleWriteError::Kind::AlreadyExists,
                                              .text = "could not create credential staging directory"});
    }
    staging = parent / fmt::format(".{}.{}.{}.{}", name, ::getpid(), nanos, attempt);
    if (::mkdir(staging.c_str(), 0700) == 0) break;
    if (errno != EEXIST) return std::unexpected(platform_error(errno));
  }
  // Created only after mkdir succeeded, so the guard cannot delete a directory that belongs to
  // someone else.
  StagingGuard guard(staging);
  // mkdir's mode is reduced by the umask, so the exact 0700 is set before any credential is
  // written inside.
  if (::chmod(staging.c_str(), 0700) != 0) return std::unexpected(platform_error(errno));

  // Equal size together with every expected name present means exactly this set: one extra file
  // fails the count, and a misspelt one fails the lookup.
  bool complete = files.size() == std::size(kBundleFiles);
  for (const char* file : kBundleFiles) complete = complete && files.contains(file);
  if (!complete) {
    return std::unexpected(
        BundleWriteError{.kind = BundleWriteError::Kind::Other, .text = "credential bundle file set is incomplete"});
  }
  for (const auto& [file, text] : files) {  // the map's order: ascending names
    if (auto written = write_new_file(staging / file, text); !written) return written;
  }
  // Flushing a file does not by itself make its directory entry durable, so the entries are
  // flushed before the rename makes them visible.
  sync_directory(staging);
  if (const int error = rename_no_replace(staging, directory); error != 0) {
    // The plain rename reports an occupied target as ENOTEMPTY; mapping it to EEXIST gives callers
    // the same already-exists kind on either path.
    return std::unexpected(platform_error(error == ENOTEMPTY ? EEXIST : error));
  }
  guard.release();
  // The rename changed the parent's entries, so the parent is flushed as well. A failure of this
  // flush does not undo the published bundle.
  sync_directory(parent);
  return {};
}

std::string peer_json_text(const std::string& label, const std::string& paired_at, const LinkJoinPairedDevice& device,
                           const JsonValue& local_endpoints, bool peer) {
  JsonValue document = JsonValue::object();
  document["label"] = label;
  document["paired_at"] = paired_at;
  document["instance_id"] = device.instance_id;
  document["home_label"] = device.home_label;
  document["fingerprint"] = device.fingerprint;
  // Null is written as an empty list, which read_observer_bundle accepts as "no endpoints".
  document["local_endpoints"] = local_endpoints.is_null() ? JsonValue::array() : local_endpoints;
  document["role"] = peer ? "peer" : "";
  return json_pretty(document, false, true) + "\n";
}

std::string paired_at_text(const CommandInvocation& invocation) {
  const Clock* clock = kit::command_clock(invocation);
  // The invocation's clock is preferred so that the time can be controlled; the system clock
  // serves when there is none.
  return kit::utc_seconds_text(clock ? clock->now() : std::chrono::system_clock::now());
}

}  // namespace tarnwick_core_tarn_client::handlers::link
