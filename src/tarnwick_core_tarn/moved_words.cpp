/*
 * Answers whether a word is in a fixed table by bisection over views of string literals, with the
 * table's order proved at compile time.
 */
#include "tarnwick_core_tarn/moved_words.h"

#include <algorithm>
#include <array>

namespace tarnwick_core_tarn {
namespace {

// Sorted in byte order, so it can be searched by bisection.
constexpr std::array<std::string_view, 44> kMovedWords = {
    "backfill-processing-records",
    "backup",
    "brain",
    "config",
    "cortex",
    "depict",
    "describe",
    "down",
    "engage",
    "export",
    "facet-candidates",
    "grab",
    "health",
    "heartbeat",
    "identity",
    "importer",
    "indexer",
    "install-models",
    "install-provider",
    "journal-stats",
    "maint",
    "maintenance",
    "navigate",
    "observer",
    "reprocess",
    "restart-zudevo",
    "schedule",
    "segment",
    "sense",
    "service",
    "settings",
    "setup",
    "start",
    "streams",
    "supervisor",
    "talent",
    "think",
    "top",
    "transcribe",
    "transfer",
    "up",
    "vorn",
    "warm",
    "zudevo",
};
// Bisection over an unsorted table could miss words that are in it, so a misplaced entry stops the
// build. An array size larger than the list fails here too, since the spare empty views would sort
// after `zudevo`.
static_assert(std::ranges::is_sorted(kMovedWords));

}  // namespace

bool is_moved_word(std::string_view word) { return std::ranges::binary_search(kMovedWords, word); }

}  // namespace tarnwick_core_tarn
