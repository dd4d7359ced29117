// A test double of the HttpTransport seam: it records every request and answers each with
// the next scripted reply (or transport error), in order. Running out of replies is a test
// bug and answers a Transport error naming it.
#pragma once

#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_test_support {

class ScriptedTransport final : public tarnwick_core_tarn_client::HttpTransport {
 public:
  using Reply = std::expected<tarnwick_core_tarn_client::ZudevoResponse, tarnwick_core_tarn_client::ZudevoError>;

  void reply(std::uint16_t status, std::string body) {
    replies_.push_back(tarnwick_core_tarn_client::ZudevoResponse{.status = status, .body = std::move(body)});
  }
  void fail(tarnwick_core_tarn_client::ZudevoError error) { replies_.push_back(std::unexpected(std::move(error))); }

  const std::vector<tarnwick_core_tarn_client::ZudevoRequest>& requests() const { return requests_; }

  Reply request(tarnwick_core_tarn_client::ZudevoRequest request) override {
    requests_.push_back(std::move(request));
    return next();
  }
  Reply upload(tarnwick_core_tarn_client::ZudevoUpload) override { return next(); }
  std::expected<std::unique_ptr<tarnwick_core_tarn_client::ZudevoStream>, tarnwick_core_tarn_client::ZudevoError>
  open_sse(tarnwick_core_tarn_client::ZudevoStreamRequest) override {
    return std::unexpected(tarnwick_core_tarn_client::ZudevoError{
        tarnwick_core_tarn_client::ZudevoError::Transport{"no event stream in this test"}});
  }

 private:
  Reply next() {
    if (replies_.empty()) {
      return std::unexpected(tarnwick_core_tarn_client::ZudevoError{
          tarnwick_core_tarn_client::ZudevoError::Transport{"no scripted reply left"}});
    }
    Reply reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
  }

  std::deque<Reply> replies_;
  std::vector<tarnwick_core_tarn_client::ZudevoRequest> requests_;
};

}  // namespace tarnwick_test_support
