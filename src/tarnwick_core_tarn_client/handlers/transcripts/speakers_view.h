// `transcripts speakers`: who spoke each sentence of one segment, as a result object built from
// the reply and as text lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::handlers::transcripts {

// {"day", "stream", "segment_key", "speaker_labels", "sentences": [one per audio chunk]}.
JsonValue speakers_result(std::string_view day, std::string_view stream, std::string_view segment,
                          const JsonValue& reply);

// The heading, one line per sentence ("  (none)" without any), and the two correction hints.
std::vector<std::string> speakers_lines(const JsonValue& result);

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
