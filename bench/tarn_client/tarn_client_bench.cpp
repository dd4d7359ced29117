// Reply decoding and both JSON output forms on a 20 MB reply, and the event-stream decoder on
// one 10 MB data line arriving in 8 KiB reads (it must scan only the new bytes of each read).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/decode.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/sse.h"

namespace tarnwick_core_tarn_client {
namespace {

// About 20 MB of list reply: objects with text, numbers, nesting and some non-ASCII.
const ZudevoResponse& big_reply() {
  // The lambda runs once, on first use; later calls return the same reply, so building it is not
  // repeated.
  static const ZudevoResponse reply = [] {
    std::string body = "{\"total\": 0, \"items\": [";
    // The size ends the loop, not a count, so the items overshoot 20,000,000 bytes by less than
    // one entry.
    for (int i = 0; body.size() < 20'000'000; ++i) {
      if (i > 0) body.append(", ");
      // Doubled braces are literal ones for fmt. In the raw string \n and \" stay two characters
      // each, so the decoder meets real JSON escapes. The month runs from 1 to 9 and keeps the day
      // at eight digits: i = 8 gives 20240915, i = 9 gives 20240115.
      body.append(fmt::format(
          R"({{"id": "entity-{0}", "name": "Zoë Café {0}", "score": {1}, "tags": ["work", "naïve", "😀"], )"
          R"("meta": {{"day": "20240{2}15", "seen": true, "note": "line one\nline two \"quoted\""}}}})",
          i, i * 0.25, i % 9 + 1));
    }
    body.append("]}");
    return ZudevoResponse{200, std::move(body)};
  }();
  return reply;
}

const JsonValue& big_value() {
  // Decoded once and shared, which keeps parsing out of the figures for the output forms.
  static const JsonValue value = *decode_response(big_reply());
  return value;
}

void BM_DecodeResponse20MB(benchmark::State& state) {
  const ZudevoResponse& reply = big_reply();
  // The decoded result is a temporary, so freeing it is timed as well.
  for (auto _ : state) benchmark::DoNotOptimize(decode_response(reply));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.body.size()));
}

// The form is a template argument and must match this signature exactly. Throughput is reckoned on
// the length of the text produced, so forms of different length are compared per output byte.
template <std::string (*Form)(const JsonValue&)>
void BM_Form20MB(benchmark::State& state) {
  const JsonValue& value = big_value();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = Form(value);
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Fixes the two flags of json_pretty so that it fits the one-argument signature BM_Form20MB takes.
std::string pretty_ascii(const JsonValue& value) { return json_pretty(value, false, true); }

void BM_EscapeNonAscii20MB(benchmark::State& state) {
  // Prepared outside the loop; here the bytes counted are those of the input.
  const std::string text = write_spaced_json(big_value());
  for (auto _ : state) benchmark::DoNotOptimize(escape_non_ascii(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SseOneLongLine(benchmark::State& state) {
  // The blank line that completes the event comes at the very end. The stream is 10,000,017 bytes,
  // so it arrives in 1,221 pieces, the last of 5,777 bytes, and no event is complete before that
  // one.
  const std::string stream = "data: {\"t\": \"" + std::string(10'000'000, 'q') + "\"}\n\n";
  for (auto _ : state) {
    // A fresh decoder each time, so no buffer grown in an earlier iteration helps the next.
    SseDecoder decoder;
    for (std::size_t at = 0; at < stream.size(); at += 8192) {
      decoder.push_chunk(std::string_view(stream).substr(at, 8192));
    }
    benchmark::DoNotOptimize(decoder.pop_event());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(BM_DecodeResponse20MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Form20MB<pretty_ascii>)->Name("BM_JsonPrettyAscii20MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Form20MB<json_pretty_utf8>)->Name("BM_JsonPrettyUtf8_20MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Form20MB<json_compact_ascii>)->Name("BM_JsonCompactAscii20MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Form20MB<sorted_json_compact_ascii>)->Name("BM_SortedJsonCompactAscii20MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Form20MB<write_spaced_json>)->Name("BM_WriteSpacedJson20MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapeNonAscii20MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SseOneLongLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick_core_tarn_client
