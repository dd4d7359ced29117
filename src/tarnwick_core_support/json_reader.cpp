#include "tarnwick_core_support/json_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/keyed_hash.h"
#include "tarnwick_core_support/out_of_memory.h"

namespace tarnwick_core_support::json_reader {

namespace {

// The members of an object in arrival order; the library's ordered map is this vector.
using Members = std::vector<std::pair<const std::string, JsonValue>, JsonValue::object_t::allocator_type>;

// How many members an object holds before a repeated name is looked for through a hash index
// instead of by walking the members.
constexpr std::size_t kWalkedMembers = 16;

// A container of at least this many elements is sized exactly before it is filled; smaller ones
// grow as usual, so the sizes noted stay few.
constexpr std::uint32_t kSizedElements = 32;

// The number of elements of one large container, the containers counted in the order they open.
struct SizeHint {
  std::uint64_t container;
  std::uint32_t elements;
};

// One quick pass over the text that counts the elements of every large container, so that the
// builder allocates each once at its final size: a vector that doubles as it fills would hold up
// to three times its elements at the moment it grows. The pass checks nothing; on text that is not
// JSON its counts are merely wrong, and they never exceed what the text itself could hold (each
// counted element starts at its own byte), so a refused text costs no more than a read one. Counts
// past a syntax error may ask for more memory than is left; the text is then read once more,
// building nothing, so that its refusal is still the parser's message.
std::vector<SizeHint> count_elements(std::string_view text, int max_depth) {
  struct Open {
    std::uint64_t container;
    std::uint32_t elements;
    bool awaiting;  // after the opening bracket or a comma: the next value or name starts an element
  };
  std::vector<SizeHint> hints;
  const auto noted_levels = static_cast<std::size_t>(std::max(max_depth, 0));
  std::vector<Open> open;
  open.reserve(noted_levels);
  std::uint64_t containers = 0;
  std::size_t depth = 0;  // counts past max_depth too: only the outer levels are noted
  const auto element_starts = [&] {
    if (depth == 0 || depth > open.size()) return;
    Open& innermost = open.back();
    if (innermost.awaiting) {
      innermost.awaiting = false;
      if (innermost.elements != UINT32_MAX) ++innermost.elements;
    }
  };
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    switch (text[i]) {
      case ' ': case '\t': case '\n': case '\r': case ':':
        break;
      case ',':
        if (depth != 0 && depth <= open.size()) open.back().awaiting = true;
        break;
      case '"':
        element_starts();
        for (++i; i < size && text[i] != '"'; ++i) {
          if (text[i] == '\\') ++i;
        }
        break;
      case '[': case '{':
        element_starts();
        if (open.size() == depth && open.size() < noted_levels) {
          open.push_back({.container = containers, .elements = 0, .awaiting = true});
        }
        ++containers;
        ++depth;
        break;
      case ']': case '}':
        if (depth == 0) break;
        if (depth == open.size()) {
          if (open.back().elements >= kSizedElements) hints.push_back({open.back().container, open.back().elements});
          open.pop_back();
        }
        --depth;
        break;
      default:
        element_starts();
        break;
    }
  }
  std::ranges::sort(hints, {}, &SizeHint::container);
  return hints;
}

// Looks a name up among the members of one large object by its position in them, so the index
// holds no copy of a name and stays valid while the members move. The hash is keyed per process:
// with the library's fixed one, names chosen to share a bucket made each lookup walk them all.
class NameIndex {
 public:
  explicit NameIndex(const Members& members)
      : names_(members.size() * 2, Hash{&members}, Equal{&members}) {
    for (std::size_t i = 0; i < members.size(); ++i) names_.insert(i);
  }

  // The position of an earlier member with the name of member `last` (the newest), or none
  // when the name is new, which the index then holds.
  std::optional<std::size_t> earlier_with_name_of(std::size_t last) {
    const auto [at, inserted] = names_.insert(last);
    if (inserted) return std::nullopt;
    return *at;
  }

 private:
  struct Hash {
    const Members* members;
    std::size_t operator()(std::size_t i) const { return keyed_hash::hash_text((*members)[i].first); }
  };
  struct Equal {
    const Members* members;
    bool operator()(std::size_t a, std::size_t b) const { return (*members)[a].first == (*members)[b].first; }
  };
  std::unordered_set<std::size_t, Hash, Equal> names_;
};

// Frees `value` without allocating (see release_json_value). Each step frees the last element of
// the innermost container that still has one, once that element is a scalar or an empty
// container; the path down is held on the stack, as values built here nest at most kMaxJsonDepth
// levels (a deeper one, which this reader never gives, is freed by the library below that level).
void dismantle(JsonValue& value) noexcept {
  const auto last_of = [](JsonValue& container) -> JsonValue& {
    if (container.is_object()) return static_cast<Members&>(container.get_ref<JsonValue::object_t&>()).back().second;
    return container.get_ref<JsonValue::array_t&>().back();
  };
  const auto drop_last = [](JsonValue& container) {
    if (container.is_object()) {
      static_cast<Members&>(container.get_ref<JsonValue::object_t&>()).pop_back();
    } else {
      container.get_ref<JsonValue::array_t&>().pop_back();
    }
  };
  const auto holds_any = [](const JsonValue& v) { return v.is_structured() && !v.empty(); };
  std::array<JsonValue*, kMaxJsonDepth + 1> path{};
  std::size_t levels = 0;
  path[levels++] = &value;
  while (levels > 0) {
    JsonValue& innermost = *path[levels - 1];
    if (!holds_any(innermost)) {
      --levels;  // now an empty last element of the level above, which drops it next
      continue;
    }
    JsonValue& last = last_of(innermost);
    if (holds_any(last) && levels < path.size()) {
      path[levels++] = &last;
    } else {
      drop_last(innermost);
    }
  }
  value = nullptr;
}

// What reading a text found against it, in the order a refusal reports it: the parser's message,
// then whichever limit the text passed first.
class Findings {
 public:
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  // The refusal, if any.
  std::optional<std::string> refusal(int max_depth) const {
    if (error_) return error_;
    if (too_deep_) return too_deep_text(max_depth);
    if (too_many_) return too_many_values_text();
    return std::nullopt;
  }

 protected:
  bool stopped() const { return too_deep_ || too_many_; }

  bool too_deep_ = false;
  bool too_many_ = false;

 private:
  std::optional<std::string> error_;
};

// Builds the value from the parser's events: each container is placed in its parent before it is
// filled, each element appended where it belongs, with no walk over earlier elements. A repeated
// member name keeps its first place and takes the last value, as the library's own ordered map
// does. Past the depth limit or the count of values nothing more is built; the parser still reads
// the rest of the text, so a syntax error anywhere is what a malformed text reports.
class Builder : public Findings {
 public:
  Builder(int max_depth, std::vector<SizeHint> hints) : max_depth_(max_depth), hints_(std::move(hints)) {}
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  // A value left unfinished by a refusal is freed without allocating, as after a failed allocation.
  ~Builder() { drop(); }

  bool null() { return place(JsonValue(nullptr)); }
  bool boolean(bool value) { return place(JsonValue(value)); }
  bool number_integer(JsonValue::number_integer_t value) { return place(JsonValue(value)); }
  bool number_unsigned(JsonValue::number_unsigned_t value) { return place(JsonValue(value)); }
  bool number_float(JsonValue::number_float_t value, const JsonValue::string_t&) { return place(JsonValue(value)); }
  bool string(JsonValue::string_t& value) { return place(JsonValue(std::move(value))); }
  bool binary(JsonValue::binary_t& value) {
    return place(JsonValue::binary(std::move(static_cast<JsonValue::binary_t::container_type&>(value))));
  }

  bool start_object(std::size_t) { return open(JsonValue::value_t::object); }
  bool start_array(std::size_t) { return open(JsonValue::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(JsonValue::string_t& name) {
    if (stopped()) return true;
    Open& object = open_.back();
    Members& members = object.value->get_ref<JsonValue::object_t&>();
    members.emplace_back(std::move(name), nullptr);
    const std::size_t last = members.size() - 1;
    std::optional<std::size_t> earlier;
    if (object.names) {
      earlier = object.names->earlier_with_name_of(last);
    } else {
      for (std::size_t i = 0; i < last; ++i) {
        if (members[i].first == members[last].first) {
          earlier = i;
          break;
        }
      }
      if (!earlier && members.size() > kWalkedMembers) object.names = std::make_unique<NameIndex>(members);
    }
    if (earlier) members.pop_back();
    slot_ = &members[earlier.value_or(last)].second;
    return true;
  }

  JsonValue take() { return std::move(root_); }

  // Frees what was built, without allocating.
  void drop() noexcept {
    open_.clear();
    dismantle(root_);
  }

 private:
  struct Open {
    JsonValue* value;
    std::unique_ptr<NameIndex> names;  // for an object past kWalkedMembers members
  };

  // The place of the next value: the root, the slot of the member just named, or the end of the
  // innermost array.
  JsonValue* place_of(JsonValue&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    JsonValue& parent = *open_.back().value;
    if (parent.is_object()) {
      *slot_ = std::move(value);
      return slot_;
    }
    return &parent.get_ref<JsonValue::array_t&>().emplace_back(std::move(value));
  }

  // Everything built so far is dropped at once: the text's answer is now an error.
  void stop() {
    open_.clear();
    dismantle(root_);
  }

  // Counts one more value; false, having stopped, past the bound.
  bool counted() {
    if (++values_ <= kMaxJsonValues) return true;
    too_many_ = true;
    stop();
    return false;
  }

  bool place(JsonValue&& value) {
    if (!stopped() && counted()) place_of(std::move(value));
    return true;
  }

  bool open(JsonValue::value_t kind) {
    const std::uint64_t container = containers_++;
    if (stopped()) return true;
    if (open_.size() >= static_cast<std::size_t>(max_depth_)) {
      too_deep_ = true;
      stop();
      return true;
    }
    if (!counted()) return true;
    JsonValue* value = place_of(JsonValue(kind));
    while (next_hint_ < hints_.size() && hints_[next_hint_].container < container) ++next_hint_;
    if (next_hint_ < hints_.size() && hints_[next_hint_].container == container) {
      // Never room for more values than the bound leaves.
      const std::size_t elements = std::min<std::size_t>(hints_[next_hint_].elements, kMaxJsonValues - values_);
      if (kind == JsonValue::value_t::object) {
        static_cast<Members&>(value->get_ref<JsonValue::object_t&>()).reserve(elements);
      } else {
        value->get_ref<JsonValue::array_t&>().reserve(elements);
      }
    }
    open_.push_back({.value = value, .names = nullptr});
    return true;
  }

  bool close() {
    if (!stopped()) open_.pop_back();
    return true;
  }

  int max_depth_;
  std::vector<SizeHint> hints_;
  std::size_t next_hint_ = 0;
  std::uint64_t containers_ = 0;
  std::vector<Open> open_;
  JsonValue* slot_ = nullptr;
  JsonValue root_;
  std::size_t values_ = 0;
};

// Reads a text as the library's parser does, building nothing, and finds what the builder would
// have refused it for: the parser's own message, word for word, then the depth limit and the count
// of values, in the order the builder meets them. Unlike the library's parser it holds no text
// between tokens: the library's lexer keeps every byte since the last scalar (brackets, commas,
// white space) for its messages, so a long run of brackets filled the memory the builder had just
// freed. Each scalar is read by the library's own lexer from where it begins, so that its checks
// and messages are the library's; only a scalar's own text is held while it is read.
class SyntaxCheck {
 public:
  SyntaxCheck(std::string_view text, int max_depth) : text_(text), max_depth_(static_cast<std::size_t>(max_depth)) {}

  // The refusal, if any.
  std::optional<std::string> refusal() {
    if (auto error = parse_error()) return error;
    if (too_deep_) return too_deep_text(static_cast<int>(max_depth_));
    if (too_many_) return too_many_values_text();
    return std::nullopt;
  }

 private:
  using Adapter = decltype(nlohmann::detail::input_adapter(std::declval<const char*>(), std::declval<const char*>()));
  using Lexer = nlohmann::detail::lexer<JsonValue, Adapter>;
  using Token = Lexer::token_type;

  // The parser's walk over the tokens (the library's, step for step): its message at the first
  // fault, or nothing.
  std::optional<std::string> parse_error() {
    std::vector<bool> in_array;  // per open container: an array, else an object
    next();
    bool closed_one = false;
    for (;;) {
      if (!closed_one) {
        switch (last_) {
          case Token::begin_object:
            opened();
            if (next() == Token::end_object) {
              closed();
              break;
            }
            if (last_ != Token::value_string) return failure(Token::value_string, "object key");
            if (next() != Token::name_separator) return failure(Token::name_separator, "object separator");
            in_array.push_back(false);
            next();
            continue;
          case Token::begin_array:
            opened();
            if (next() == Token::end_array) {
              closed();
              break;
            }
            in_array.push_back(true);
            continue;
          case Token::value_float:
            if (!std::isfinite(number_)) return fmt::format("[json.exception.out_of_range.406] number overflow parsing '{}'", token_text_);
            counted();
            break;
          case Token::literal_false:
          case Token::literal_null:
          case Token::literal_true:
          case Token::value_integer:
          case Token::value_string:
          case Token::value_unsigned:
            counted();
            break;
          case Token::parse_error:
            return failure(Token::uninitialized, "value");
          default:
            return failure(Token::literal_or_value, "value");
        }
      }
      closed_one = false;
      if (in_array.empty()) break;
      if (in_array.back()) {
        if (next() == Token::value_separator) {
          next();
          continue;
        }
        if (last_ != Token::end_array) return failure(Token::end_array, "array");
      } else {
        if (next() == Token::value_separator) {
          if (next() != Token::value_string) return failure(Token::value_string, "object key");
          if (next() != Token::name_separator) return failure(Token::name_separator, "object separator");
          next();
          continue;
        }
        if (last_ != Token::end_object) return failure(Token::end_object, "object");
      }
      in_array.pop_back();
      closed();
      closed_one = true;
    }
    if (next() != Token::end_of_input) return failure(Token::end_of_input, "value");
    return std::nullopt;
  }

  // The library's message for an unexpected token, at the lexer's position.
  std::string failure(Token expected, std::string_view context) const {
    std::string what = fmt::format("syntax error while parsing {} - ", context);
    if (last_ == Token::parse_error) {
      what += fmt::format("{}; last read: '{}'", lexer_error_, token_text_);
    } else {
      what += fmt::format("unexpected {}", Lexer::token_type_name(last_));
    }
    if (expected != Token::uninitialized) what += fmt::format("; expected {}", Lexer::token_type_name(expected));
    return fmt::format("[json.exception.parse_error.101] parse error at line {}, column {}: {}", lines_ + 1, column_, what);
  }

  // Reads byte `at_` as the lexer does, counting lines and columns.
  void advance() {
    ++column_;
    if (text_[at_++] == '\n') {
      ++lines_;
      column_ = 0;
    }
  }

  // The lexer's record of what it read since the last string or number began, control characters
  // named.
  std::string read_since_scalar() const {
    std::string out;
    for (const char c : text_.substr(scalar_begin_, at_ - scalar_begin_)) {
      if (static_cast<unsigned char>(c) <= 0x1F) {
        out += fmt::format("<U+{:04X}>", static_cast<unsigned>(c));
      } else {
        out.push_back(c);
      }
    }
    return out;
  }

  // The next token, as `last_`.
  Token next() { return last_ = scan(); }

  Token scan() {
    if (at_ == 0 && !text_.empty() && text_[0] == '\xEF') {
      // A byte-order mark is skipped; anything else that begins so is refused.
      advance();
      for (const char wanted : {'\xBB', '\xBF'}) {
        if (at_ == text_.size()) {
          ++column_;  // the lexer's read of the end counts as one
          break;
        }
        const char got = text_[at_];
        advance();
        if (got != wanted) break;
      }
      if (!text_.starts_with("\xEF\xBB\xBF")) {
        lexer_error_ = "invalid BOM; must be 0xEF 0xBB 0xBF if given";
        token_text_ = read_since_scalar();
        return Token::parse_error;
      }
    }
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      advance();
    }
    if (at_ == text_.size()) {
      ++column_;  // the lexer's read of the end counts as one
      return Token::end_of_input;
    }
    switch (text_[at_]) {
      case '[': advance(); return Token::begin_array;
      case ']': advance(); return Token::end_array;
      case '{': advance(); return Token::begin_object;
      case '}': advance(); return Token::end_object;
      case ':': advance(); return Token::name_separator;
      case ',': advance(); return Token::value_separator;
      case 't': return literal("true", Token::literal_true);
      case 'f': return literal("false", Token::literal_false);
      case 'n': return literal("null", Token::literal_null);
      case '"': case '-':
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        return scalar();
      default:
        advance();
        return invalid_literal();
    }
  }

  // The literal `word` that begins here, or the lexer's refusal at its first wrong byte. The
  // lexer's record of what it read is not restarted for a literal, as it is for a string or number.
  Token literal(std::string_view word, Token token) {
    for (const char wanted : word) {
      if (at_ == text_.size()) {
        ++column_;  // the lexer's read of the end counts as one
        return invalid_literal();
      }
      const char got = text_[at_];
      advance();
      if (got != wanted) return invalid_literal();
    }
    return token;
  }

  Token invalid_literal() {
    lexer_error_ = "invalid literal";
    token_text_ = read_since_scalar();
    return Token::parse_error;
  }

  // The string or number that begins here, read by the library's lexer.
  Token scalar() {
    const std::size_t begin = at_;
    Lexer lexer(nlohmann::detail::input_adapter(text_.data() + begin, text_.data() + text_.size()));
    const Token token = lexer.scan();
    const auto read = lexer.get_position();
    if (read.lines_read > 0) {
      lines_ += read.lines_read;
      column_ = read.chars_read_current_line;
    } else {
      column_ += read.chars_read_current_line;
    }
    at_ = std::min(text_.size(), begin + read.chars_read_total);
    scalar_begin_ = begin;
    if (token == Token::parse_error) {
      lexer_error_ = lexer.get_error_message();
      token_text_ = lexer.get_token_string();
    } else if (token == Token::value_float) {
      number_ = lexer.get_number_float();
      if (!std::isfinite(number_)) token_text_ = lexer.get_token_string();
    }
    return token;
  }

  void counted() {
    if (!too_deep_ && !too_many_ && ++values_ > kMaxJsonValues) too_many_ = true;
  }

  void opened() {
    if (!too_deep_ && !too_many_ && depth_ >= max_depth_) too_deep_ = true;
    ++depth_;
    counted();
  }

  void closed() { --depth_; }

  std::string_view text_;
  std::size_t max_depth_;
  std::size_t at_ = 0;            // the next byte to read
  std::size_t lines_ = 0;         // the lexer's position: lines read, bytes into the current one
  std::size_t column_ = 0;
  std::size_t scalar_begin_ = 0;  // where the last string or number began
  Token last_ = Token::uninitialized;
  std::string lexer_error_;       // for a token the lexer refused: its message and what it read
  std::string token_text_;
  double number_ = 0;
  std::size_t depth_ = 0;
  std::size_t values_ = 0;
  bool too_deep_ = false;
  bool too_many_ = false;
};

}  // namespace

std::string too_deep_text(int max_depth) { return fmt::format("nesting exceeds {} levels", max_depth); }

std::string nul_byte_text() { return "unexpected NUL byte in JSON text"; }

std::string too_many_values_text() { return fmt::format("more than {} values", kMaxJsonValues); }

std::string out_of_memory_text() { return fmt::format("{} to hold the JSON value", out_of_memory::kNotEnoughMemory); }

void release_json_value(JsonValue& value) noexcept { dismantle(value); }

std::string negative_depth_text(int max_depth) { return fmt::format("nesting limit {} is below zero", max_depth); }

namespace {

// The refusal of a text whose value did not fit in memory, with what was built already freed: the
// text is read once more, building nothing, so that a text that is not JSON or passes a limit
// still says so, in the same order as when it fits.
[[nodiscard]] std::expected<JsonValue, std::string> refusal_once_out_of_memory(std::string_view text, int max_depth) {
  try {
    if (auto refusal = SyntaxCheck(text, max_depth).refusal()) return std::unexpected(std::move(*refusal));
  } catch (const std::bad_alloc&) {
  }
  return std::unexpected(out_of_memory_text());
}

}  // namespace

std::expected<JsonValue, std::string> parse_json_value(std::string_view text) {
  return parse_json_value(text, kMaxJsonDepth);
}

std::optional<std::string> check_json_value(std::string_view text, int max_depth) {
  if (max_depth < 0) return negative_depth_text(max_depth);
  if (text.find('\0') != std::string_view::npos) return nul_byte_text();
  return SyntaxCheck(text, std::min(max_depth, kMaxJsonDepth)).refusal();
}

std::expected<JsonValue, std::string> parse_json_value(std::string_view text, int max_depth) {
  if (max_depth < 0) return std::unexpected(negative_depth_text(max_depth));
  if (text.find('\0') != std::string_view::npos) return std::unexpected(nul_byte_text());
  max_depth = std::min(max_depth, kMaxJsonDepth);
  std::vector<SizeHint> hints;
  try {
    hints = count_elements(text, max_depth);
  } catch (const std::bad_alloc&) {
    return refusal_once_out_of_memory(text, max_depth);
  }
  // Outside the `try`, so that the value built so far outlives a failed allocation and is freed by
  // drop() rather than by the library's destructor.
  Builder builder(max_depth, std::move(hints));
  try {
    JsonValue::sax_parse(text.begin(), text.end(), &builder);
    if (auto refusal = builder.refusal(max_depth)) return std::unexpected(std::move(*refusal));
    return builder.take();
  } catch (const std::bad_alloc&) {
    builder.drop();  // before the check allocates again
    return refusal_once_out_of_memory(text, max_depth);
  } catch (const JsonValue::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace tarnwick_core_support::json_reader
