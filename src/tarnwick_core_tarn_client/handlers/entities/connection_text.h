// The text pieces of the connection views (history, network, overview): counts with their
// nouns, evidence rows, seen ranges, kind counts, scores and the paging suffix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::handlers::entities {

// "{n} {singular}" for 1, else "{n} {plural}" ("{singular}s" when no plural is given).
std::string count_phrase(std::int64_t n, std::string_view singular, std::optional<std::string_view> plural = {});

// "{day} {kind}[ - {label}][ ({anchor})]", and when detailed "[{source}] {path}" after a space.
std::string edge_row_text(const JsonValue& row, bool detailed);

// "seen={first}..{last}", "seen={day}" or "" from the record's first_seen and last_seen.
std::string seen_text(const JsonValue& record);

// "{kind}:{count}, …" over the keys in byte order, leaving out counts that are 0 or missing.
std::string kinds_summary(const JsonValue* kinds);

// The score with two decimals: a number as it is, a text read whole as a decimal number, 0
// for anything else, nan and the infinities included.
std::string score_text(const JsonValue* score);

// The history header's paging suffix: " (showing {first}-{last})", " (showing 0)" or "".
// Computed in 128 bits, so an offset at the top of the 64-bit range prints exactly.
std::string history_suffix(std::optional<std::int64_t> offset, std::size_t rows, std::int64_t total);

}  // namespace tarnwick_core_tarn_client::handlers::entities
