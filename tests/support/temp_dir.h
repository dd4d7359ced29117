// A directory that lives as long as the test that made it.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(std::string_view relative) const;

  // Writes `content` to `relative`, creating parent directories.
  std::string write(std::string_view relative, std::string_view content) const;
  // Creates `relative` and its parents.
  std::string mkdir(std::string_view relative) const;

 private:
  std::string path_;
};

// Reads a whole file; throws when it cannot.
std::string read_file(const std::string& path);

}  // namespace tarnwick_test
