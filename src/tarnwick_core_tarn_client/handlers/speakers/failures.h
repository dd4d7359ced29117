// How a failed request of a speakers command is reported: the standard texts (an unreachable
// server is "not running"), the server's detail for the codes a command lists, the text already
// built kept on stdout, or the owner-centroid form. Every failure exits with 1.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/handlers/speakers/reply_text.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::speakers {

// Transport → the not-running text; the other standard texts; a Message → its message (as
// kit::not_running_error_output prints it).
std::string request_error_text(const ZudevoError& error);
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

}  // namespace tarnwick_core_tarn_client::handlers::speakers
