/*
 * Makes a uniquely named directory under the system's temporary directory, fills it on request,
 * and deletes the whole tree when the object goes. `write` and `mkdir` build their targets with
 * `operator/`. Setup errors throw, while cleanup ignores them, as it runs in a destructor.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarnwick_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
  // mkdtemp replaces the X's inside `pattern` itself, which then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may remove permissions to provoke errors; give them back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links; without the second test, permissions would change on a directory
    // outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

// Plain text joining: unlike std::filesystem's operator, a leading slash in `relative` does not
// discard the base.
std::string TempDir::operator/(std::string_view relative) const {
  std::string joined = path_;
  joined.push_back('/');
  joined.append(relative);
  return joined;
}

std::string TempDir::write(std::string_view relative, std::string_view content) const {
  const std::string target = *this / relative;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + target);
  return target;
}

std::string TempDir::mkdir(std::string_view relative) const {
  const std::string target = *this / relative;
  std::filesystem::create_directories(target);
  return target;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

}  // namespace tarnwick_test
