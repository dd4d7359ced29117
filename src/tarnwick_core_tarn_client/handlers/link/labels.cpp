/*
 * Decides which labels may name a credential directory and derives one from the host name when the
 * user gives none. The derived label goes through the same validation as a given one, so both keep
 * the same rules.
 */
#include "tarnwick_core_tarn_client/handlers/link/labels.h"

#include <algorithm>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_tarn_client::handlers::link {

namespace ascii = tarnwick_core_support::ascii;

namespace {

constexpr std::string_view kFallbackLabel = "linked-system";
constexpr std::size_t kMaxLabelChars = 80;

bool is_label_char(char c) { return ascii::is_alnum(c) || c == '-' || c == '_' || c == '.'; }

}  // namespace

std::optional<std::string> validate_link_label(std::string_view label) {
  if (label.empty()) return "--label must not be empty.";
  // Characters are counted, not bytes, so a long non-ASCII label gets the message about letters
  // rather than the one about length.
  if (tarnwick_core_support::utf8::count_scalar_values(label) > kMaxLabelChars) {
    return "--label must be 80 characters or fewer";
  }
  if (label.find_first_of("/\\") != std::string_view::npos) return "--label must not contain path separators";
  if (label.find("..") != std::string_view::npos) return "--label must not contain '..'";
  if (label.starts_with('.')) return "--label must not start with '.'";
  for (const char c : label) {
    // The separator and dot rules above come first only to give a more exact message; "/" would
    // fail here too.
    if (!is_label_char(c)) return "--label may contain only letters, numbers, '-', '_', and '.'";
  }
  return std::nullopt;
}

std::string default_link_label(const std::map<std::string, std::string>& env) {
  // COMPUTERNAME is consulted only when HOSTNAME is absent; a HOSTNAME that is set but empty leads
  // to the fallback.
  auto raw = env.find("HOSTNAME");
  if (raw == env.end()) raw = env.find("COMPUTERNAME");
  if (raw == env.end()) return std::string(kFallbackLabel);
  const std::string_view name = raw->second;
  // Without this test a name made only of other characters would turn into a row of dashes.
  if (std::ranges::none_of(name, is_label_char)) return std::string(kFallbackLabel);

  std::string label;
  bool kept_dot = false;     // the last output character is a dot this rule kept
  bool in_dot_run = false;   // that dot was already turned into "-": drop the rest of the run
  // Conversion to valid UTF-8 comes first, because the loop trusts each lead byte for the length
  // of its character.
  const std::string text = tarnwick_core_support::utf8::to_lossy(name);
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A non-ASCII character, whatever its length, becomes one "-".
    std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    const char c = text[i];
    i += length;
    if (c == '.' && length == 1) {
      if (kept_dot) {
        // The second dot of a run rewrites the first as "-" and later ones are dropped, so "a...b"
        // becomes "a-b" while "a.b" stays as it is.
        label.back() = '-';
        kept_dot = false;
        in_dot_run = true;
      } else if (!in_dot_run) {
        label += '.';
        kept_dot = true;
      }
      continue;
    }
    kept_dot = false;
    in_dot_run = false;
    label += length == 1 && (ascii::is_alnum(c) || c == '-' || c == '_') ? c : '-';
  }
  const auto first = label.find_first_not_of('.');
  // Leading dots go before the cut to 80. The text is all ASCII by now, so cutting by bytes can't
  // split a character.
  label = first == std::string::npos ? std::string() : label.substr(first, kMaxLabelChars);
  if (label.empty() || validate_link_label(label)) return std::string(kFallbackLabel);
  return label;
}

}  // namespace tarnwick_core_tarn_client::handlers::link
