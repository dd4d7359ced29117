// The text of `transcripts scan`: the covered audio and screen ranges of a day, each audio range
// with the recordings inside it that still wait to be transcribed.
#pragma once

#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::handlers::transcripts {

// A quarter-hour slot of the day ("HH:MM" ends) and the starts of its pending segments.
struct PendingBucket {
  std::string start;
  std::string end;
  std::vector<std::string> segment_starts;  // sorted byte-wise
  bool operator==(const PendingBucket&) const = default;
};

// The slots of the segments whose data_state.audio is "pending", in order of first use. A
// start too short to hold "HH" and "MM", or cut inside a character by them, has no slot and is
// skipped.
std::vector<PendingBucket> pending_buckets(const JsonValue& segments);

// "Transcripts:" with one line per audio range, then "Percepts:" with one per screen range.
std::vector<std::string> scan_lines(const JsonValue& reply);

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
