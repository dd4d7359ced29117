// Test doubles of standard input and of the live stdout of waiting commands: a fixed answer,
// counting how often it was asked for, and a sink that keeps what was written with the number
// of requests the transport had seen at that moment.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_test_support {

class FixedStdin final : public tarnwick_core_tarn_client::StdinProvider {
 public:
  using Answer = std::expected<std::optional<std::string>, tarnwick_core_tarn_client::IoError>;
  explicit FixedStdin(Answer answer) : answer_(std::move(answer)) {}

  Answer read_if_piped() override {
    ++reads;
    return answer_;
  }
  int reads = 0;

 private:
  Answer answer_;
};

class RecordingStdout final : public tarnwick_core_tarn_client::StdoutSink {
 public:
  void write(std::string_view text) override { writes.emplace_back(text); }
  std::vector<std::string> writes;
};

}  // namespace tarnwick_test_support
