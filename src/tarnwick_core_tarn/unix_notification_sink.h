// The event bus: one line written to the Unix socket `health/vazevuzu.sock` of the journal.
#pragma once

#include <string>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

class UnixNotificationSink final : public tarnwick_core_tarn_client::NotificationSink {
 public:
  explicit UnixNotificationSink(std::string socket_path) : socket_path_(std::move(socket_path)) {}
  // Connects, writes the whole line with 2-second write and read time-outs, closes. Any
  // failure (no socket, nobody listening, time-out) is false, without a cause.
  bool send_line(const std::string& line) override;

 private:
  std::string socket_path_;
};

}  // namespace tarnwick_core_tarn
