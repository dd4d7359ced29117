/*
 * Turns the reply text into a PairResponse, or into an error that words the first problem found.
 * The strict reader parses the whole text first, then one loop over the members checks types and
 * fills the response, and only after that loop are absent members looked for. A wrong type is
 * therefore reported ahead of a missing member, wherever the two stand in the reply.
 */
#include "vorn_core/pair_response.h"

#include <fmt/format.h>

namespace vorn_core {
namespace {

using Json = nlohmann::ordered_json;
using strict_json::JsonReadError;

JsonReadError wrong_type(std::string_view field, const Json& value, std::string_view expected) {
  return JsonReadError{
      fmt::format("invalid type for field `{}`: {}, expected {}", field, strict_json::type_name(value), expected)};
}

// Ties a member name to the response field it fills. The flag is needed because an empty string is
// accepted as a value, so an empty field does not show that the member was absent.
struct RequiredString {
  const char* name;
  std::string* out;
  bool present = false;
};

}  // namespace

std::expected<PairResponse, JsonReadError> read_pair_response(std::string_view body) {
  auto document = strict_json::read(body);
  if (!document) return std::unexpected(document.error());
  if (!document->is_object()) {
    return std::unexpected(JsonReadError{
        fmt::format("invalid type: {}, expected a pairing response object", strict_json::type_name(*document))});
  }
  const Json& object = *document;
  PairResponse response;

  // Types are checked member by member in document order, as a streaming reader would meet them;
  // missing members are reported afterwards in declaration order.
  RequiredString strings[] = {{"client_cert", &response.client_cert},
                               {"instance_id", &response.instance_id},
                               {"home_label", &response.home_label},
                               {"fingerprint", &response.fingerprint}};
  // Kept apart from the vector because an empty array counts as present and leaves ca_chain empty
  // too.
  bool has_ca_chain = false;
  for (const auto& [name, value] : object.items()) {
    if (name == "ca_chain") {
      has_ca_chain = true;
      if (!value.is_array()) return std::unexpected(wrong_type("ca_chain", value, "a sequence of strings"));
      for (const Json& entry : value) {
        if (!entry.is_string()) return std::unexpected(wrong_type("ca_chain", entry, "a string"));
        response.ca_chain.push_back(entry.get<std::string>());
      }
    } else if (name == "home_attestation") {
      if (value.is_string()) {
        response.home_attestation = value.get<std::string>();
      } else if (!value.is_null()) {
        return std::unexpected(wrong_type("home_attestation", value, "a string or null"));
      }
    } else if (name == "local_endpoints") {
      // Null leaves the optional empty; a value of another JSON type is stored as it came, with no
      // type check.
      if (!value.is_null()) response.local_endpoints = value;
    } else {
      for (RequiredString& field : strings) {
        if (name != field.name) continue;
        if (!value.is_string()) return std::unexpected(wrong_type(field.name, value, "a string"));
        *field.out = value.get<std::string>();
        field.present = true;
      }
    }
  }

  const auto missing = [](const char* name) {
    return std::unexpected(JsonReadError{fmt::format("missing field `{}`", name)});
  };
  if (!strings[0].present) return missing("client_cert");
  if (!has_ca_chain) return missing("ca_chain");
  // Starts at 1 because client_cert was tested before ca_chain. The order of the table is thus the
  // reporting order: a reply lacking both home_label and ca_chain names ca_chain.
  for (std::size_t i = 1; i < std::size(strings); ++i) {
    if (!strings[i].present) return missing(strings[i].name);
  }
  return response;
}

}  // namespace vorn_core
