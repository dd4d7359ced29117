// Test doubles of standard input and of the live stdout of waiting commands: a fixed answer,
// counting how often it was asked for, and a sink that keeps what was written with the number
// of requests the transport had seen at that moment.
#pragma once

#include <algorithm>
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
  // The whole input, nothing for a terminal, or the error every read gives.
  using Answer = std::expected<std::optional<std::string>, tarnwick_core_tarn_client::IoError>;
  explicit FixedStdin(Answer answer) : answer_(std::move(answer)) {}

  Answer read_line(std::size_t max_bytes) override {
    return take(max_bytes, [](std::string_view rest) { return rest.find('\n'); });
  }
  Answer read_rest(std::size_t max_bytes) override {
    return take(max_bytes, [](std::string_view) { return std::string_view::npos; });
  }
  int reads = 0;
  std::size_t offset = 0;  // bytes of the input handed out so far

 private:
  template <typename LastByte>
  Answer take(std::size_t max_bytes, LastByte last_byte) {
    ++reads;
    if (!answer_ || !*answer_) return answer_;
    const std::string_view rest = std::string_view(**answer_).substr(offset);
    const std::size_t last = last_byte(rest);
    const std::size_t size = std::min(max_bytes, last == std::string_view::npos ? rest.size() : last + 1);
    offset += size;
    return std::optional<std::string>(rest.substr(0, size));
  }

  Answer answer_;
};

class RecordingStdout final : public tarnwick_core_tarn_client::StdoutSink {
 public:
  void write(std::string_view text) override { writes.emplace_back(text); }
  std::vector<std::string> writes;
};

}  // namespace tarnwick_test_support
