// A credential bundle is read back from disk, where any program may have changed it. The input
// is the CA chain's text, a NUL, then peer.json's text; the other files hold fixed texts (they
// are read as text only). Each input is written into one scratch bundle directory and read.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "tarnwick_core_tarn_client/handlers/link/bundle.h"

namespace {

namespace fs = std::filesystem;
namespace bundle = tarnwick_core_tarn_client::handlers::link;

// Made once for all inputs and removed with everything in it when the process exits normally
// (libFuzzer's end of run and the seed replay both do), so no run leaves it behind.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "credential-bundle-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& scratch_directory() {
  static const ScratchDirectory directory;
  return directory.path();
}

void write(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view chain = input.substr(0, split);
  const std::string_view peer = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  if (const auto blocks = bundle::split_pem_certificates(chain)) {
    for (const auto& block : *blocks) {
      if (block.empty() || block.back() != '\n') std::abort();  // each block ends with its line feed
    }
  }
  const fs::path& directory = scratch_directory();
  write(directory / "private.pem", "-----BEGIN PRIVATE KEY-----\nAA==\n-----END PRIVATE KEY-----\n");
  write(directory / "cert.pem", "-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----\n");
  write(directory / "home_attestation.jwt", "e30.e30.sig");
  write(directory / "chain.pem", chain);
  write(directory / "peer.json", peer);
  (void)bundle::read_observer_bundle(directory);
  return 0;
}
