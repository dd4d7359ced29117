#include "tarnwick_core_tarn_client/sse.h"

#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_tarn_client {

void SseDecoder::push_chunk(std::string_view chunk) {
  // Only the new bytes can hold a line feed: everything before them was scanned already.
  std::size_t lf = chunk.find('\n');
  if (lf == std::string_view::npos) {
    partial_line_.append(chunk);
    return;
  }
  partial_line_.append(chunk.substr(0, lf));
  handle_line(partial_line_);
  partial_line_.clear();
  std::size_t start = lf + 1;
  while ((lf = chunk.find('\n', start)) != std::string_view::npos) {
    handle_line(chunk.substr(start, lf - start));
    start = lf + 1;
  }
  partial_line_.assign(chunk.substr(start));
}

std::optional<JsonValue> SseDecoder::pop_event() {
  if (events_.empty()) return std::nullopt;
  JsonValue event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void SseDecoder::handle_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) {
    dispatch();
    return;
  }
  if (line.front() == ':') return;  // comment
  constexpr std::string_view kData = "data:";
  if (!line.starts_with(kData)) return;  // event, id, retry, bare "data", anything unknown
  std::string_view value = line.substr(kData.size());
  if (value.starts_with(' ')) value.remove_prefix(1);
  data_lines_.push_back(tarnwick_core_support::utf8::to_lossy(value));
}

void SseDecoder::dispatch() {
  if (data_lines_.empty()) return;
  std::string joined = std::move(data_lines_.front());
  for (std::size_t i = 1; i < data_lines_.size(); ++i) {
    joined.push_back('\n');
    joined.append(data_lines_[i]);
  }
  data_lines_.clear();
  std::optional<JsonValue> value = parse_json_document(joined);
  if (value && value->is_object()) events_.push_back(std::move(*value));
}

}  // namespace tarnwick_core_tarn_client
