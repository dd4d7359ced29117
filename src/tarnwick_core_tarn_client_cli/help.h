// The help texts of the `tarn` command line, rendered from the command table and the root
// contract (the top-level layout of `tarn` help). No state, no I/O: words in, text out. The
// renderers that first decide whether help was asked for at all give nothing when it was not,
// and the caller then runs the command.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/command_table/record.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client_cli::help {

// What the front end knows about the journal when it shows root help.
struct RootStatus {
  std::optional<std::string> journal{};    // absent: "unavailable"
  std::optional<std::uint64_t> day_count{};  // absent: no "Days:" line
};

// "-h", "help" or "--help".
bool is_help_word(std::string_view word);

std::string render_root_help(const RootStatus& status);

// `words` are those after `call`.
[[nodiscard]] std::optional<tarnwick_core_tarn_client::CommandOutput> render_tarn_call_help(std::span<const std::string> words);

std::string render_call_root_help();

// The tarn-call group named by `words`.
std::string render_group_help(std::span<const std::string> words);

std::string render_leaf_help(std::string_view usage,
                             const tarnwick_core_tarn_client::command_table::CommandRecord& record);

std::string render_surface_group_help(tarnwick_core_tarn_client::command_table::Surface surface,
                                      std::string_view prefix, std::span<const std::string> words);

// `words` are those after `link`.
[[nodiscard]] std::optional<tarnwick_core_tarn_client::CommandOutput> render_link_help(std::span<const std::string> words);

// `word` is `chat`, `import` or `notify`; `words` those after it.
[[nodiscard]] std::optional<tarnwick_core_tarn_client::CommandOutput> render_top_level_help(
    std::string_view word, std::span<const std::string> words);

}  // namespace tarnwick_core_tarn_client_cli::help
