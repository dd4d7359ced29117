// The real file system, for commands that read local files (uploads, attachments).
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

class RealFileProvider final : public tarnwick_core_tarn_client::FileProvider {
 public:
  std::expected<std::string, tarnwick_core_tarn_client::IoError> read(
      const std::filesystem::path& path) const override;
  std::expected<std::string, tarnwick_core_tarn_client::IoError> read_to_string(
      const std::filesystem::path& path) const override;
  bool exists(const std::filesystem::path& path) const override;
  bool is_file(const std::filesystem::path& path) const override;
  std::expected<std::filesystem::path, tarnwick_core_tarn_client::IoError> canonicalize(
      const std::filesystem::path& path) const override;
};

}  // namespace tarnwick_core_tarn
