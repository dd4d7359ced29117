/*
 * Locates the running executable and searches around it for the files that belong to it. Two
 * layouts are tried: a Python packages directory under the prefix one level above the executable's
 * directory, then a source checkout in that directory or one above it. An installed package takes
 * precedence in both public searches, and the results depend on the file system at the time of the
 * call, as nothing is cached.
 */
#include "tarnwick_core_tarn/project_root.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_journal/location.h"
#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/shown_path.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn/file_system.h"

namespace tarnwick_core_tarn {
namespace {

namespace fs = std::filesystem;

// Missing also covers a stat that fails for another reason, such as a directory that may not be
// searched, so an entry that cannot be examined counts as absent.
enum class Kind { Missing, Directory, Regular, Other };

// The kind of entry at `path`, symbolic links followed.
Kind kind_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Kind::Missing;
  if (S_ISDIR(info.st_mode)) return Kind::Directory;
  if (S_ISREG(info.st_mode)) return Kind::Regular;
  return Kind::Other;
}

// The names in `directory`, without "." and ".."; nothing when it cannot be listed.
std::vector<std::string> list_names(const fs::path& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Directories below `directory` whose name is UTF-8 and begins with `prefix`, links followed.
std::vector<fs::path> subdirectories_named(const fs::path& directory, std::string_view prefix) {
  std::vector<fs::path> found;
  for (const std::string& name : list_names(directory)) {
    if (!name.starts_with(prefix) || !tarnwick_core_support::utf8::is_valid(name)) continue;
    // Matching by prefix takes in `lib64` beside `lib`, and `python3.12` for `python`; the kind
    // test then drops plain files with such names.
    if (kind_of(directory / name) == Kind::Directory) found.push_back(directory / name);
  }
  return found;
}

// `path` and each of its parents, the path itself first.
template <class Visit>
std::optional<fs::path> first_upwards(const fs::path& start, Visit accepts) {
  fs::path directory = start;
  while (true) {
    if (accepts(directory)) return directory;
    // From /a/b the visits are /a/b, /a and /. The parent of / is / again, so the walk has to stop
    // here.
    if (!directory.has_relative_path()) return std::nullopt;  // the root itself
    fs::path parent = directory.parent_path();
    // A relative path ends here: the parent of `a` is empty.
    if (parent == directory || parent.empty()) return std::nullopt;
    directory = std::move(parent);
  }
}

}  // namespace

std::string ProjectRootError::describe() const {
  switch (kind) {
    case Kind::CurrentExe:
      return fmt::format("native tarn project root resolution failed: could not inspect current executable: {}",
                         tarnwick_core_support::os_error_message(error_number));
    case Kind::NotFound:
      return fmt::format(
          "native tarn project root resolution failed: could not locate source checkout or installed tarnwick "
          "package from {}",
          tarnwick_core_support::shown_path(executable));
  }
  return {};
}

std::expected<fs::path, int> current_executable() {
#if defined(__APPLE__)
  // The first call has no buffer and just stores the size needed, terminator included; the second
  // call fills the buffer.
  std::uint32_t size = 0;
  ::_NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (::_NSGetExecutablePath(buffer.data(), &size) != 0) return std::unexpected(ENOENT);
  // Cuts at the terminator, since leftover zero bytes would otherwise become part of the path.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return canonical_path(buffer);
#else
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length < 0) return std::unexpected(errno);
  // readlink adds no terminator, so its return value is the one record of where the path ends.
  buffer.resize(static_cast<std::size_t>(length));
  return fs::path(buffer);
#endif
}

// For /usr/bin the prefix is /usr, and a match could be /usr/lib/python3.12/site-packages,
// provided it holds tarnwick/__init__.py as a regular file.
std::optional<fs::path> find_installed_package(const fs::path& executable_dir) {
  if (!executable_dir.has_relative_path()) return std::nullopt;  // the root has no parent
  const fs::path prefix = executable_dir.parent_path();
  if (prefix.empty()) return std::nullopt;
  std::vector<fs::path> found;
  for (const fs::path& lib : subdirectories_named(prefix, "lib")) {
    for (const fs::path& python : subdirectories_named(lib, "python")) {
      for (const char* packages : {"site-packages", "dist-packages"}) {
        const fs::path candidate = python / packages;
        if (kind_of(candidate / "tarnwick" / "__init__.py") != Kind::Regular) continue;
        // Where `lib64` is a link to `lib`, the same canonical path is found twice, which does no
        // harm to the minimum taken below.
        if (auto resolved = canonical_path(candidate)) found.push_back(std::move(*resolved));
      }
    }
  }
  if (found.empty()) return std::nullopt;
  // Directories are listed in no set order, so the minimum keeps the choice stable. Names compare
  // as text, not as versions: python3.10 comes before python3.9.
  return *std::ranges::min_element(found);
}

std::optional<fs::path> find_checkout_root(const fs::path& executable_dir) {
  // An installation prefix may lie inside a checkout, as a virtual environment often does. Without
  // this test the walk would reach that checkout and claim it.
  if (find_installed_package(executable_dir)) return std::nullopt;
  // The detector serves as a yes or no test; the answer is the directory being visited, not the
  // value the detector returns.
  return first_upwards(executable_dir, [](const fs::path& directory) {
    return tarnwick_core_journal::detect_checkout_root(directory.native()).has_value();
  });
}

std::expected<fs::path, ProjectRootError> find_project_root() {
  auto executable = current_executable();
  if (!executable) return std::unexpected(ProjectRootError{.kind = ProjectRootError::Kind::CurrentExe,
                                                           .error_number = executable.error()});
  const fs::path directory = executable->parent_path();
  if (directory.empty()) {
    return std::unexpected(ProjectRootError{.kind = ProjectRootError::Kind::NotFound, .executable = *executable});
  }
  if (auto installed = find_installed_package(directory)) return *installed;
  auto root = first_upwards(directory, [](const fs::path& candidate) {
    struct stat git {};
    // `.git` may be of any kind, because a linked worktree has a file there instead of a
    // directory.
    return kind_of(candidate / "pyproject.toml") == Kind::Regular && ::stat((candidate / ".git").c_str(), &git) == 0 &&
           kind_of(candidate / "tarnwick") == Kind::Directory;
  });
  if (root) return *root;
  return std::unexpected(ProjectRootError{.kind = ProjectRootError::Kind::NotFound, .executable = *executable});
}

}  // namespace tarnwick_core_tarn
