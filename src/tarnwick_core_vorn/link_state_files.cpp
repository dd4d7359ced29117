/*
 * Reads the journal's JSON files and turns them into the values the relay service works with, or a
 * typed reason why a file could not be used. Bytes come from read_settings_file, go through
 * parse_json, and then each loader checks the members it needs. The two link loaders share
 * read_link_file, which also demands UTF-8, while read_posture builds on read_journal_config. Once
 * parsed, a link file is refused only when its root is not an object or link/state.json has no
 * usable instance_id; other odd members do not fail the load.
 */
#include "tarnwick_core_vorn/link_state_files.h"

#include <limits>

#include "tarnwick_core_support/bounded_file.h"
#include "tarnwick_core_support/json_reader.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_vorn::link_state_files {
namespace {

using Json = nlohmann::ordered_json;

namespace bounded = tarnwick_core_support::bounded_file;

// Adds a slash only where one is needed: "/j" and "/j/" both lead to "/j/link/state.json", and an
// empty journal leaves rel as a relative path.
std::string join(std::string_view journal, std::string_view rel) {
  std::string path(journal);
  if (!path.empty() && path.back() != '/') path += '/';
  path += rel;
  return path;
}

// Every file here is read whole, non-blocking and bounded: a FIFO or device in its place is a
// read failure, never a worker thread stuck in open() or read().
[[nodiscard]] std::expected<std::string, bounded::ReadError> read_settings_file(std::string_view journal, std::string_view rel) {
  return bounded::read_file(join(journal, rel), bounded::kSettingsFileBytes);
}

std::optional<Json> parse_json(std::string_view text) {
  auto value = tarnwick_core_support::json_reader::parse_json_value(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// The link file reader: UTF-8 text, then one JSON value.
[[nodiscard]] std::expected<Json, LinkFileError> read_link_file(std::string_view journal, std::string_view rel) {
  auto bytes = read_settings_file(journal, rel);
  // Missing is kept apart from Read because load_link_service_token takes an absent file as "no
  // token" rather than a failure.
  if (!bytes) return std::unexpected(bytes.error().missing() ? LinkFileError::Missing : LinkFileError::Read);
  // Bytes that are not UTF-8 count as Read, which leaves Invalid for text that does not parse or
  // has the wrong shape.
  if (!tarnwick_core_support::utf8::is_valid(*bytes)) return std::unexpected(LinkFileError::Read);
  auto value = parse_json(*bytes);
  if (!value) return std::unexpected(LinkFileError::Invalid);
  return std::move(*value);
}

// False for an absent key, a value of another type, or "". A true result also lets the caller use
// operator[] on a mutable object without inserting a null member for a key that is not there.
bool is_non_empty_string(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

}  // namespace

// Goes by the stored type, so the string "0" and the array [0] are true, while 0, 0.0, "" and {}
// are false.
bool is_truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    case Json::value_t::binary:
    case Json::value_t::discarded: return false;
  }
  return false;
}

std::expected<Json, ConfigReadError> read_journal_config(std::string_view journal) {
  auto bytes = read_settings_file(journal, "config/journal.json");
  if (!bytes) {
    // Null is not an object, so callers that test is_object fall back to their defaults without a
    // special case for the absent file.
    if (bytes.error().missing()) return Json(nullptr);
    return std::unexpected(ConfigReadError::Read);
  }
  auto value = parse_json(*bytes);
  if (!value) return std::unexpected(ConfigReadError::Invalid);
  return std::move(*value);
}

std::expected<std::string, ConfigReadError> read_posture(std::string_view journal) {
  auto config = read_journal_config(journal);
  if (!config) return std::unexpected(config.error());
  if (config->is_object()) {
    // Each level is checked for its type before the next lookup, so a link that is an array, or a
    // posture of "Vorn", ends at "direct" instead of an error.
    const auto link = config->find("link");
    if (link != config->end() && link->is_object()) {
      const auto posture = link->find("posture");
      if (posture != link->end() && posture->is_string() && posture->get_ref<const std::string&>() == "vorn") {
        return std::string("vorn");
      }
    }
  }
  return std::string("direct");
}

std::expected<LinkState, LinkFileError> load_link_state(std::string_view journal, std::string_view default_home_label) {
  auto value = read_link_file(journal, "link/state.json");
  if (!value) return std::unexpected(value.error());
  if (!value->is_object() || !is_non_empty_string(*value, "instance_id")) return std::unexpected(LinkFileError::Invalid);
  LinkState state;
  state.instance_id = (*value)["instance_id"].get<std::string>();
  // The label is optional: when it is absent, empty or not a string, the caller's default is
  // copied in instead.
  state.home_label = is_non_empty_string(*value, "home_label") ? (*value)["home_label"].get<std::string>()
                                                                : std::string(default_home_label);
  if (const auto locked = value->find("locked_at"); locked != value->end()) {
    // is_number_integer is also true for unsigned values, so the second test leaves those to the
    // range check below. There 9223372036854775807 still fits, while 9223372036854775808, a
    // fraction or a string leaves locked_at empty without failing the load.
    if (locked->is_number_integer() && !locked->is_number_unsigned()) {
      state.locked_at = locked->get<std::int64_t>();
    } else if (locked->is_number_unsigned() &&
               locked->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      state.locked_at = static_cast<std::int64_t>(locked->get<std::uint64_t>());
    }
  }
  return state;
}

std::expected<std::optional<std::string>, LinkFileError> load_link_service_token(std::string_view journal) {
  auto value = read_link_file(journal, "link/tokens/account.json");
  if (!value) {
    if (value.error() == LinkFileError::Missing) return std::optional<std::string>();
    return std::unexpected(value.error());
  }
  if (!value->is_object()) return std::unexpected(LinkFileError::Invalid);
  // account_token is reached only when service_token is absent or falsy: "" with account_token "a"
  // gives "a", but the number 5 with account_token "a" gives no token.
  if (const auto service = value->find("service_token"); service != value->end() && is_truthy(*service)) {
    // A truthy service_token decides alone, even when it is not a string.
    if (service->is_string()) return std::optional<std::string>(service->get<std::string>());
    return std::optional<std::string>();
  }
  if (is_non_empty_string(*value, "account_token")) return std::optional<std::string>((*value)["account_token"].get<std::string>());
  return std::optional<std::string>();
}

}  // namespace tarnwick_core_vorn::link_state_files
