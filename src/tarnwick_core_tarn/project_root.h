// Where the product's files are, found from the running executable: a source checkout above
// it, or the Python packages directory of the installation prefix it sits in.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick_core_tarn {

struct ProjectRootError {
  enum class Kind { CurrentExe, NotFound };
  Kind kind;
  int error_number = 0;               // CurrentExe: the operating system's error
  std::filesystem::path executable{};  // NotFound: where the search started from

  // "native tarn project root resolution failed: …"
  std::string describe() const;
};

// The path of the running executable, links resolved; the errno of the failure otherwise.
[[nodiscard]] std::expected<std::filesystem::path, int> current_executable();

// The canonical `site-packages` (or `dist-packages`) directory of the prefix above
// `executable_dir` that holds the installed package `tarnwick`; the smallest path when several do.
std::optional<std::filesystem::path> find_installed_package(const std::filesystem::path& executable_dir);

// The first directory from `executable_dir` upwards that holds both `pyproject.toml` and
// `.git`, unless the executable is installed (then there is no checkout).
std::optional<std::filesystem::path> find_checkout_root(const std::filesystem::path& executable_dir);

// The installed package's directory, else the first directory upwards from the executable with a
// regular `pyproject.toml`, a `.git` and a `tarnwick` directory.
[[nodiscard]] std::expected<std::filesystem::path, ProjectRootError> find_project_root();

}  // namespace tarnwick_core_tarn
