/*
 * Names the request methods, builds query parameters and turns a request failure into one line of
 * text. A failure is a variant, so describe() picks the wording by the alternative held, and the
 * status suffix is added only where a status is known.
 */
#include "tarnwick_core_tarn_client/zudevo.h"

#include <fmt/format.h>

namespace tarnwick_core_tarn_client {

std::string_view method_name(ZudevoMethod method) {
  switch (method) {
    case ZudevoMethod::Delete: return "DELETE";
    case ZudevoMethod::Get: return "GET";
    case ZudevoMethod::Post: return "POST";
    case ZudevoMethod::Put: return "PUT";
  }
  // Reached only by a value outside the four enumerators, such as one made by a cast.
  return "GET";
}

QueryParam QueryParam::single(std::string key, std::string value) {
  return QueryParam{.value = std::move(value), .key = std::move(key)};
}

QueryParam QueryParam::list(std::string key, std::vector<std::string> values) {
  return QueryParam{.value = std::move(values), .key = std::move(key)};
}

namespace {

std::string status_suffix(const std::optional<std::uint16_t>& status) {
  // A status of 404 gives " (status 404)"; an absent one adds nothing, so the sentence before it
  // still stands alone.
  return status ? fmt::format(" (status {})", *status) : std::string();
}

}  // namespace

std::string ZudevoError::describe() const {
  struct Describe {
    std::string operator()(const Transport& e) const { return e.text; }
    std::string operator()(const Timeout& e) const { return e.text; }
    std::string operator()(const AnswerTooLarge&) const {
      // The bound is printed as a plain byte count: 64 << 20 gives 67108864.
      return fmt::format("journal answer larger than {} bytes", kMaxAnswerBytes);
    }
    std::string operator()(const MalformedAnswer& e) const { return "journal answer malformed: " + e.text; }
    std::string operator()(const OutOfMemory&) const { return "not enough memory for the journal answer"; }
    std::string operator()(const ReadResponse& e) const {
      return "journal response could not be read" + status_suffix(e.status);
    }
    std::string operator()(const UnreadableError& e) const {
      return "journal returned an unreadable error" + status_suffix(e.status);
    }
    std::string operator()(const Message& e) const { return e.message; }
  };
  // Describe has no catch-all overload, so a new alternative in the variant will not compile until
  // it is given a text here.
  return std::visit(Describe{}, value);
}

}  // namespace tarnwick_core_tarn_client
