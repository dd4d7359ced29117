// Throughput of the markdown chunker on journal-shaped documents, in bytes of markdown per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "markdown_generator.h"
#include "tarnwick_core_indexer/chunker.h"
#include "tarnwick_core_indexer/markdown_events.h"

namespace {

void BM_FormatMarkdown(benchmark::State& state) {
  const std::string markdown = chunker_bench::generate_markdown(static_cast<std::size_t>(state.range(0)), 7);
  std::size_t chunks = 0;
  for (auto _ : state) {
    auto result = tarnwick_core_indexer::chunker::format_markdown(markdown);
    chunks = result.chunks.size();
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(markdown.size()));
  state.counters["chunks"] = static_cast<double>(chunks);
}

// A short talent output, a long summary, a segment's joined outputs.
BENCHMARK(BM_FormatMarkdown)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

class NullSink final : public tarnwick_core_indexer::markdown_events::MarkdownEventSink {
 public:
  void on_event(const tarnwick_core_indexer::markdown_events::MarkdownEvent& event) override {
    benchmark::DoNotOptimize(event.kind);
  }
};

// The parser and event adaptor alone: the part of the chunker's time that cmark-gfm takes.
void BM_ReadMarkdownEvents(benchmark::State& state) {
  const std::string markdown = chunker_bench::generate_markdown(static_cast<std::size_t>(state.range(0)), 7);
  NullSink sink;
  for (auto _ : state) tarnwick_core_indexer::markdown_events::read_markdown_events(markdown, sink);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(markdown.size()));
}

BENCHMARK(BM_ReadMarkdownEvents)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
