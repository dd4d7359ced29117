#include "vorn_core/mux/http_stream_assembler.h"

#include <algorithm>

#include "vorn_core/http_text.h"

namespace vorn_core::mux {
namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";

}  // namespace

void HttpStreamAssembler::add_body(std::vector<StreamEvent>& events, Bytes body) {
  events.push_back(StreamEvent{.kind = StreamEvent::Body{std::move(body)}, .credit = unreported_});
  unreported_ = 0;
}

std::expected<void, MuxError> HttpStreamAssembler::add_body_bytes(AssembledData& out, std::span<const std::byte> body) {
  std::vector<StreamEvent>& events = out.events;
  if (body.empty()) return {};
  unreported_ += body.size();
  if (!chunked_) {
    if (due_ && body.size() > *due_) {
      // Past the declared length nothing is body; taken as more of it, a second answer could
      // follow inside the first.
      body = body.first(static_cast<std::size_t>(*due_));
      out.failure = MuxError{MuxError::BodyOverrun{}};
    }
    if (due_) *due_ -= body.size();
    if (!body.empty()) add_body(events, Bytes(body.begin(), body.end()));
    return {};
  }
  auto data = chunked_decoder_.push(body);
  if (!data) return std::unexpected(std::move(data.error()));
  // Framing alone (a size line, a chunk's CR LF) is counted into the next Body's credit.
  if (!data->empty()) add_body(events, std::move(*data));
  return {};
}

bool HttpStreamAssembler::complete_at_end() const {
  if (!head_parsed_) return false;
  if (chunked_) return chunked_decoder_.is_done();
  return !due_ || *due_ == 0;
}

std::expected<AssembledData, MuxError> HttpStreamAssembler::feed_data(Bytes payload) {
  AssembledData out;
  if (head_parsed_) {
    if (!chunked_ && !payload.empty() && (!due_ || payload.size() <= *due_)) {
      if (due_) *due_ -= payload.size();
      // The common case: the whole payload is body and moves into the event uncopied.
      unreported_ += payload.size();
      add_body(out.events, std::move(payload));
      return out;
    }
    if (auto added = add_body_bytes(out, payload); !added) return std::unexpected(std::move(added.error()));
    return out;
  }

  const std::size_t buffered_before = head_buffer_.size();
  head_buffer_.insert(head_buffer_.end(), payload.begin(), payload.end());
  // Search only where a blank line could newly end: the last 3 buffered bytes onwards.
  const std::size_t search_from = buffered_before >= 3 ? buffered_before - 3 : 0;
  const std::size_t blank =
      head_buffer_.size() < 4 ? std::string_view::npos : as_text(head_buffer_).find(kBlankLine, search_from);
  if (blank == std::string_view::npos) {
    if (head_buffer_.size() > kMaxResponseSize) return std::unexpected(MuxError{MuxError::TooLarge{}});
    out.head_bytes = payload.size();
    return out;
  }

  auto head = http::parse_head_strict(std::span<const std::byte>(head_buffer_).first(blank));
  if (!head) return std::unexpected(std::move(head.error()));
  const auto coding = std::ranges::find_if(head->headers, [](const http::Header& h) { return h.first == "transfer-encoding"; });
  chunked_ = coding != head->headers.end() && http::is_chunked_coding(coding->second);
  due_ = http::framed_length(head->headers);
  head_parsed_ = true;
  out.events.push_back(StreamEvent{.kind = StreamEvent::Head{head->status, std::move(head->headers)}, .credit = 0});

  out.head_bytes = std::min(blank + kBlankLine.size() - buffered_before, payload.size());
  head_buffer_ = Bytes{};
  if (auto added = add_body_bytes(out, std::span<const std::byte>(payload).subspan(out.head_bytes)); !added) {
    return std::unexpected(std::move(added.error()));
  }
  return out;
}

}  // namespace vorn_core::mux
