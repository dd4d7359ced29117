// What every `tarn call speakers` command shares beyond the handler kit: booleans printed as
// "true"/"false", pretty ASCII JSON in the server's key order, the not-running text for an
// unreachable server, integer arguments read strictly, the dry-run preamble of the commands
// that write, and the ways a failed request is reported (standard, detail, keeping the text
// already built, or the owner-centroid form).
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::speakers {

// Text is built line by line; every line ends with "\n" when the text is printed.
using Lines = std::vector<std::string>;
std::string joined_lines(const Lines& lines);
// stdout = the lines, each ended by "\n"; exit 0.
CommandOutput text_output(const Lines& lines);

// Absent or null → "None"; true/false → "true"/"false"; a string bare; numbers, arrays and
// objects as compact JSON.
std::string json_scalar_text(const JsonValue* value);
// The text of a string, boolean or number member; nothing for an absent, null, array or
// object member.
std::optional<std::string> scalar_field_text(const JsonValue& object, std::string_view key);
// The member's json_scalar_text.
std::string field_text(const JsonValue& object, std::string_view key);
// The number of elements of an array member (0 when absent or not an array), or of members of
// an object member for `member_count`.
std::size_t array_size(const JsonValue& object, std::string_view key);
std::size_t member_count(const JsonValue& object, std::string_view key);
// A JSON integer within the signed 64-bit range; nothing for any other value (strings too).
std::optional<std::int64_t> json_i64(const JsonValue* value);
// True only for the JSON value true.
bool is_true(const JsonValue* value);

// "(principal: {principal_id}, cluster_size: {cluster_size})" of an owner-centroid reply.
std::string owner_centroid_identity(const JsonValue& reply);

// The reply as pretty JSON with non-ASCII escaped, keys as the server sent them.
CommandOutput json_output(const JsonValue& value);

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

// The failure texts. Every one has exit code 1.
// Transport → the not-running text; the other standard texts; a Message → its message.
std::string request_error_text(const ZudevoError& error);
CommandOutput request_error_output(const ZudevoError& error);
// A Message's detail when it has one, else its message (other errors: the standard text).
std::string detail_or_message(const ZudevoError& error);
CommandOutput detail_error_output(const ZudevoError& error);
// The standard text on stderr, the text already built kept on stdout.
CommandOutput request_error_output_keeping(const Lines& built, const ZudevoError& error);
// "Error: {detail or message}" on stderr, the text already built kept on stdout.
CommandOutput owner_centroid_error_output(const Lines& built, const ZudevoError& error);

inline constexpr std::string_view kOwnerCentroidRequired = "speaker_owner_centroid_required";
inline constexpr std::string_view kCommandFailed = "speaker_command_failed";

// True when the error is a Message whose reason code is one of `codes` (whole, case-sensitive).
bool has_reason(const ZudevoError& error, std::initializer_list<std::string_view> codes);
bool has_reason(const ZudevoError& error, std::span<const std::string_view> codes);

// A Message with a code of `detail_codes` → detail_error_output; anything else → the standard
// output.
CommandOutput routed_error(const ZudevoError& error, std::initializer_list<std::string_view> detail_codes);

// One request to `path` with no query; the reply decoded.
std::expected<JsonValue, ZudevoError> send(const CommandInvocation& invocation, ZudevoMethod method,
                                           std::string path, std::optional<JsonValue> body = std::nullopt,
                                           std::vector<QueryParam> query = {});

// A GET (or a POST without a body) printed as JSON, or the standard failure.
CommandOutput json_get_output(const CommandInvocation& invocation, std::string path);
CommandOutput json_post_output(const CommandInvocation& invocation, std::string path);

}  // namespace tarnwick_core_tarn_client::speakers
