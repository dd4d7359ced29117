// What every `tarn call speakers` command shares beyond the handler kit: its flags, the reading
// of its arguments (integers strictly, a missing one named bare), the dry-run preamble of the
// commands that write, and its requests. Reply texts and failures have files of their own.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/handlers/speakers/failures.h"
#include "tarnwick_core_tarn_client/handlers/speakers/reply_text.h"
#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::speakers {

// The two flags most commands share; neither has a negated spelling.
inline constexpr kit::FlagSpec kJsonFlag{"--json", "", "", false};
inline constexpr kit::FlagSpec kCommitFlag{"--commit", "", "", false};
inline constexpr kit::FlagSpec kJsonOnlyFlags[] = {kJsonFlag};
inline constexpr kit::FlagSpec kCommitJsonFlags[] = {kCommitFlag, kJsonFlag};

// Parses the words against the command's tables; a parser error is its error_output.
std::expected<kit::ParsedArgs, CommandOutput> parse(const CommandInvocation& invocation,
                                                    std::span<const kit::ValueOptionSpec> value_options,
                                                    std::span<const kit::FlagSpec> flags);

// The positional at `index`, or "Error: missing argument {name}".
std::expected<std::string, CommandOutput> required_positional(const kit::ParsedArgs& args, std::size_t index,
                                                              std::string_view name);
// The first positionals, one per name, in order; the first one missing is reported.
std::expected<std::vector<std::string>, CommandOutput> required_positionals(
    const kit::ParsedArgs& args, std::initializer_list<std::string_view> names);
// An integer positional: an optional sign and decimal digits within the signed 64-bit range;
// anything else is reported as missing.
std::expected<std::int64_t, CommandOutput> required_integer(const kit::ParsedArgs& args, std::size_t index,
                                                            std::string_view name);

// A sentence addressed on the command line: DAY STREAM SEGMENT SOURCE SENTENCE_ID.
struct SentenceAddress {
  std::string day, stream, segment, source;
  std::int64_t sentence_id = 0;

  // {"day", "stream", "segment_key", "source" as typed, "sentence_id" as read}
  JsonValue body() const;
  // "{day}/{stream}/{segment} #{sentence_id}"
  std::string where() const;
};
std::expected<SentenceAddress, CommandOutput> sentence_address(const kit::ParsedArgs& args);

// Without --commit: the preview banner and an empty line; then the progress line, if any.
Lines preamble(bool commit, std::string_view progress = {});

// One request to `path` with no query; the reply decoded.
std::expected<JsonValue, ZudevoError> send(const CommandInvocation& invocation, ZudevoMethod method,
                                           std::string path, std::optional<JsonValue> body = std::nullopt,
                                           std::vector<QueryParam> query = {});

// A GET (or a POST without a body) printed as JSON, or the standard failure.
CommandOutput json_get_output(const CommandInvocation& invocation, std::string path);
CommandOutput json_post_output(const CommandInvocation& invocation, std::string path);

}  // namespace tarnwick_core_tarn_client::speakers
