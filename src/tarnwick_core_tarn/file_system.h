// Small file-system reads shared by the seams and the lookups.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tarnwick_core_tarn {

// Everything `fd` gives until end of file, retrying interrupted reads; the errno of a failed read.
[[nodiscard]] std::expected<std::string, int> read_to_end(int fd);

// The absolute path with every symbolic link and "."/".." resolved; the errno otherwise.
[[nodiscard]] std::expected<std::filesystem::path, int> canonical_path(const std::filesystem::path& path);

}  // namespace tarnwick_core_tarn
