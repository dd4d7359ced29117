#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client {

std::expected<std::unique_ptr<FileStream>, IoError> FileProvider::open_stream(
    const std::filesystem::path& path) const {
  auto bytes = read(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::make_unique<MemoryFileStream>(std::move(*bytes));
}

}  // namespace tarnwick_core_tarn_client
