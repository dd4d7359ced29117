// The journal server's HTTP transport: plain HTTP/1.1 to "localhost" at the journal's port,
// with connect, read and total limits per timeout class. It never interprets a reply: any
// status comes back as a ZudevoResponse for decode_response. A reply whose body is declared or
// comes larger than kMaxAnswerBytes is AnswerTooLarge; an event stream is bounded per event by
// its decoder instead. On every road a head, a chunk-size line or a trailer section larger than
// kMaxAnswerFramingBytes, and framing the HTTP parser refuses, is MalformedAnswer; a failed
// allocation while an answer is read is OutOfMemory.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client {

class BoundaryGenerator {
 public:
  virtual ~BoundaryGenerator() = default;
  virtual std::string boundary() = 0;
};

// "tarnwick-native-" and the nanoseconds since the Unix epoch in lower-case hex (0 before it).
class SystemBoundaryGenerator final : public BoundaryGenerator {
 public:
  std::string boundary() override;
};

// The limits of one timeout class; absent means no limit. "Read" bounds receiving the reply
// head and, separately, receiving the body; "total" bounds everything from connecting to the
// last body byte.
struct ClassLimits {
  std::chrono::milliseconds connect{0};
  std::optional<std::chrono::milliseconds> read;
  std::optional<std::chrono::milliseconds> total;
};

// The limits of the four classes, indexed by TimeoutClass.
struct TransportLimits {
  std::array<ClassLimits, 4> by_class;

  const ClassLimits& of(TimeoutClass c) const { return by_class[static_cast<std::size_t>(c)]; }
  // Standard 2 s / 20 s / 30 s; Upload 2 s / 120 s / 180 s; Chat 10 s / 10 s / none;
  // Stream 10 s / none / none.
  static TransportLimits standard();
};

// The time-out failure text. It always names the class's standard limits, so shortened limits
// (tests) read the same as real ones.
std::string timeout_text(ZudevoMethod method, std::string_view path, TimeoutClass timeout_class);

// Fatal unless `path` is non-empty and begins with "/": every path comes from a command's
// template or a fixed path, so ordinary input never fails it.
void check_zudevo_path(std::string_view path);

// (key, value) pairs in order: a list gives one pair per element, an empty list none.
std::vector<std::pair<std::string, std::string>> ordered_query_pairs(const std::vector<QueryParam>& query);
// Form encoding of UTF-8 bytes: letters, digits and "-._~" kept, space as "+", every other byte
// as "%XX" in upper-case hex; pairs joined with "&".
std::string encode_query_pairs(const std::vector<std::pair<std::string, std::string>>& pairs);
std::string encode_query(const std::vector<QueryParam>& query);
// base without trailing "/" + path + the query after "?" (or "&" when path has one already).
std::string build_url(std::string_view base, std::string_view path, const std::vector<QueryParam>& query);

// The multipart/form-data body's framing: texts.size() == files.size() + 1, and the body is
// texts[0], files[0]'s content, texts[1], …, files[n-1]'s content, texts[n]. The body in memory
// and the streamed upload are both laid out from it, so they cannot differ.
struct MultipartFraming {
  std::vector<std::string> texts{};
};
MultipartFraming multipart_framing(const std::vector<std::pair<std::string, std::string>>& fields,
                                   const std::vector<UploadFile>& files, std::string_view boundary);

// The multipart/form-data body: fields, then files, then the closing boundary; CRLF lines.
// File contents are their `data` (a file's stream is read only by the transport).
std::string build_multipart_body(const std::vector<std::pair<std::string, std::string>>& fields,
                                 const std::vector<UploadFile>& files, std::string_view boundary);

// The largest piece of a streamed file held in memory at once during an upload.
inline constexpr std::size_t kUploadPieceBytes = std::size_t{1} << 20;

class LoopbackHttpTransport final : public HttpTransport {
 public:
  // `port` is used as read, unchecked: a number outside 1..65535 makes every call fail with
  // Transport rather than reach some other port.
  explicit LoopbackHttpTransport(std::int64_t port);
  LoopbackHttpTransport(std::int64_t port, TransportLimits limits,
                        std::shared_ptr<BoundaryGenerator> boundaries);

  // "http://localhost:{port}"
  const std::string& base_url() const { return base_url_; }

  [[nodiscard]] std::expected<ZudevoResponse, ZudevoError> request(ZudevoRequest request) override;
  // The body is sent with its Content-Length, streamed files in pieces of at most
  // kUploadPieceBytes. A stream that fails or ends early closes the connection before the body
  // is complete; the error is then Transport, and the stream's `failure` holds the read error.
  [[nodiscard]] std::expected<ZudevoResponse, ZudevoError> upload(ZudevoUpload upload) override;
  // Returns once the reply head has arrived. The head is awaited for the class's read limit or,
  // when the class has none, its connect limit; the body is read under the read limit alone.
  [[nodiscard]] std::expected<std::unique_ptr<ZudevoStream>, ZudevoError> open_sse(ZudevoStreamRequest request) override;

 private:
  std::int64_t port_;
  std::string base_url_;
  TransportLimits limits_;
  std::shared_ptr<BoundaryGenerator> boundaries_;
};

}  // namespace tarnwick_core_tarn_client
