// Values the environment may supply when the command line does not: TARN_DAY, TARN_FACET,
// TARN_STREAM and TARN_SEGMENT, each only where a command says so. An empty value counts as
// absent on both sides, except in the "as typed" forms below, where a given option counts
// even when empty; the variable's name matches exactly.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

using Environment = std::map<std::string, std::string>;

inline constexpr std::string_view kFacetRequiredText = "Error: facet is required (pass as argument or set TARN_FACET).";
inline constexpr std::string_view kDayRequiredText = "Error: day is required (pass as argument or set TARN_DAY).";

// The given value when present and not empty, else the variable's when set and not empty,
// else the error_output of `missing_text`.
[[nodiscard]] std::expected<std::string, CommandOutput> env_default(const std::optional<std::string>& given, const Environment& env,
                                                                    std::string_view variable, std::string_view missing_text);

[[nodiscard]] std::expected<std::string, CommandOutput> facet_or_env(const std::optional<std::string>& given, const Environment& env);
[[nodiscard]] std::expected<std::string, CommandOutput> day_or_env(const std::optional<std::string>& given, const Environment& env);
// The stream and segment texts are the module's own.
[[nodiscard]] std::expected<std::string, CommandOutput> stream_or_env(const std::optional<std::string>& given,
                                                                      const Environment& env, std::string_view missing_text);
[[nodiscard]] std::expected<std::string, CommandOutput> segment_or_env(const std::optional<std::string>& given,
                                                                       const Environment& env, std::string_view missing_text);

// The option as typed when given, even empty; else the variable when set and not empty; else
// nothing.
std::optional<std::string> typed_or_env(const std::optional<std::string>& given, const Environment& env,
                                        std::string_view variable);
// The option as typed when given, even empty; else the variable when set, even empty; else
// nothing.
std::optional<std::string> typed_or_set_env(const std::optional<std::string>& given, const Environment& env,
                                            std::string_view variable);

// facet_or_env and day_or_env in the form where a given option counts even when empty.
[[nodiscard]] std::expected<std::string, CommandOutput> facet_as_typed_or_env(const std::optional<std::string>& given,
                                                                              const Environment& env);
[[nodiscard]] std::expected<std::string, CommandOutput> day_as_typed_or_env(const std::optional<std::string>& given,
                                                                            const Environment& env);

}  // namespace tarnwick_core_tarn_client::kit
