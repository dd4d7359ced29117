// Speaker edges: who spoke with whom in a recorded segment, and which known entities each
// speaker mentioned in the segment's transcript.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"
#include "tarnwick_core_indexer/edges/record_access.h"
#include "tarnwick_core_indexer/edges/speaker.h"

namespace tarnwick_core_indexer::edges::speaker {

struct LabelRecord {
  std::string_view speaker;      // a view into the labels payload, which outlives the record
  std::int64_t sentence_id = 0;  // ≥ 1: the transcript line holding the sentence
};

// Transcript line number → sentence text.
using TranscriptSentences = std::map<std::int64_t, std::string>;

// What reading a transcript found besides the sentences it handed over.
struct Transcript {
  bool has_sentences = false;  // whether any line at all holds a sentence
};

// Takes each sentence asked for, with its line number, in line order.
using SentenceStep = std::function<void(std::int64_t number, std::string_view text)>;

// Hands every "spoke-with" and "mentioned" row of day/stream/segment/talents/speaker_labels.json
// to `rows` as it is made: no list of the file's rows, nor of its sentences, is ever held. A
// transcript that cannot be found is a warning in `context`, not an error.
[[nodiscard]] std::expected<void, EdgeError> speaker_label_rows(const Json& payload, EdgeFileContext& context,
                                                                const std::filesystem::path& journal,
                                                                candidates::EdgeResolver& resolver, RowSink& rows);

// Reads `<segment_dir>/<stem>.jsonl` a line at a time and hands the sentences of the lines
// `wanted` names to `sentence` as they are read, so a transcript of any length costs the memory
// of one line; nothing when the file does not exist.
[[nodiscard]] std::expected<std::optional<Transcript>, EdgeError> read_transcript_sentences(
    const std::filesystem::path& segment_dir, std::string_view stem, const std::set<std::int64_t>& wanted,
    const SentenceStep& sentence);

// The (speaker, entity) pairs of a segment's mentions, gathered a sentence at a time. Speakers
// and the entities of their sentences multiply: past `bound.rows` pairs, the mentions of further
// pairs are left out, and the rows stop before their text passes `bound.bytes`, with one
// warning in `context` naming the file. A pair holds views of its
// speaker and entity, not copies, so the index and the labels must outlive it.
class MentionPairs {
 public:
  explicit MentionPairs(const CandidateIndex& index, const PairBound& bound = {}) : index_(index), bound_(bound) {}

  // The labels of one sentence, in label order; sentences come in ascending order of their ids.
  void add_sentence(std::span<const LabelRecord> labels, std::string_view sentence);

  // One "mentioned" row per pair, in (speaker, entity id) order, handed to `rows`.
  [[nodiscard]] std::expected<void, EdgeError> finish(EdgeFileContext& context, std::string_view anchor,
                                                      std::int64_t segment_ms, RowSink& rows) const;

 private:
  struct Mentioned {
    const MentionCandidate* first;   // the pair's first mention gives its pattern and name
    std::int64_t last_sentence = 0;  // sentences come in order, so a new id is a new sentence
    std::int64_t sentences = 0;
  };
  const CandidateIndex& index_;
  PairBound bound_;
  // speaker → entity id → its mentions; walked in (speaker, entity id) order.
  std::map<std::string_view, std::map<std::string_view, Mentioned>> pairs_;
  std::size_t pair_count_ = 0;
  std::uint64_t left_out_ = 0;
};

// The "mentioned" rows of `labels` over `sentences`, handed to `rows`: the pairs of
// MentionPairs, the labels taken in sentence order.
[[nodiscard]] std::expected<void, EdgeError> mentioned_rows(std::vector<LabelRecord> labels,
                                                            const TranscriptSentences& sentences,
                                                            const CandidateIndex& index, EdgeFileContext& context,
                                                            std::string_view anchor, std::int64_t segment_ms,
                                                            RowSink& rows, const PairBound& bound = {});

// The candidates mentioned in `sentence`, in the order found; never overlapping.
std::vector<const MentionCandidate*> find_mentions(std::string_view sentence, const CandidateIndex& index);

}  // namespace tarnwick_core_indexer::edges::speaker
