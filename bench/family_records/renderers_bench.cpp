// Throughput of content production for each structured family, in bytes of journal file per
// second: JSON reading plus the family's renderer.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "family_records.h"
#include "tarnwick_core_indexer/content/produce.h"

namespace {

// A file path of each family, for the renderers that read their path.
constexpr const char* kPaths[] = {
    "20240101/talents/flow.md",
    "facets/work/events/20240101.jsonl",
    "facets/work/activities/20240101.jsonl",
    "facets/work/logs/20240101.jsonl",
    "20240101/import.notes/imported.jsonl",
    "20240101/import.chatgpt/c1/conversation_transcript.jsonl",
    "20240101/chat/c1/chat.jsonl",
    "20240101/default/090000_300/browser_chrome.jsonl",
    "20240101/talents/decisions.jsonl",
    "facets/work/entities/people.jsonl",
    "facets/work/entities/ana/observations.jsonl",
    "20240101/default/090000_300/talents/documents.json",
    "20240101/default/090000_300/talents/screen.json",
    "20240101/default/090000_300/talents/sense.json",
    "20240101/talents/morning_briefing.json",
};

// range(0): family code; range(1): records per file (list length for whole documents).
void BM_ProduceChunks(benchmark::State& state) {
  const auto code = static_cast<std::uint8_t>(state.range(0));
  const auto family = static_cast<tarnwick_core_indexer::content::IndexFamily>(code);
  const std::string content =
      family_records::FamilyRecordWriter(7).file(code, static_cast<int>(state.range(1)));
  std::size_t chunks = 0;
  for (auto _ : state) {
    auto produced = tarnwick_core_indexer::content::produce_chunks(family, kPaths[code], content);
    chunks = produced.chunks.size();
    benchmark::DoNotOptimize(produced);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(content.size()));
  state.counters["chunks"] = static_cast<double>(chunks);
  state.counters["file_bytes"] = static_cast<double>(content.size());
}

void JsonLinesFamilies(benchmark::internal::Benchmark* b) {
  for (int family = 1; family <= 10; ++family) b->Args({family, 200});
}

void DocumentFamilies(benchmark::internal::Benchmark* b) {
  for (int family = 11; family <= 14; ++family) b->Args({family, 20});
}

BENCHMARK(BM_ProduceChunks)->Apply(JsonLinesFamilies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProduceChunks)->Apply(DocumentFamilies)->Unit(benchmark::kMicrosecond);

}  // namespace
