// Finds a text inside another where the other may write each of its characters escaped once, in
// any of the escapes servers and their pages use: a byte percent-encoded (either case of hex), a
// space as "+", a JSON escape ("\"", "\\", "\/", "\b" "\f" "\n" "\r" "\t", or "\u" and four hex
// digits of either case, a surrogate pair beyond U+FFFF), an HTML named reference ("&amp;"
// "&quot;" "&lt;" "&gt;" "&apos;") or numeric one ("&#47;", "&#x2f;", "&#X2F;", leading zeros
// allowed). Each character may be written its own way. An escape of an escape, or the text split
// by anything else, is not found.
//
// The search runs the text once through a set of states bounded by the needle's length (no
// backtracking), so its time grows linearly with the text whatever the text holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_core_tarn_client::kit {

// Where one appearance lies in the text searched: [begin, end).
struct EscapedMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const EscapedMatch&) const = default;
};

class EscapedSearch {
 public:
  // `needle` must not be empty. Bytes that are not UTF-8 are matched as bytes.
  explicit EscapedSearch(std::string_view needle);

  // The appearance that begins first at or after `from`, the longest of those that begin there;
  // nothing when there is none.
  std::optional<EscapedMatch> find(std::string_view text, std::size_t from = 0) const;

 private:
  // One character of a way of writing a piece of the needle.
  struct Element {
    char byte;
    bool either_case;    // an ASCII letter, given in lower case, matched in either case
    bool zeros_before;   // any number of '0' may come first (a numeric reference's digits)
  };
  // One way of writing the piece of the needle that begins at some byte and covers `covers` bytes.
  struct Spelling {
    std::vector<Element> elements;
    std::size_t covers;
    std::uint32_t first_state;  // the state after its first element; one per further element
  };
  // What a search holds: a state, and where the appearance it follows began.
  struct Thread {
    std::uint32_t state;
    std::size_t begin;
  };

  void add_spellings(std::size_t at);
  // Adds `thread` to `threads` once per state, keeping the earliest beginning.
  void add(std::vector<Thread>& threads, Thread thread) const;
  // Moves `thread` over byte `c` at `at`, adding what follows it to `next` and noting a complete
  // appearance in `best`.
  void step(const Thread& thread, unsigned char c, std::size_t at, std::vector<Thread>& next,
            std::optional<EscapedMatch>& best) const;
  // From the start of the piece at `at` (a boundary) over `c`.
  void step_boundary(std::size_t at_needle, std::size_t begin, unsigned char c, std::size_t at,
                     std::vector<Thread>& next, std::optional<EscapedMatch>& best) const;
  void reached(std::size_t at_needle, std::size_t begin, std::size_t end, std::vector<Thread>& next,
               std::optional<EscapedMatch>& best) const;

  std::size_t needle_size_;
  // Per byte of the needle, the ways to write the piece beginning there (none inside a
  // character that is only written whole).
  std::vector<std::vector<Spelling>> spellings_;
  // State s < needle_size_: at the boundary before needle byte s. Above: inside a spelling,
  // located through states_.
  struct Inside {
    std::uint32_t at_needle;
    std::uint32_t spelling;
    std::uint32_t element;  // the next element to match
  };
  std::vector<Inside> states_;
  // The bytes an appearance may begin with.
  std::vector<bool> first_bytes_;
  // Room for a search's work, kept between searches (a search is not safe to run on two threads
  // at once): the threads of this step and the next, and per state the generation of the step
  // that holds it and where in that step's threads.
  mutable std::vector<Thread> threads_;
  mutable std::vector<Thread> next_;
  mutable std::vector<std::uint64_t> seen_;
  mutable std::vector<std::uint32_t> slot_;
  mutable std::uint64_t generation_ = 0;
};

}  // namespace tarnwick_core_tarn_client::kit
