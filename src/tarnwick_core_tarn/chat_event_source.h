// The journal's event stream for `tarn chat`: a reader thread decodes "/sse/events" and hands
// each object over a channel; the command waits on the channel with a time limit. The source owns
// its reader: going away closes the stream and joins the thread, so none outlives the command.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

class ChatChannel;

class ChannelChatEventSource final : public tarnwick_core_tarn_client::ChatEventSource {
 public:
  ChannelChatEventSource();
  ~ChannelChatEventSource() override;

  // Opens the stream and starts a reader thread that owns it. Opening again replaces the channel
  // and ends the earlier reader (its stream closed, its thread joined).
  [[nodiscard]] std::expected<void, tarnwick_core_tarn_client::ZudevoError> open(
      tarnwick_core_tarn_client::HttpTransport& transport) override;
  tarnwick_core_tarn_client::ChatEventPoll next(std::chrono::nanoseconds wait,
                                                const tarnwick_core_tarn_client::Clock& clock) override;

 private:
  std::mutex receiver_mutex_;
  std::shared_ptr<ChatChannel> receiver_;  // empty until opened
  std::jthread reader_;                    // last member: stopped and joined before the rest goes
};

}  // namespace tarnwick_core_tarn
