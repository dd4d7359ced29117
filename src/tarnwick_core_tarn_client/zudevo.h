// The request, reply and error records of the journal server ("zudevo") HTTP API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarnwick_core_tarn_client/file_stream.h"
#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client {

// Chosen by the caller of every request; each class has its own connect, read and total limits.
enum class TimeoutClass : std::uint8_t {
  Standard = 0,  // ordinary command requests, pagination, chat start
  Upload = 1,    // multipart uploads
  Chat = 2,      // the chat turn
  Stream = 3,    // the server-sent-event stream
};

enum class ZudevoMethod : std::uint8_t { Delete = 0, Get = 1, Post = 2, Put = 3 };

// "DELETE", "GET", "POST" or "PUT".
std::string_view method_name(ZudevoMethod method);

// One query parameter: a single value, or a list that repeats its key once per element.
struct QueryParam {
  std::variant<std::string, std::vector<std::string>> value{};
  std::string key{};

  static QueryParam single(std::string key, std::string value);
  static QueryParam list(std::string key, std::vector<std::string> values);

  bool operator==(const QueryParam&) const = default;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ZudevoRequest {
  std::string path{};  // begins with "/"; may carry its own query string
  std::vector<QueryParam> query{};
  HeaderList headers{};
  std::optional<JsonValue> body{};  // sent only with Post and Put
  ZudevoMethod method = ZudevoMethod::Get;
  TimeoutClass timeout_class = TimeoutClass::Standard;
};

// One file part. Its content is `data`, or, when `stream` is set, the stream's bytes (read in
// pieces while the body is sent; `data` is then ignored). The stream is shared so that the one
// who opened it can read its failure after the upload.
struct UploadFile {
  std::string field_name{};
  std::string file_name{};
  std::string data{};  // raw bytes
  std::optional<std::string> content_type{};
  std::shared_ptr<FileStream> stream{};

  std::uint64_t content_size() const { return stream ? stream->size() : data.size(); }
};

// A multipart/form-data POST.
struct ZudevoUpload {
  std::string path{};
  std::vector<std::pair<std::string, std::string>> fields{};
  std::vector<UploadFile> files{};
  HeaderList headers{};
  std::optional<std::string> boundary{};  // absent: the transport's generator makes one
  TimeoutClass timeout_class = TimeoutClass::Upload;
};

// An event-stream GET, without query.
struct ZudevoStreamRequest {
  std::string path{};
  TimeoutClass timeout_class = TimeoutClass::Stream;
};

// The most of one journal answer tarn takes in: the body of a reply, or one event of a stream.
// The largest answers a real journal gives (a long day's transcript, a full page of a list) are
// a few MiB; the bound keeps a broken or hostile server from filling memory.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{64} << 20;

// The most of an answer's HTTP framing tarn holds at once: the head (status line and header
// fields), each chunk-size line with its extensions, and the trailer section after the last
// chunk each have this bound. A journal's head is a few hundred bytes and its chunk lines and
// trailers a few; the bound keeps framing that never ends from filling memory.
inline constexpr std::size_t kMaxAnswerFramingBytes = std::size_t{64} << 10;

// A reply that arrived, whatever its status.
struct ZudevoResponse {
  std::uint16_t status = 0;
  std::string body{};  // raw bytes
};

// The failure of a journal request, from the transport or from decoding its reply.
struct ZudevoError {
  struct Transport {
    std::string text{};  // the client's own description
    bool operator==(const Transport&) const = default;
  };
  struct Timeout {
    std::string text;  // "{METHOD} {path} exceeded local zudevo timeout (...)"
    bool operator==(const Timeout&) const = default;
  };
  struct AnswerTooLarge {  // a reply whose body was declared or came larger than kMaxAnswerBytes
    bool operator==(const AnswerTooLarge&) const = default;
  };
  struct MalformedAnswer {  // an answer whose HTTP framing could not be read, or passed its bound
    std::string text{};      // the HTTP parser's own description
    bool operator==(const MalformedAnswer&) const = default;
  };
  struct OutOfMemory {  // the answer, or its value, did not fit in the memory left
    bool operator==(const OutOfMemory&) const = default;
  };
  struct ReadResponse {  // a success reply whose body is not JSON
    std::optional<std::uint16_t> status{};
    bool operator==(const ReadResponse&) const = default;
  };
  struct UnreadableError {  // an error reply without a usable error object
    std::optional<std::uint16_t> status{};
    bool operator==(const UnreadableError&) const = default;
  };
  struct Message {  // an error reply carrying "error" and/or "reason_code"
    std::string message{};
    std::optional<std::string> reason_code{};
    std::optional<std::string> detail{};
    JsonValue body{};  // the whole error object
    std::uint16_t status = 0;
    bool operator==(const Message&) const = default;
  };

  std::variant<Transport, Timeout, AnswerTooLarge, MalformedAnswer, OutOfMemory, ReadResponse, UnreadableError, Message>
      value;

  template <class Variant>
  const Variant* get_if() const { return std::get_if<Variant>(&value); }
  template <class Variant>
  bool is() const { return std::holds_alternative<Variant>(value); }

  // A plain description for logs and tests; the texts users see come from the command skeleton.
  std::string describe() const;

  bool operator==(const ZudevoError&) const = default;
};

// An opened event stream: the reply body as a blocking byte reader, read to its end by one
// consumer thread. The reply's status is not examined.
class ZudevoStream {
 public:
  virtual ~ZudevoStream() = default;
  // Fills the front of `buffer` with the next body bytes and gives their count; 0 means the
  // body has ended (and every later read gives 0 again).
  [[nodiscard]] virtual std::expected<std::size_t, ZudevoError> read(std::span<char> buffer) = 0;
  // Ends the stream from any thread: a read in progress, and every later one, gives 0 as if the
  // body had ended. The owner of the consumer thread calls it so that thread can be joined.
  virtual void close() = 0;
};

}  // namespace tarnwick_core_tarn_client
