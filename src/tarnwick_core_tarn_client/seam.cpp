#include "tarnwick_core_tarn_client/seam.h"

#include <cstdint>

#include <fmt/format.h>

#include "tarnwick_core_support/exit_codes.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_tarn_client {

std::expected<std::unique_ptr<FileStream>, IoError> FileProvider::open_stream(
    const std::filesystem::path& path) const {
  auto bytes = read(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::make_unique<MemoryFileStream>(std::move(*bytes));
}

namespace {

CommandOutput stdin_failure(const IoError& error) {
  return CommandOutput{.stdout_text = {},
                       .stderr_text = fmt::format("native tarn stdin read failed: {}\n", error.describe()),
                       .exit_code = tarnwick_core_support::kExitFailure};
}

const IoError kNotUtf8{0, "stream did not contain valid UTF-8"};

}  // namespace

std::expected<std::optional<std::string>, CommandOutput> CommandInvocation::piped_stdin(std::size_t max_bytes) const {
  if (stdin_source == nullptr) return std::string();
  // One byte past the bound tells a text of exactly `max_bytes` from a longer one.
  const std::size_t wanted = max_bytes < SIZE_MAX ? max_bytes + 1 : max_bytes;
  auto piped = stdin_source->read_rest(wanted);
  if (!piped) return std::unexpected(stdin_failure(piped.error()));
  if (!*piped) return std::string();
  if ((*piped)->size() > max_bytes) return std::nullopt;
  if (!tarnwick_core_support::utf8::is_valid(**piped)) return std::unexpected(stdin_failure(kNotUtf8));
  return std::move(**piped);
}

std::expected<std::optional<std::string>, CommandOutput> CommandInvocation::piped_line(std::size_t max_bytes) const {
  if (stdin_source == nullptr) return std::nullopt;
  // Room for the line end after `max_bytes` bytes of line.
  auto piped = stdin_source->read_line(max_bytes + 2);
  if (!piped) return std::unexpected(stdin_failure(piped.error()));
  if (!*piped || (*piped)->empty()) return std::nullopt;
  std::string_view line = **piped;
  const bool ended = line.ends_with('\n');
  if (ended) line.remove_suffix(1);
  if (ended && line.ends_with('\r')) line.remove_suffix(1);
  // A line that did not end within the bound is not an answer; what is left of it stays unread.
  if (line.size() > max_bytes) return std::nullopt;
  if (!tarnwick_core_support::utf8::is_valid(line)) return std::unexpected(stdin_failure(kNotUtf8));
  return std::string(line);
}

}  // namespace tarnwick_core_tarn_client
