#include "tarnwick_core_tarn_client/sse.h"

#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_tarn_client {

void SseDecoder::push_chunk(std::string_view chunk) {
  if (after_cr_ && !chunk.empty()) {  // the LF of a CRLF split between two chunks
    after_cr_ = false;
    if (chunk.front() == '\n') chunk.remove_prefix(1);
  }
  // Only the new bytes can end a line: everything before them was scanned already.
  bool completes_held = true;
  std::size_t start = 0;
  std::size_t end = 0;
  while ((end = chunk.find_first_of("\r\n", start)) != std::string_view::npos) {
    const std::string_view line = chunk.substr(start, end - start);
    if (completes_held) {
      hold(line);
      end_line(partial_line_);
      partial_line_.clear();
      completes_held = false;
    } else {
      end_line(line);
    }
    if (chunk[end] == '\r') {
      if (end + 1 == chunk.size()) after_cr_ = true;
      else if (chunk[end + 1] == '\n') ++end;
    }
    start = end + 1;
  }
  hold(chunk.substr(start));
}

void SseDecoder::hold(std::string_view bytes) {
  if (skipping_line_) return;
  if (partial_line_.size() + bytes.size() > room()) {
    drop_event();
    skipping_line_ = true;
    return;
  }
  partial_line_.append(bytes);
}

void SseDecoder::end_line(std::string_view line) {
  if (skipping_line_) {  // the end of the line that passed the bound, not a blank line
    skipping_line_ = false;
    return;
  }
  if (skipping_event_) {
    if (line.empty()) skipping_event_ = false;
    return;
  }
  if (line.size() > room()) {
    drop_event();
    return;
  }
  handle_line(line);
}

std::size_t SseDecoder::room() const {
  // A data line made valid UTF-8 can be longer than its bytes, so the held size may pass the bound.
  return data_bytes_ >= kMaxEventBytes ? 0 : kMaxEventBytes - data_bytes_;
}

void SseDecoder::drop_event() {
  data_lines_ = {};
  data_bytes_ = 0;
  partial_line_ = {};
  skipping_event_ = true;
}

std::optional<JsonValue> SseDecoder::pop_event() {
  if (events_.empty()) return std::nullopt;
  JsonValue event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void SseDecoder::handle_line(std::string_view line) {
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
  data_bytes_ += data_lines_.back().size();
}

void SseDecoder::dispatch() {
  if (data_lines_.empty()) return;
  std::string joined = std::move(data_lines_.front());
  for (std::size_t i = 1; i < data_lines_.size(); ++i) {
    joined.push_back('\n');
    joined.append(data_lines_[i]);
  }
  data_lines_.clear();
  data_bytes_ = 0;
  std::optional<JsonValue> value = parse_json_document(joined);
  if (value && value->is_object()) events_.push_back(std::move(*value));
}

}  // namespace tarnwick_core_tarn_client
