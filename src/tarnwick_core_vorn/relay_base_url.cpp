/*
 * Picks the relay's base URL from the environment value, the journal's link.relay_url or the
 * built-in origin, in that order, and returns the first usable one. White space is trimmed before
 * slashes, so " host// " becomes "host".
 */
#include "tarnwick_core_vorn/relay_base_url.h"

#include "tarnwick_core_support/relay_origin.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_vorn/link_state_files.h"

namespace tarnwick_core_vorn::relay_base_url {
namespace {

std::string strip_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string settle_relay_base_url(std::optional<std::string_view> env_value, std::string_view journal) {
  // A value that is not valid UTF-8 is passed over as if unset, before the trim would read it as
  // Unicode text.
  if (env_value && tarnwick_core_support::utf8::is_valid(*env_value)) {
    std::string base = strip_trailing_slashes(tarnwick_core_support::trim_unicode_white_space(*env_value));
    if (!base.empty()) return base;
  }
  // A configuration that is missing, unreadable or not JSON falls through to the default.
  if (auto config = link_state_files::read_journal_config(journal); config && config->is_object()) {
    const auto link = config->find("link");
    if (link != config->end() && link->is_object()) {
      const auto url = link->find("relay_url");
      if (url != link->end() && url->is_string()) {
        const std::string_view trimmed = tarnwick_core_support::trim_unicode_white_space(url->get_ref<const std::string&>());
        // Emptiness is tested before the slashes go, so "/" is accepted here; the environment
        // value is tested after stripping.
        if (!trimmed.empty()) return strip_trailing_slashes(trimmed);
      }
    }
  }
  return std::string(tarnwick_core_support::kDefaultRelayOrigin);
}

}  // namespace tarnwick_core_vorn::relay_base_url
