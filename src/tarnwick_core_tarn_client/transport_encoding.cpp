// The I/O-free half of the transport: limits, failure texts, URLs, query strings, multipart
// bodies and boundaries.
#include <chrono>

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_support/url_text.h"
#include "tarnwick_core_tarn_client/transport.h"

namespace tarnwick_core_tarn_client {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The rows are matched to classes by position alone, since of() indexes with the enumerator's
// numeric value; their order must follow TimeoutClass. The outer braces initialise the struct, the
// inner ones its std::array.
TransportLimits TransportLimits::standard() {
  return TransportLimits{{
      ClassLimits{seconds(2), seconds(20), seconds(30)},
      ClassLimits{seconds(2), seconds(120), seconds(180)},
      ClassLimits{seconds(10), seconds(10), std::nullopt},
      ClassLimits{seconds(10), std::nullopt, std::nullopt},
  }};
}

namespace {

// Whole seconds only, because the cast truncates: 1500 ms reads "1s".
std::string limit_text(const std::optional<milliseconds>& limit) {
  if (!limit) return "none";
  return fmt::format("{}s", std::chrono::duration_cast<seconds>(*limit).count());
}

// Names inside a Content-Disposition quoted string: the escapes a browser form would use.
void append_disposition_name(std::string& out, std::string_view name) {
  // Backslash and quote get a backslash, so a"b is written as "a\"b" and cannot close the quoted
  // string early. CR and LF become percent escapes because a raw one would end the header line.
  out.push_back('"');
  for (const char c : name) {
    switch (c) {
      case '\\': out.append("\\\\"); break;
      case '"': out.append("\\\""); break;
      case '\r': out.append("%0D"); break;
      case '\n': out.append("%0A"); break;
      default: out.push_back(c);
    }
  }
  out.push_back('"');
}

}  // namespace

std::string timeout_text(ZudevoMethod method, std::string_view path, TimeoutClass timeout_class) {
  // Kept in a named local because of() returns a reference into it; called on a temporary,
  // `limits` would dangle.
  const TransportLimits standard = TransportLimits::standard();
  const ClassLimits& limits = standard.of(timeout_class);
  // For Chat the bracket reads (connect=10s, read=10s, total=none).
  return fmt::format("{} {} exceeded local zudevo timeout (connect={}s, read={}, total={})",
                     method_name(method), path,
                     std::chrono::duration_cast<seconds>(limits.connect).count(),
                     limit_text(limits.read), limit_text(limits.total));
}

void check_zudevo_path(std::string_view path) {
  // The empty test comes first, as front() on an empty view is undefined.
  if (path.empty() || path.front() != '/') tarnwick_core_support::fatal("zudevo path must start with '/'");
}

std::vector<std::pair<std::string, std::string>> ordered_query_pairs(const std::vector<QueryParam>& query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const QueryParam& param : query) {
    // A single value gives a pair even when it is empty, so "key=" is still sent, unlike an empty
    // list.
    if (const auto* single = std::get_if<std::string>(&param.value)) {
      pairs.emplace_back(param.key, *single);
    } else {
      for (const std::string& value : std::get<std::vector<std::string>>(param.value)) {
        pairs.emplace_back(param.key, value);
      }
    }
  }
  return pairs;
}

std::string encode_query_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    // Each pair appends at least "=", so `out` is empty only before the first pair, even if key
    // and value are both empty.
    if (!out.empty()) out.push_back('&');
    out += tarnwick_core_support::url_text::form_encode(key);
    out.push_back('=');
    out += tarnwick_core_support::url_text::form_encode(value);
  }
  return out;
}

std::string encode_query(const std::vector<QueryParam>& query) {
  return encode_query_pairs(ordered_query_pairs(query));
}

std::string build_url(std::string_view base, std::string_view path, const std::vector<QueryParam>& query) {
  check_zudevo_path(path);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // With trailing slashes gone and the path's leading one checked, exactly one slash joins the
  // two.
  std::string url(base);
  url.append(path);
  const std::string encoded = encode_query(query);
  if (!encoded.empty()) {
    // "/a?x=1" with y=2 becomes "/a?x=1&y=2". The search covers the base as well as the path.
    url.push_back(url.find('?') == std::string::npos ? '?' : '&');
    url.append(encoded);
  }
  return url;
}

// `text` collects everything up to the next point where file content belongs, then is moved into
// the list. All fields therefore land in texts[0], together with the first file's headers. With
// boundary B, no fields and one file, texts[1] is CRLF, "--B--", CRLF.
MultipartFraming multipart_framing(const std::vector<std::pair<std::string, std::string>>& fields,
                                   const std::vector<UploadFile>& files, std::string_view boundary) {
  MultipartFraming framing;
  std::string text;
  for (const auto& [name, value] : fields) {
    text.append("--").append(boundary).append("\r\n");
    text.append("Content-Disposition: form-data; name=");
    append_disposition_name(text, name);
    text.append("\r\n\r\n");
    text.append(value).append("\r\n");
  }
  for (const UploadFile& file : files) {
    text.append("--").append(boundary).append("\r\n");
    text.append("Content-Disposition: form-data; name=");
    append_disposition_name(text, file.field_name);
    text.append("; filename=");
    append_disposition_name(text, file.file_name);
    text.append("\r\n");
    if (file.content_type) text.append("Content-Type: ").append(*file.content_type).append("\r\n");
    // The blank line ends the part's headers whether or not a Content-Type was written.
    text.append("\r\n");
    framing.texts.push_back(std::move(text));
    // The assignment also gives the moved-from string a known value again.
    text = "\r\n";  // ends the content that the file puts before it
  }
  // Without files this follows the fields directly and the list has one entry, so texts[0] always
  // exists.
  text.append("--").append(boundary).append("--\r\n");
  framing.texts.push_back(std::move(text));
  return framing;
}

std::string build_multipart_body(const std::vector<std::pair<std::string, std::string>>& fields,
                                 const std::vector<UploadFile>& files, std::string_view boundary) {
  const MultipartFraming framing = multipart_framing(fields, files, boundary);
  std::string body = framing.texts[0];
  // Index i + 1 stays in range because the framing holds one more text than there are files.
  for (std::size_t i = 0; i < files.size(); ++i) body.append(files[i].data).append(framing.texts[i + 1]);
  return body;
}

std::string SystemBoundaryGenerator::boundary() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // Clamping before the cast matters: a negative count converted to unsigned would become a huge
  // number.
  const unsigned __int128 value = nanos > 0 ? static_cast<unsigned __int128>(nanos) : 0;
  // Nanoseconds fit in 64 bits for centuries; the 128-bit width only keeps the format honest.
  const auto high = static_cast<std::uint64_t>(value >> 64);
  const auto low = static_cast<std::uint64_t>(value);
  // The low half is padded to 16 digits so its leading zeros survive: high 1 and low 0x2a give
  // 1000000000000002a, not 12a.
  if (high != 0) return fmt::format("tarnwick-native-{:x}{:016x}", high, low);
  return fmt::format("tarnwick-native-{:x}", low);
}

}  // namespace tarnwick_core_tarn_client
