#include "vorn_core/strict_json.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/json_reader.h"
#include "tarnwick_core_support/keyed_hash.h"

namespace vorn_core::strict_json {
namespace {

using Json = nlohmann::ordered_json;

// Builds the document like nlohmann's own DOM parser, but refuses a repeated member name.
// Only the innermost open container is ever modified, so the pointers on the stack stay valid.
class StrictDomBuilder {
 public:
  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(Json::number_integer_t v) { return put(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return put(v); }
  bool string(Json::string_t& v) { return put(std::move(v)); }
  bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) {
    if (!room_for_another_level()) return false;
    open(put(Json::object()));
    keys_.emplace_back();
    return true;
  }
  bool key(Json::string_t& name) {
    if (!keys_.back().insert(name).second) return fail(fmt::format("duplicate field `{}`", name));
    // The name is new: appended, not looked up again through the object's walk over its members.
    auto& members = stack_.back()->get_ref<Json::object_t&>();
    member_ = &members.emplace_back(std::move(name), nullptr).second;
    return true;
  }
  bool end_object() {
    keys_.pop_back();
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (!room_for_another_level()) return false;
    open(put(Json::array()));
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    return fail(ex.what());
  }

 private:
  template <typename Value>
  Json* put(Value&& value) {
    if (stack_.empty()) {
      root_ = Json(std::forward<Value>(value));
      return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(Json(std::forward<Value>(value)));
      return &top.back();
    }
    *member_ = Json(std::forward<Value>(value));
    return member_;
  }
  void open(Json* container) { stack_.push_back(container); }
  // The shared reader's limit: a document that passes here can be copied and printed safely.
  bool room_for_another_level() {
    if (stack_.size() < static_cast<std::size_t>(tarnwick_core_support::json_reader::kMaxJsonDepth)) return true;
    return fail(tarnwick_core_support::json_reader::too_deep_text());
  }
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  Json root_;
  std::vector<Json*> stack_;
  // The names of each open object, hashed under the per-process key: names a peer chose to share
  // one hash of the library's fixed function would make each insert walk all the others.
  std::vector<std::unordered_set<std::string, tarnwick_core_support::keyed_hash::TextHash>> keys_;
  Json* member_ = nullptr;
  std::string error_;
};

}  // namespace

std::string_view describe(const JsonReadError& e) { return e.message; }

std::expected<nlohmann::ordered_json, JsonReadError> read(std::string_view text) {
  // nlohmann's lexer takes a NUL byte for the end of input, which would let anything follow
  // one; valid JSON never holds a raw NUL (inside strings it must be escaped). Refused with the
  // shared reader's words.
  if (text.find('\0') != std::string_view::npos) {
    return std::unexpected(JsonReadError{tarnwick_core_support::json_reader::nul_byte_text()});
  }
  StrictDomBuilder builder;
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                         /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception& ex) {
    return std::unexpected(JsonReadError{ex.what()});
  }
  if (!ok) return std::unexpected(JsonReadError{builder.error().empty() ? "invalid JSON" : builder.error()});
  return builder.take();
}

std::string_view type_name(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "floating point";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "binary";
    case Json::value_t::discarded: return "discarded";
  }
  return "unknown";
}

}  // namespace vorn_core::strict_json
