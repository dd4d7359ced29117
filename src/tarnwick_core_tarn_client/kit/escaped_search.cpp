/*
 * Searches a text for a needle whose characters may each be written plainly or in one of several
 * escapes. The constructor expands every needle byte into its spellings and numbers the positions
 * inside them as states. find then reads the text byte by byte, moving a set of threads through
 * step, step_boundary and reached, until no thread is left that could improve the best match. A
 * state holds at most one thread per step, which bounds the work for each byte.
 */
#include "tarnwick_core_tarn_client/kit/escaped_search.h"

#include <algorithm>

#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The length of the UTF-8 character that begins at `at` and its code point, or nothing when the
// bytes there are not one.
std::optional<std::pair<std::size_t, char32_t>> character_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // A continuation byte (0x80 to 0xBF) also gets length 2 here; is_valid then refuses it, so a
  // position inside a character yields nothing.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (at + length > text.size() || !tarnwick_core_support::utf8::is_valid(text.substr(at, length))) return std::nullopt;
  // The mask drops the lead byte's length bits, and each later byte adds six bits: C3 A9 gives 3,
  // then 3 * 64 + 0x29 = 0xE9.
  char32_t code = length == 1 ? lead : lead & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return std::pair{length, code};
}

bool is_lower_hex_letter(char c) { return c >= 'a' && c <= 'f'; }

char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); }

}  // namespace

EscapedSearch::EscapedSearch(std::string_view needle) : needle_size_(needle.size()), spellings_(needle.size()) {
  for (std::size_t at = 0; at < needle.size(); ++at) {
    const auto byte = static_cast<unsigned char>(needle[at]);
    auto& here = spellings_[at];
    const auto literal = [](std::string_view text) {
      std::vector<Element> elements;
      for (const char c : text) elements.push_back({c, false, false});
      return elements;
    };
    // Hex digits as a writer may give them: either case, at least `width` of them (after zeros).
    const auto hex = [](std::uint32_t value, std::size_t width) {
      std::vector<Element> elements;
      std::string digits;
      // Digits come out lowest first, so each goes to the front: 0x2F with width 4 gives "002f".
      // The do loop makes sure that 0 still gives a digit.
      do {
        digits.insert(digits.begin(), kHexDigits[value & 0xF]);
        value >>= 4;
      } while (value != 0 || digits.size() < width);
      for (const char c : digits) elements.push_back({c, is_lower_hex_letter(c), false});
      return elements;
    };
    const auto joined = [](std::vector<Element> first, const std::vector<Element>& second) {
      first.insert(first.end(), second.begin(), second.end());
      return first;
    };
    const auto add = [&here](std::vector<Element> elements, std::size_t covers) {
      // first_state is a placeholder until the states are numbered below.
      here.push_back({.elements = std::move(elements), .covers = covers, .first_state = 0});
    };

    // The byte alone: as it is (always the first spelling), percent-encoded, and in the escapes
    // that name it. Every escape begins with '%', '+', '\\' or '&'.
    add(literal(std::string(1, static_cast<char>(byte))), 1);
    // Percent-encoding works per byte, so a two-byte character can be matched as two pieces, each
    // plain or encoded.
    add(joined(literal("%"), hex(byte, 2)), 1);
    if (byte == ' ') add(literal("+"), 1);
    for (const auto& [plain, escaped] : {std::pair<char, std::string_view>{'"', "\\\""}, {'\\', "\\\\"}, {'/', "\\/"},
                                         {'\b', "\\b"}, {'\f', "\\f"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"},
                                         {'&', "&amp;"}, {'"', "&quot;"}, {'<', "&lt;"}, {'>', "&gt;"},
                                         {'\'', "&apos;"}}) {
      // The loop goes on after a hit because '"' is listed twice, for its JSON escape and for its
      // HTML name.
      if (static_cast<char>(byte) == plain) add(literal(escaped), 1);
    }
    // The whole character by its code point: JSON's \u escapes, HTML's numeric references.
    const auto character = character_at(needle, at);
    // Inside a character, or at bytes that are not UTF-8, only the single-byte spellings above
    // apply. A numeric reference to code point 0 could never complete, since step takes every '0'
    // at the first digit as a leading zero.
    if (!character || (character->second == 0)) continue;
    const auto [length, code] = *character;
    if (code < 0x10000) {
      add(joined(literal("\\u"), hex(code, 4)), length);
    } else {
      // Beyond 0xFFFF the escape is a surrogate pair: U+1F600 has offset 0xF600, which gives D83D
      // and DE00.
      const std::uint32_t offset = code - 0x10000;
      add(joined(joined(literal("\\u"), hex(0xD800 + (offset >> 10), 4)), joined(literal("\\u"), hex(0xDC00 + (offset & 0x3FF), 4))),
          length);
    }
    auto decimal = literal("&#");
    const std::string digits = std::to_string(static_cast<std::uint32_t>(code));
    // Only the first digit admits zeros before it, so code point 47 matches both "&#47;" and
    // "&#0047;".
    for (std::size_t k = 0; k < digits.size(); ++k) decimal.push_back({digits[k], false, k == 0});
    decimal.push_back({';', false, false});
    add(std::move(decimal), length);
    auto hexadecimal = literal("&#");
    hexadecimal.push_back({'x', true, false});
    auto hex_digits = hex(code, 1);
    hex_digits.front().zeros_before = true;
    hexadecimal = joined(joined(std::move(hexadecimal), hex_digits), literal(";"));
    add(std::move(hexadecimal), length);
  }
  // Number the states inside each spelling; note the bytes an appearance may begin with.
  first_bytes_.assign(256, false);
  for (std::uint32_t at = 0; at < spellings_.size(); ++at) {
    for (std::uint32_t s = 0; s < spellings_[at].size(); ++s) {
      Spelling& spelling = spellings_[at][s];
      // A spelling of n elements gets n - 1 consecutive states, one per element after the first;
      // step relies on this when it advances with state + 1. For the needle "/", the plain byte
      // gets none, "%2f" gets states 1 and 2, and the JSON escape gets state 3.
      spelling.first_state = static_cast<std::uint32_t>(needle_size_ + states_.size());
      for (std::uint32_t e = 1; e < spelling.elements.size(); ++e) states_.push_back({at, s, e});
      // Only spellings of needle byte 0 can begin an appearance.
      if (at != 0) continue;
      const Element& first = spelling.elements.front();
      first_bytes_[static_cast<unsigned char>(first.byte)] = true;
      if (first.either_case) first_bytes_[static_cast<unsigned char>(first.byte - 'a' + 'A')] = true;
    }
  }
  // Zero means not held, since find raises generation_ before its first step.
  seen_.assign(needle_size_ + states_.size(), 0);
  slot_.assign(needle_size_ + states_.size(), 0);
}

void EscapedSearch::add(std::vector<Thread>& threads, Thread thread) const {
  // Threads in the same state have the same future, so one with the earliest beginning is enough.
  // Comparing generations avoids clearing the table for every byte, and slot_ is meaningful only
  // when they are equal.
  if (seen_[thread.state] == generation_) {
    Thread& held = threads[slot_[thread.state]];
    held.begin = std::min(held.begin, thread.begin);
    return;
  }
  seen_[thread.state] = generation_;
  slot_[thread.state] = static_cast<std::uint32_t>(threads.size());
  threads.push_back(thread);
}

void EscapedSearch::reached(std::size_t at_needle, std::size_t begin, std::size_t end, std::vector<Thread>& next,
                            std::optional<EscapedMatch>& best) const {
  // Short of the needle's end, the thread waits at the boundary of the next piece; at the end, the
  // appearance is complete.
  if (at_needle < needle_size_) {
    add(next, {static_cast<std::uint32_t>(at_needle), begin});
    return;
  }
  // An earlier beginning wins, then a later end: after [3, 5), [3, 9) replaces it and [4, 12) does
  // not.
  if (!best || begin < best->begin || (begin == best->begin && end > best->end)) best = EscapedMatch{begin, end};
}

namespace {

// Whether byte `c` is element `e`.
template <typename Element>
bool matches(const Element& e, unsigned char c) {
  // Letters with either_case are stored in lower case, so only the text's byte needs folding.
  return static_cast<char>(c) == e.byte || (e.either_case && lower(c) == e.byte);
}

}  // namespace

void EscapedSearch::step_boundary(std::size_t at_needle, std::size_t begin, unsigned char c, std::size_t at,
                                  std::vector<Thread>& next, std::optional<EscapedMatch>& best) const {
  const std::vector<Spelling>& spellings = spellings_[at_needle];
  if (c != '%' && c != '+' && c != '\\' && c != '&') {
    // Every escape begins with one of those: only the byte as it is (the first spelling) is left.
    if (static_cast<char>(c) == spellings.front().elements.front().byte) reached(at_needle + 1, begin, at + 1, next, best);
    return;
  }
  for (const Spelling& spelling : spellings) {
    // A spelling's first element is never a number's digit, so no zeros come before it.
    if (!matches(spelling.elements.front(), c)) continue;
    if (spelling.elements.size() == 1) {
      reached(at_needle + spelling.covers, begin, at + 1, next, best);
    } else {
      add(next, {spelling.first_state, begin});
    }
  }
}

void EscapedSearch::step(const Thread& thread, unsigned char c, std::size_t at, std::vector<Thread>& next,
                         std::optional<EscapedMatch>& best) const {
  if (thread.state < needle_size_) {
    step_boundary(thread.state, thread.begin, c, at, next, best);
    return;
  }
  const Inside& inside = states_[thread.state - needle_size_];
  const Spelling& spelling = spellings_[inside.at_needle][inside.spelling];
  const Element& expected = spelling.elements[inside.element];
  if (expected.zeros_before && c == '0') {
    add(next, thread);  // a leading zero: still before the same digit
    return;
  }
  if (!matches(expected, c)) return;
  // After its last element a spelling moves on by all the needle bytes it covers: the JSON escape
  // of a two-byte character at byte 0 leads to boundary 2.
  if (inside.element + 1 == spelling.elements.size()) {
    reached(inside.at_needle + spelling.covers, thread.begin, at + 1, next, best);
  } else {
    add(next, {thread.state + 1, thread.begin});
  }
}

std::optional<EscapedMatch> EscapedSearch::find(std::string_view text, std::size_t from) const {
  std::vector<Thread>& threads = threads_;
  std::vector<Thread>& next = next_;
  threads.clear();
  std::optional<EscapedMatch> best;
  // A `from` at or past the end runs no step and gives nothing.
  for (std::size_t at = from; at < text.size(); ++at) {
    // With no thread alive, a match already found is final; without one, the scan can skip to the
    // next byte that may begin an appearance.
    if (threads.empty()) {
      if (best) return best;
      while (at < text.size() && !first_bytes_[static_cast<unsigned char>(text[at])]) ++at;
      if (at == text.size()) break;
    }
    ++generation_;
    next.clear();
    const auto c = static_cast<unsigned char>(text[at]);
    for (const Thread& thread : threads) {
      // Threads with the same beginning go on after a match because they may end later: for the
      // needle "&", the text "&amp;" first gives [0, 1) and then [0, 5).
      if (!best || thread.begin <= best->begin) step(thread, c, at, next, best);
    }
    // A new appearance may begin here, after every one that began earlier.
    if (!best) step_boundary(0, at, c, at, next, best);
    // Erasing shifts entries away from the positions noted in slot_, so it has to wait until this
    // step's last add; the next step starts a new generation.
    if (best) std::erase_if(next, [&](const Thread& t) { return t.begin > best->begin; });
    threads.swap(next);
  }
  // The text may end while longer spellings are unfinished: "&am" searched for "&" still gives [0,
  // 1).
  return best;
}

}  // namespace tarnwick_core_tarn_client::kit
