// Deterministic journal-shaped markdown for benchmarks: the mix of headings, prose with
// emphasis and links, plain and labelled lists, tables, code and quotes that talent outputs,
// summaries and reflections hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace chunker_bench {

// A document of about `target_bytes` bytes; the same seed always gives the same text.
std::string generate_markdown(std::size_t target_bytes, std::uint32_t seed);

}  // namespace chunker_bench
