// A home's link endpoint for tests and benchmarks, on 127.0.0.1 and ephemeral ports:
// - a TLS server presenting [leaf, CA] from the test certificate factory, asking for the device's
//   client certificate, and speaking link frames as the server side: PINGs answered, one HTTP
//   response per stream (content-length or chunked body) within the device's receive credit,
//   WINDOW grants for uploads, and misbehaviour on command (silence, stale PONGs, over-credit
//   DATA, huge grants, resets, closes, raw frames);
// - the same responses as plain HTTP/1.1 on a second port, as a baseline for benchmarks.
// It records the request heads and bodies it receives, the RESETs the device sends and the order
// of every frame it receives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/test_certificates.h"

namespace tarnwick_test {

struct LinkRequest {
  std::uint32_t stream_id = 0;  // 0 on the plain HTTP port
  std::string head;             // as received, blank line included
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-case
  std::string body;             // complete once `complete`
  bool complete = false;        // the device sent END
};

struct LinkReply {
  // Written: the head carries the body's true length, or chunked coding, or only what `headers`
  // say (a length that may lie, or none).
  enum class Framing { ContentLength, Chunked, Written };
  // When the response starts: after the request's END, as soon as its head is in (an early
  // answer), or never.
  enum class Timing { AfterRequest, AfterHead, Never };
  // How the stream ends after the head (and, for End, ResetAfterBody and CloseAfterBody, the
  // body, whose last chunk then never comes).
  enum class Ending { End, ResetAfterHead, CloseAfterHead, OverCreditData, HugeGrant, ResetAfterBody, CloseAfterBody };

  int status = 200;
  std::string status_text;  // when given, the status line's code as it is, in place of `status`
  std::string interim;  // bytes sent before the head, as they are (an interim answer's head)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::uint64_t pattern_bytes = 0;  // else a body of this many bytes of `pattern_byte`
  Framing framing = Framing::ContentLength;
  Timing timing = Timing::AfterRequest;
  Ending ending = Ending::End;
};

// Byte `i` of a generated body.
char pattern_byte(std::uint64_t i);

using LinkHandler = std::function<LinkReply(const LinkRequest&)>;

class FakeHome {
 public:
  FakeHome();
  ~FakeHome();
  FakeHome(const FakeHome&) = delete;
  FakeHome& operator=(const FakeHome&) = delete;

  std::uint16_t tls_port() const;
  std::uint16_t http_port() const;

  // The home's CA and a device certificate it issued (for the device's pinned configuration).
  const certs::Certificate& ca() const;
  const certs::Certificate& device() const;

  // Answers every later request; the default answers 200 "ok" with a content length.
  void set_handler(LinkHandler handler);
  void set_answer_pings(bool answer);
  // Answer each PING with the payload of the one before (never matching).
  void set_stale_pongs(bool stale);

  // Whether request bodies are kept (benchmarks turn it off).
  void set_recording(bool record);

  // Writes raw bytes on the newest link connection.
  void inject(std::string bytes);
  // Closes every link connection (TCP end without TLS close).
  void close_connections();

  std::vector<LinkRequest> requests() const;
  // (stream id, code) of every RESET received.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> resets() const;
  // (stream id, flags) of every frame received, in order of arrival over all connections.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> frames() const;
  int connections() const;
  int client_certificates() const;
  int pings() const;

  bool wait_requests(std::size_t count, std::chrono::milliseconds timeout) const;
  bool wait_complete(std::size_t count, std::chrono::milliseconds timeout) const;
  bool wait_resets(std::size_t count, std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Link frame bytes for `inject`.
std::string home_frame(std::uint32_t stream_id, std::uint8_t flags, const std::string& payload);

}  // namespace tarnwick_test
