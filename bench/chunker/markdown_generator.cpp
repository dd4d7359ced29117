/*
 * Builds a markdown document by appending random sections to one string until it reaches the
 * wanted size. generate_markdown makes a Writer for a single document; Writer::document calls
 * section repeatedly, and section draws a heading and a run of blocks made from paragraph,
 * sentence and words. They share the output string and the random engine, so text appears in call
 * order, and adding, removing or moving one draw can change all the text after it.
 */
#include "markdown_generator.h"

#include <array>
#include <random>
#include <string_view>

namespace chunker_bench {
namespace {

constexpr std::array<std::string_view, 40> kWords = {
    "meeting", "project", "review",   "design",  "the",      "and",     "with",    "team",     "notes",  "plan",
    "budget",  "quarter", "release",  "follow",  "customer", "feedback", "draft",  "schedule", "call",   "deadline",
    "ideas",   "agreed",  "discussed", "shipped", "blocked",  "waiting", "journal", "summary",  "focus",  "week",
    "Ann",     "Bo",      "Chiara",   "Dev",     "café",     "naïve",   "résumé",  "for",      "on",     "about"};

class Writer {
 public:
  explicit Writer(std::uint32_t seed) : random_(seed) {}

  std::string document(std::size_t target) {
    // The size is tested between sections, so the text overshoots the target by up to one section;
    // the extra 4096 bytes leave room for that. A target of 0 gives an empty string.
    out_.reserve(target + 4096);
    while (out_.size() < target) section();
    return std::move(out_);
  }

 private:
  // The bounds are inclusive, hence n - 1. n must be at least 1, since 0 would wrap to the largest
  // size_t.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  std::string_view word() { return kWords[below(kWords.size())]; }

  void words(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out_.push_back(' ');
      out_.append(word());
    }
  }

  // Prose with the inline markup LLM-written notes use.
  void sentence() {
    words(4 + below(10));
    switch (below(8)) {
      case 0: out_.append(" **"), words(2), out_.append("**"); break;
      case 1: out_.append(" *"), words(1), out_.append("*"); break;
      case 2: out_.append(" [").append(word()).append("](https://example.com/").append(word()).append(")"); break;
      // Resolves through the [ref] definition that section appends last; without it the brackets
      // would be read as plain text.
      case 3: out_.append(" [").append(word()).append("][ref]"); break;
      case 4: out_.append(" `").append(word()).append("()`"); break;
      case 5: out_.append(" <https://example.org/x>"); break;
      default: break;
    }
    out_.append(". ");
  }

  void paragraph(std::size_t sentences, bool wrapped) {
    for (std::size_t i = 0; i < sentences; ++i) {
      sentence();
      // A sentence ends in one space, so this newline is a soft break; two spaces would make it a
      // hard one.
      if (wrapped && i % 2 == 1) out_.append("\n");
    }
    out_.append("\n\n");
  }

  void section() {
    out_.append(below(4) == 0 ? "# " : "## ");
    words(2 + below(3));
    out_.append("\n\n");
    const std::size_t blocks = 2 + below(5);
    for (std::size_t b = 0; b < blocks; ++b) {
      switch (below(7)) {
        case 0:
        case 1: paragraph(3 + below(8), below(2) == 0); break;
        case 2:  // a list with an introduction
          words(5), out_.append(":\n\n");
          // n is drawn once in the initializer; a draw in the condition would pick a new limit on
          // each pass.
          for (std::size_t i = 0, n = 2 + below(6); i < n; ++i) out_.append("- "), sentence(), out_.append("\n");
          out_.append("\n");
          break;
        case 3:  // labelled entries
          for (std::size_t i = 0, n = 2 + below(5); i < n; ++i) {
            out_.append("- **").append(word()).append(":** "), words(3 + below(8)), out_.append("\n");
          }
          out_.append("\n");
          break;
        case 4:  // a table
          out_.append("| Who | What | When |\n|---|---|---|\n");
          for (std::size_t i = 0, n = 2 + below(6); i < n; ++i) {
            out_.append("| ").append(word()).append(" | "), words(4), out_.append(" | 10:").append(std::to_string(10 + below(50))).append(" |\n");
          }
          // The blank line ends the table; otherwise the next block's first line could be read as
          // another row.
          out_.append("\n");
          break;
        case 5:
          out_.append("```python\n");
          for (std::size_t i = 0, n = 2 + below(6); i < n; ++i) out_.append("value = compute(").append(word()).append(")\n");
          out_.append("```\n\n");
          break;
        default:
          out_.append("> "), sentence(), out_.append("\n> "), sentence(), out_.append("\n\n");
          break;
      }
    }
    out_.append("[ref]: https://example.com/ref\n\n");
  }

  std::mt19937 random_;
  std::string out_;
};

}  // namespace

std::string generate_markdown(std::size_t target_bytes, std::uint32_t seed) {
  return Writer(seed).document(target_bytes);
}

}  // namespace chunker_bench
