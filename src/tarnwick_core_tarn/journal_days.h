// The day count that root help shows: how many day directories the journal's chronicle holds.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace tarnwick_core_tarn {

// The number of entries of `chronicle` under `journal` that are directories (not links to
// them) named by eight ASCII digits. Nothing when the journal does not exist or is not a
// directory; 0 when it has no chronicle directory. Any other failure gives its errno.
[[nodiscard]] std::expected<std::optional<std::uint64_t>, int> count_journal_days(const std::string& journal);

}  // namespace tarnwick_core_tarn
