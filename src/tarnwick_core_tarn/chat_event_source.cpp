#include "tarnwick_core_tarn/chat_event_source.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_support/out_of_memory.h"
#include "tarnwick_core_tarn_client/sse.h"

namespace tarnwick_core_tarn {

using tarnwick_core_tarn_client::ChatEventPoll;
using tarnwick_core_tarn_client::JsonValue;

// An unbounded channel of stream items between one reader thread and the command. Each end
// says when it is gone: the reader stops once nobody receives, and the receiver sees Closed
// once the reader has finished and everything it sent was taken.
class ChatChannel {
 public:
  // false when the receiving end is gone.
  bool send(std::optional<JsonValue> item) {
    std::lock_guard lock(mutex_);
    if (!receiver_alive_) return false;
    items_.push_back(std::move(item));
    ready_.notify_one();
    return true;
  }
  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_alive_ = false;
    ready_.notify_one();
  }
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_alive_ = false;
    items_.clear();
  }
  ChatEventPoll receive(std::chrono::nanoseconds wait) {
    std::unique_lock lock(mutex_);
    if (closed_) return ChatEventPoll::closed();
    ready_.wait_for(lock, wait, [&] { return !items_.empty() || !sender_alive_; });
    if (items_.empty()) {
      if (sender_alive_) return ChatEventPoll::timed_out();
      closed_ = true;
      return ChatEventPoll::closed();
    }
    std::optional<JsonValue> item = std::move(items_.front());
    items_.pop_front();
    if (!item) {  // the reader's end-of-stream mark
      closed_ = true;
      return ChatEventPoll::closed();
    }
    return ChatEventPoll::event_of(std::move(*item));
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::optional<JsonValue>> items_;  // nothing: the stream ended
  bool sender_alive_ = true;
  bool receiver_alive_ = true;
  bool closed_ = false;  // Closed was answered once; it is the answer from now on
};

namespace {

std::unique_lock<std::mutex> lock_receiver(std::mutex& mutex) {
  try {
    return std::unique_lock(mutex);
  } catch (const std::system_error&) {
    tarnwick_core_support::fatal("locking the chat channel's own mutex cannot fail");
  }
}

void read_events(std::stop_token stop, std::unique_ptr<tarnwick_core_tarn_client::ZudevoStream> stream,
                 std::shared_ptr<ChatChannel> channel) {
  // A quiet stream would hold the read for ever: the owner's stop closes it, which ends the read.
  const std::stop_callback close_on_stop(stop, [&stream] { stream->close(); });
  tarnwick_core_tarn_client::SseDecoder decoder;
  std::array<char, 8192> buffer{};
  bool delivering = true;
  while (delivering) {
    auto read = stream->read(buffer);
    if (!read || *read == 0) break;  // end of stream or a read error: both end the stream
    decoder.push_chunk(std::string_view(buffer.data(), *read));
    while (auto event = decoder.pop_event()) {
      if (!channel->send(std::move(*event))) {
        delivering = false;
        break;
      }
    }
  }
  if (delivering) channel->send(std::nullopt);
  channel->close_sender();
}

}  // namespace

ChannelChatEventSource::ChannelChatEventSource() = default;

ChannelChatEventSource::~ChannelChatEventSource() {
  if (receiver_) receiver_->close_receiver();
}

std::expected<void, tarnwick_core_tarn_client::ZudevoError> ChannelChatEventSource::open(
    tarnwick_core_tarn_client::HttpTransport& transport) {
  auto stream = transport.open_sse(tarnwick_core_tarn_client::ZudevoStreamRequest{
      .path = "/sse/events", .timeout_class = tarnwick_core_tarn_client::TimeoutClass::Stream});
  if (!stream) return std::unexpected(std::move(stream.error()));
  auto channel = std::make_shared<ChatChannel>();
  {
    auto lock = lock_receiver(receiver_mutex_);
    if (receiver_) receiver_->close_receiver();
    receiver_ = channel;
  }
  try {
    // Replacing a reader stops and joins it.
    reader_ = std::jthread(read_events, std::move(*stream), std::move(channel));
  } catch (const std::system_error&) {
    // The system is out of threads or of memory for one: a message and code 1, not a signal.
    tarnwick_core_support::out_of_memory::end_process("failed to spawn thread");
  }
  return {};
}

ChatEventPoll ChannelChatEventSource::next(std::chrono::nanoseconds wait,
                                           const tarnwick_core_tarn_client::Clock& clock) {
  auto lock = lock_receiver(receiver_mutex_);
  if (!receiver_) {
    clock.sleep(wait);
    return ChatEventPoll::timed_out();
  }
  return receiver_->receive(wait);
}

}  // namespace tarnwick_core_tarn
