/*
 * Formats the warning for full-text rows that stopped at a byte bound, from their source, the rows
 * kept and the bound.
 */
#include "tarnwick_core_indexer/row_bound.h"

#include <fmt/format.h>

namespace tarnwick_core_indexer::row_bound {

std::string chunks_left_out(std::string_view what, std::uint64_t rows, std::uint64_t max_bytes) {
  return fmt::format("chunks of {} stop at {} rows, their text at the bound of {} bytes: the rest were left out", what,
                     rows, max_bytes);
}

}  // namespace tarnwick_core_indexer::row_bound
