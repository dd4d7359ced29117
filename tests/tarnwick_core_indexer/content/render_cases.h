// A table of rendering cases for one index family: each file content and the exact chunk texts
// that content production gives for it.
#pragma once

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/content/produce.h"

namespace tarnwick_test {

struct RenderCase {
  std::string_view name;
  std::string content;               // the whole file
  std::vector<std::string> chunks;   // the exact texts, in order
};

inline std::vector<std::string> chunk_texts(const tarnwick_core_indexer::content::ProducedChunks& produced) {
  std::vector<std::string> texts;
  for (const auto& chunk : produced.chunks) texts.push_back(chunk.text);
  return texts;
}

// Runs every case through `produce_chunks` with `family` and `path`; each must give its chunks,
// no warnings and `agent`.
inline void expect_render_cases(std::uint8_t family, std::string_view path, const std::optional<std::string>& agent,
                                std::span<const RenderCase> cases) {
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(fmt::format("case: {}", c.name));
    const auto produced = tarnwick_core_indexer::content::produce_chunks(
        static_cast<tarnwick_core_indexer::content::IndexFamily>(family), path, c.content);
    EXPECT_EQ(chunk_texts(produced), c.chunks);
    EXPECT_EQ(produced.agent, agent);
    EXPECT_TRUE(produced.warnings.empty());
  }
}

}  // namespace tarnwick_test
