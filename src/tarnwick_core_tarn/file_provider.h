// The real file system, for commands that read local files (uploads, attachments).
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

class RealFileProvider final : public tarnwick_core_tarn_client::FileProvider {
 public:
  [[nodiscard]] std::expected<std::string, tarnwick_core_tarn_client::IoError> read(
      const std::filesystem::path& path) const override;
  [[nodiscard]] std::expected<std::string, tarnwick_core_tarn_client::IoError> read_to_string(
      const std::filesystem::path& path) const override;
  bool exists(const std::filesystem::path& path) const override;
  bool is_file(const std::filesystem::path& path) const override;
  [[nodiscard]] std::expected<std::filesystem::path, tarnwick_core_tarn_client::IoError> canonicalize(
      const std::filesystem::path& path) const override;
  // Only a regular file opens (a FIFO, socket or device is refused before it is opened, so
  // nothing blocks or runs on without end). A file with a size is read in pieces from its
  // descriptor; one whose size reads 0, or that lies on a pseudo file system (procfs, sysfs), is
  // read whole at open, under a bound, to learn its true length. `read` and `read_to_string` read through the same stream.
  [[nodiscard]] std::expected<std::unique_ptr<tarnwick_core_tarn_client::FileStream>, tarnwick_core_tarn_client::IoError>
  open_stream(const std::filesystem::path& path) const override;
};

}  // namespace tarnwick_core_tarn
