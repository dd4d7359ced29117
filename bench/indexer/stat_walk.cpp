// The floor of a no-op scan: list every directory of the journal once and stat every
// regular file once (the least any modification-time check can do).
//
//   stat_walk JOURNAL   → prints "files=<n> seconds=<s>"
#include <dirent.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

std::uint64_t walk(const std::string& dir) {
  std::uint64_t files = 0;
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return 0;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + entry->d_name;
    if (entry->d_type == DT_DIR) {
      files += walk(path);
    } else {
      struct stat info {};
      if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ++files;
    }
  }
  ::closedir(handle);
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: stat_walk JOURNAL\n");
    return 64;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t files = walk(argv[1]);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fmt::print("files={} seconds={:.3f}\n", files, seconds);
  return 0;
}
