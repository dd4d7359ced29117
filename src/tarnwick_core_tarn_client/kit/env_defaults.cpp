/*
 * Resolves a command's value from the typed option first and an environment variable second. The
 * helpers differ in what an empty string means: env_default passes over an empty option, while
 * typed_or_env and typed_or_set_env stop at one that is present. The wrappers fix the variable's
 * name, and on failure those returning std::expected carry a finished error output that the caller
 * can return as it is.
 */
#include "tarnwick_core_tarn_client/kit/env_defaults.h"

#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::kit {

std::expected<std::string, CommandOutput> env_default(const std::optional<std::string>& given, const Environment& env,
                                                      std::string_view variable, std::string_view missing_text) {
  // With an empty option and the variable set to "work" the result is "work"; with both empty it
  // is the error.
  if (given && !given->empty()) return *given;
  // find works on a const map and adds no entry; the key must be a std::string because this map's
  // comparator takes nothing else.
  if (auto it = env.find(std::string(variable)); it != env.end() && !it->second.empty()) return it->second;
  return std::unexpected(error_output(missing_text));
}

std::expected<std::string, CommandOutput> facet_or_env(const std::optional<std::string>& given, const Environment& env) {
  return env_default(given, env, "TARN_FACET", kFacetRequiredText);
}

std::expected<std::string, CommandOutput> day_or_env(const std::optional<std::string>& given, const Environment& env) {
  return env_default(given, env, "TARN_DAY", kDayRequiredText);
}

std::expected<std::string, CommandOutput> stream_or_env(const std::optional<std::string>& given,
                                                        const Environment& env, std::string_view missing_text) {
  return env_default(given, env, "TARN_STREAM", missing_text);
}

std::expected<std::string, CommandOutput> segment_or_env(const std::optional<std::string>& given,
                                                         const Environment& env, std::string_view missing_text) {
  return env_default(given, env, "TARN_SEGMENT", missing_text);
}

std::optional<std::string> typed_or_env(const std::optional<std::string>& given, const Environment& env,
                                        std::string_view variable) {
  // Presence alone decides, so an empty option hides the variable and comes back as "".
  if (given) return *given;
  if (auto it = env.find(std::string(variable)); it != env.end() && !it->second.empty()) return it->second;
  return std::nullopt;
}

std::optional<std::string> typed_or_set_env(const std::optional<std::string>& given, const Environment& env,
                                            std::string_view variable) {
  if (given) return *given;
  // Without an emptiness test, a variable set to "" gives an empty string, which the caller can
  // tell from nothing.
  if (auto it = env.find(std::string(variable)); it != env.end()) return it->second;
  return std::nullopt;
}

std::expected<std::string, CommandOutput> facet_as_typed_or_env(const std::optional<std::string>& given,
                                                                const Environment& env) {
  // This tests presence, not content, so an empty typed facet reaches the caller as a success.
  if (auto facet = typed_or_env(given, env, "TARN_FACET")) return *facet;
  return std::unexpected(error_output(kFacetRequiredText));
}

std::expected<std::string, CommandOutput> day_as_typed_or_env(const std::optional<std::string>& given,
                                                              const Environment& env) {
  if (auto day = typed_or_env(given, env, "TARN_DAY")) return *day;
  return std::unexpected(error_output(kDayRequiredText));
}

}  // namespace tarnwick_core_tarn_client::kit
