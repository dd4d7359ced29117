#include "tarnwick_core_tarn_client/seam.h"

#include <fmt/format.h>

#include "tarnwick_core_support/exit_codes.h"

namespace tarnwick_core_tarn_client {

std::expected<std::unique_ptr<FileStream>, IoError> FileProvider::open_stream(
    const std::filesystem::path& path) const {
  auto bytes = read(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::make_unique<MemoryFileStream>(std::move(*bytes));
}

std::expected<std::string, CommandOutput> CommandInvocation::piped_stdin() const {
  if (stdin_source == nullptr) return std::string();
  auto piped = stdin_source->read_if_piped();
  if (!piped) {
    return std::unexpected(CommandOutput{
        .stdout_text = {},
        .stderr_text = fmt::format("native tarn stdin read failed: {}\n", piped.error().describe()),
        .exit_code = tarnwick_core_support::kExitFailure});
  }
  return std::move(*piped).value_or(std::string());
}

}  // namespace tarnwick_core_tarn_client
