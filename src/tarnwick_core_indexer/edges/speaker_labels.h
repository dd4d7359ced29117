// Speaker edges: who spoke with whom in a recorded segment, and which known entities each
// speaker mentioned in the segment's transcript.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"
#include "tarnwick_core_indexer/edges/record_access.h"
#include "tarnwick_core_indexer/edges/speaker.h"

namespace tarnwick_core_indexer::edges::speaker {

struct LabelRecord {
  std::string speaker;
  std::int64_t sentence_id = 0;  // ≥ 1: the transcript line holding the sentence
};

// Transcript line number → sentence text.
using TranscriptSentences = std::map<std::int64_t, std::string>;

struct Transcript {
  TranscriptSentences sentences;  // only those of the lines asked for
  bool has_sentences = false;     // whether any line at all holds a sentence
};

// The "spoke-with" and "mentioned" rows of day/stream/segment/talents/speaker_labels.json.
// A transcript that cannot be found is a warning in `context`, not an error.
[[nodiscard]] std::expected<std::vector<EdgeRow>, EdgeError> speaker_label_rows(const Json& payload, EdgeFileContext& context,
                                                                                const std::filesystem::path& journal,
                                                                                candidates::EdgeResolver& resolver);

// The sentences of `<segment_dir>/<stem>.jsonl` on the lines `wanted` names, read a line at a
// time and kept only when named, so a transcript of any length costs the memory of the
// sentences its labels use; nothing when the file does not exist.
[[nodiscard]] std::expected<std::optional<Transcript>, EdgeError> read_transcript_sentences(
    const std::filesystem::path& segment_dir, std::string_view stem, const std::set<std::int64_t>& wanted);

// One "mentioned" row per (speaker, entity) whose name the speaker said. Speakers and the
// entities of their sentences multiply: past `max_rows` pairs, the mentions of further pairs
// are left out with one warning in `context` naming the file.
std::vector<EdgeRow> mentioned_rows(std::vector<LabelRecord> labels, const TranscriptSentences& sentences,
                                    const CandidateIndex& index, EdgeFileContext& context,
                                    std::string_view anchor, std::int64_t segment_ms,
                                    std::size_t max_rows = kMaxPairRowsPerList);

// The candidates mentioned in `sentence`, in the order found; never overlapping.
std::vector<const MentionCandidate*> find_mentions(std::string_view sentence, const CandidateIndex& index);

}  // namespace tarnwick_core_indexer::edges::speaker
