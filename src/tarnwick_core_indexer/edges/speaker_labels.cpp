/*
 * Makes the edges of one speaker labels payload: "spoke-with" rows between its speakers, then
 * "mentioned" rows from a speaker to the entities named in that speaker's sentences.
 * speaker_label_rows hands out the speaker pairs, collects the labels with usable sentence ids and
 * picks a transcript. read_transcript_sentences calls back with each wanted sentence, labels_of
 * finds its labels, and MentionPairs counts what find_mentions sees until finish writes the rows.
 * Labels must be sorted by sentence id before the first callback, because labels_of and the count
 * per pair both depend on ascending ids.
 */
#include "tarnwick_core_indexer/edges/speaker_labels.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick_core_indexer/content/json_lines.h"
#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/edges/json_files.h"
#include "tarnwick_core_indexer/file_read.h"
#include "tarnwick_core_indexer/edges/journal_time.h"
#include "tarnwick_core_indexer/edges/record_access.h"
#include "tarnwick_core_indexer/unicode_text.h"
#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::edges::speaker {
namespace {

namespace fs = std::filesystem;
using K = EdgeError::Kind;

// Decides where a mention may begin and end. Apostrophes and hyphens are not word characters, so
// "Ann" is found in "Ann's" but not in "Anna" or "Ann_2".
bool is_word_char(char32_t c) {
  if (c == '_') return true;
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

namespace ascii = tarnwick_core_support::ascii;

// The first-character key of a text position: the folding the index's map was built for.
char32_t fold_first(char32_t c) {
  // Has to cover every pair pattern_char_matches accepts for a first character; a case missing
  // here would hide those patterns from the scan without any error.
  switch (c) {
    case 0x0130:
    case 0x0131: return 'i';
    case 0x017F: return 's';
    case 0x212A: return 'k';
    default: return ascii::to_lower(c);
  }
}

// Compares one pattern character with one text character, so a match is exactly as long as its
// pattern. Anything but an ASCII letter must be equal: a space in a pattern does not match a
// no-break space or a second space. The extra cases let 's' match ſ, 'k' match the Kelvin sign,
// and 'i' match İ and ı.
bool pattern_char_matches(char32_t p, char32_t t) {
  if (p == t) return true;
  if (!ascii::is_letter(p)) return false;
  if (ascii::is_letter(t) && ascii::to_lower(p) == ascii::to_lower(t)) return true;
  const char32_t lower = ascii::to_lower(p);
  return (lower == 's' && t == 0x017F) || (lower == 'k' && t == 0x212A) ||
         (lower == 'i' && (t == 0x0130 || t == 0x0131));
}

// File stems by extension, in directory order; the caller chooses among them.
struct TranscriptStems {
  std::vector<std::string> npz;
  std::vector<std::string> jsonl;
};

[[nodiscard]] std::expected<TranscriptStems, EdgeError> transcript_stems(const fs::path& dir) {
  TranscriptStems stems;
  std::error_code ec;
  // A segment directory that is absent or cannot be examined gives empty lists, which the caller
  // turns into a warning instead of an error.
  if (!fs::is_directory(dir, ec)) return stems;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(io_failure("speaker transcript directory read", dir.string(), ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::file_status own = it->symlink_status(ec);
    if (ec) return std::unexpected(io_failure("speaker transcript file type read", it->path().string(), ec));
    // Links are not followed, so a transcript that is a symbolic link is not listed.
    if (!fs::is_regular_file(own)) continue;
    const std::string stem = it->path().stem().native();
    const std::string extension = it->path().extension().native();
    if (!tarnwick_core_support::utf8::is_valid(stem)) continue;
    // Accepts "audio" and names such as "mic_audio", but not "myaudio" or "audio_1".
    if (stem != "audio" && !stem.ends_with("_audio")) continue;
    if (extension == ".npz") stems.npz.push_back(stem);
    if (extension == ".jsonl") stems.jsonl.push_back(stem);
  }
  // Catches a failed increment that ended the loop by making the iterator equal to the end.
  if (ec) return std::unexpected(io_failure("speaker transcript directory entry read", dir.string(), ec));
  return stems;
}

// Fills the columns both kinds of row share. `src_name` stays null in both, and the time is the
// start of the segment, not of the sentence.
EdgeRow speaker_row(const EdgeFileContext& context, std::string src, std::string dst, const char* kind,
                    const char* source, EdgeValue dst_name, std::string label, std::string_view anchor,
                    std::int64_t segment_ms, std::int64_t weight) {
  return EdgeRow{
      .src = std::move(src),
      .dst = std::move(dst),
      .kind = kind,
      .src_name = EdgeValue::null(),
      .dst_name = std::move(dst_name),
      .day = context.day,
      .facet = context.facet,
      .source = source,
      .path = context.rel,
      .anchor = std::string(anchor),
      .label = EdgeValue::text(std::move(label)),
      .ts = EdgeValue::integer(segment_ms),
      .weight = weight,
  };
}

}  // namespace

// Scans left to right and jumps past each match. The pointers lead into `index.by_key`, so they
// last only as long as the index does.
std::vector<const MentionCandidate*> find_mentions(std::string_view sentence, const CandidateIndex& index) {
  const std::u32string text = unicode_text::decode_utf8(sentence);
  std::vector<const MentionCandidate*> found;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Inside a word no mention can begin, so "Ann" is not found in "Joann".
    if (pos > 0 && is_word_char(text[pos - 1])) {
      ++pos;
      continue;
    }
    const auto entry = index.by_first_char.find(fold_first(text[pos]));
    if (entry == index.by_first_char.end()) {
      ++pos;
      continue;
    }
    // Zero can stand for "no match", because the indexed patterns are not empty and a real end is
    // therefore at least 1.
    std::size_t matched_end = 0;
    // Longest patterns come first and the first fit wins. With "Ann Lee" and "Ann" indexed, "Ann
    // Lee spoke" gives "Ann Lee"; in "Ann Leeds" the longer one stops inside a word, so the loop
    // goes on and takes "Ann".
    for (const std::size_t p : entry->second) {
      const std::u32string& pattern = index.patterns[p];
      if (pos + pattern.size() > text.size()) continue;
      bool equal = true;
      for (std::size_t k = 0; equal && k < pattern.size(); ++k) equal = pattern_char_matches(pattern[k], text[pos + k]);
      const std::size_t end = pos + pattern.size();
      if (!equal || (end < text.size() && is_word_char(text[end]))) continue;
      matched_end = end;
      break;
    }
    if (matched_end == 0) {
      ++pos;
      continue;
    }
    // The key comes from the text as written, not from the pattern. Text with İ can match a
    // pattern's 'i', but its key holds "i̇" and is not in `by_key`: such a stretch is passed over
    // without adding a mention.
    const std::string key = casefold_name(unicode_text::encode_utf8(std::u32string_view(text).substr(pos, matched_end - pos)));
    if (const auto candidate = index.by_key.find(key); candidate != index.by_key.end()) {
      found.push_back(&candidate->second);
    }
    pos = matched_end;
  }
  return found;
}

std::expected<std::optional<Transcript>, EdgeError> read_transcript_sentences(const fs::path& segment_dir,
                                                                               std::string_view stem,
                                                                               const std::set<std::int64_t>& wanted,
                                                                               const SentenceStep& sentence_step) {
  const fs::path path = segment_dir / (std::string(stem) + ".jsonl");
  std::error_code ec;
  [[maybe_unused]] const fs::file_status status = fs::status(path, ec);
  // A path whose status cannot be read counts as no transcript, which the caller reports as a
  // warning. Once past this point, a failure to open or read the file is an error.
  if (ec) return std::optional<Transcript>();
  const auto failed = [&path](const file_read::TextReadError& error) {
    return std::unexpected(
        EdgeError::io(fmt::format("speaker transcript read failed for {}: {}", path.string(), error.text)));
  };
  auto lines = file_read::TextLines::open(path, content::kMaxJsonLineBytes);
  if (!lines) return failed(lines.error());
  Transcript transcript;
  for (;;) {
    auto line = lines->next();
    if (!line) return failed(line.error());
    if (!*line) break;
    // Sentence ids are one less than the reader's line number: number 5 holds sentence 4, and
    // number 1 becomes 0, which is refused as a sentence below.
    const auto number = static_cast<std::int64_t>((*line)->number) - 1;
    // A line not asked for is parsed only until the first sentence shows the transcript has
    // one; every line is still read, so bad bytes anywhere fail the file as before.
    const bool is_wanted = wanted.contains(number);
    if (!is_wanted && transcript.has_sentences) continue;
    std::string_view text = (*line)->text;
    if (text.ends_with('\r')) text.remove_suffix(1);
    // A line too long to read, or one that does not parse, is not a sentence; the numbering
    // still counts it.
    if (number == 0 || (*line)->too_long || tarnwick_core_support::trim_unicode_white_space(text).empty()) continue;
    const auto value = content::parse_json_value(text);
    if (!value) continue;
    const Json* sentence = member(*value, "text");
    // Only a non-empty string under "text" makes a sentence; it sets the flag even when nobody
    // asked for the line.
    if (sentence != nullptr && sentence->is_string() && !sentence->get_ref<const std::string&>().empty()) {
      transcript.has_sentences = true;
      if (is_wanted) sentence_step(number, sentence->get_ref<const std::string&>());
    }
  }
  return std::optional<Transcript>(transcript);
}

// Must be called with ascending sentence ids, and with labels that all belong to the given
// sentence. An empty `labels` adds nothing.
void MentionPairs::add_sentence(std::span<const LabelRecord> labels, std::string_view sentence) {
  // The entities the sentence mentions, each once through its first mention: the sentence is
  // scanned once however many labels name it, and each label costs one step per entity.
  std::vector<const MentionCandidate*> mentioned;
  {
    std::set<std::string_view> entities;
    for (const MentionCandidate* candidate : find_mentions(sentence, index_)) {
      if (entities.insert(candidate->entity_id).second) mentioned.push_back(candidate);
    }
  }
  for (const LabelRecord& label : labels) {
    auto by_entity = pairs_.find(label.speaker);  // made with the speaker's first kept pair
    for (const MentionCandidate* candidate : mentioned) {
      // Speakers who name themselves get no edge.
      if (candidate->entity_id == label.speaker) continue;
      Mentioned* pair = nullptr;
      if (by_entity != pairs_.end()) {
        const auto found = by_entity->second.find(candidate->entity_id);
        if (found != by_entity->second.end()) pair = &found->second;
      }
      if (pair == nullptr) {
        // At the bound, pairs already held go on counting; only new ones are refused. `left_out_`
        // counts refused mentions, not pairs, so one pair can add to it many times.
        if (pair_count_ == bound_.rows) {
          ++left_out_;
          continue;
        }
        // The speaker's map is made only after the bound check, so a speaker without a kept pair
        // leaves no empty map behind.
        if (by_entity == pairs_.end()) by_entity = pairs_.try_emplace(label.speaker).first;
        pair = &by_entity->second.emplace(candidate->entity_id, Mentioned{candidate}).first->second;
        ++pair_count_;
      }
      // Two labels of one speaker on the same sentence count once: ids 3, 3 and 5 give a weight of
      // 2. Ids start at 1, so the initial 0 lets the first sentence count. Out of order, as 3, 5,
      // 3, the same sentence would count twice.
      if (pair->last_sentence != label.sentence_id) {
        pair->last_sentence = label.sentence_id;
        ++pair->sentences;
      }
    }
  }
}

// Writes rows until the pairs or the byte bound run out. Rows already added stay in `rows` when
// the bound stops it.
std::expected<void, EdgeError> MentionPairs::finish(EdgeFileContext& context, std::string_view anchor,
                                                    std::int64_t segment_ms, RowSink& rows) const {
  std::size_t written = 0;
  std::uint64_t bytes = 0;
  for (const auto& [speaker, by_entity] : pairs_) {
    for (const auto& [entity, mentioned] : by_entity) {
      EdgeRow row = speaker_row(context, std::string(speaker), std::string(entity), "mentioned", "mention",
                                EdgeValue::text(mentioned.first->name), mentioned.first->pattern, anchor, segment_ms,
                                mentioned.sentences);
      const std::uint64_t row_bytes = stored_bytes(row);
      // `bytes` never passes the bound, so the subtraction cannot wrap. With a bound of 100 and 80
      // used, a row of 20 still fits and one of 21 stops the writing.
      if (row_bytes > bound_.bytes - bytes) {
        context.warnings.push_back(fmt::format(
            "mentioned edges of {} stop at {} rows for its speakers and the entities they named, their text at the "
            "bound of {} bytes: {} further pairs were left out",
            context.rel, written, bound_.bytes, pair_count_ - written));
        // Returning here skips the warning about the row bound, which keeps it to one warning per
        // call.
        return {};
      }
      if (auto added = rows.add(std::move(row)); !added) return added;
      ++written;
      bytes += row_bytes;
    }
  }
  if (left_out_ != 0) {
    context.warnings.push_back(fmt::format(
        "mentioned edges of {} stop at {} rows for its speakers and the entities they named: {} mentions of further "
        "pairs were left out",
        context.rel, bound_.rows, left_out_));
  }
  return {};
}

namespace {

// Sorts `labels` by sentence id, keeping the order of labels of one sentence.
void order_by_sentence(std::vector<LabelRecord>& labels) {
  // Stability keeps labels of one sentence in payload order, the order in which add_sentence
  // offers them new pairs while the bound still has room.
  std::ranges::stable_sort(labels, {}, &LabelRecord::sentence_id);
}

// The labels of sentence `number` at the front of `pending` (ordered by sentence), dropping
// those of earlier sentences, which no line held.
std::span<const LabelRecord> labels_of(std::span<const LabelRecord>& pending, std::int64_t number) {
  while (!pending.empty() && pending.front().sentence_id < number) pending = pending.subspan(1);
  // Labels for sentences 2, 2 and 7 asked for number 2 give the first two and leave 7 pending;
  // asked for 4 they give an empty span and still leave 7. Labels taken or dropped do not come
  // back, so numbers must be asked for in ascending order.
  std::size_t count = 0;
  while (count < pending.size() && pending[count].sentence_id == number) ++count;
  const std::span<const LabelRecord> of_sentence = pending.first(count);
  pending = pending.subspan(count);
  return of_sentence;
}

}  // namespace

std::expected<void, EdgeError> mentioned_rows(std::vector<LabelRecord> labels, const TranscriptSentences& sentences,
                                              const CandidateIndex& index, EdgeFileContext& context,
                                              std::string_view anchor, std::int64_t segment_ms, RowSink& rows,
                                              const PairBound& bound) {
  // `labels` is taken by value so that it can be sorted here. Unsorted, labels_of would drop any
  // label standing behind one with a higher id.
  order_by_sentence(labels);
  MentionPairs pairs(index, bound);
  std::span<const LabelRecord> pending(labels);
  // The map yields its sentences in ascending order, as labels_of and add_sentence both need.
  for (const auto& [number, text] : sentences) pairs.add_sentence(labels_of(pending, number), text);
  return pairs.finish(context, anchor, segment_ms, rows);
}

std::expected<void, EdgeError> speaker_label_rows(const Json& payload, EdgeFileContext& context,
                                                  const fs::path& journal, candidates::EdgeResolver& resolver,
                                                  RowSink& rows) {
  const std::vector<std::string> pieces = path_pieces(context.rel);
  // The pieces are day, stream, segment, "talents" and the file name; any other shape is an error,
  // not an empty result.
  if (pieces.size() != 5 || pieces[3] != "talents" || pieces[4] != "speaker_labels.json") {
    return std::unexpected(EdgeError::of(K::PayloadNotObject, "speaker labels", "invalid path"));
  }
  const std::string anchor = segment_anchor(pieces);
  const Json* labels = member(payload, "labels");
  // A payload without a labels array is valid and simply has no rows.
  if (labels == nullptr || !labels->is_array()) return {};

  // Views into the payload: each speaker's name is held once, however many rows name it.
  std::set<std::string_view> speakers;
  for (const Json& element : *labels) {
    const Json* speaker = member(element, "speaker");
    if (speaker != nullptr && speaker->is_string() && !speaker->get_ref<const std::string&>().empty()) {
      speakers.insert(speaker->get_ref<const std::string&>());
    }
  }
  if (speakers.empty()) return {};

  auto segment_ms = segment_start_ms(context.day, pieces[2], resolver.timezone());
  if (!segment_ms) return std::unexpected(segment_ms.error());

  // These rows are handed over before any transcript is looked for, so a missing or unresolved
  // transcript costs only the "mentioned" rows.
  auto paired = for_each_pair(speakers, rows, [&](std::string_view a, std::string_view b) {
    return speaker_row(context, std::string(a), std::string(b), "spoke-with", "speaker", EdgeValue::null(), "",
                       anchor, *segment_ms, 1);
  }, context);
  if (!paired) return std::unexpected(paired.error());

  std::vector<LabelRecord> records;
  for (const Json& element : *labels) {
    const Json* speaker = member(element, "speaker");
    const Json* sentence_id = member(element, "sentence_id");
    if (speaker == nullptr || !speaker->is_string() || speaker->get_ref<const std::string&>().empty()) continue;
    if (sentence_id == nullptr || !sentence_id->is_number_integer()) continue;
    std::int64_t id = 0;
    // The range is checked before the cast: an unsigned id above INT64_MAX would otherwise turn
    // negative. Such labels are skipped, as are those with fractional numbers or strings as ids.
    if (sentence_id->is_number_unsigned()) {
      const auto u = sentence_id->get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(INT64_MAX)) continue;
      id = static_cast<std::int64_t>(u);
    } else {
      id = sentence_id->get<std::int64_t>();
    }
    if (id < 1) continue;
    records.push_back({speaker->get_ref<const std::string&>(), id});
  }
  if (records.empty()) return {};

  const fs::path segment_dir = journal / "chronicle" / anchor;
  auto stems = transcript_stems(segment_dir);
  if (!stems) return std::unexpected(stems.error());
  std::string stem;
  // With .npz files present the smallest stem wins: of "mic_audio" and "audio" it is "audio". Its
  // .jsonl may still be absent, which is reported further down. Without them, a .jsonl counts only
  // if it is the sole one; none or several leave the choice open.
  if (!stems->npz.empty()) {
    stem = *std::ranges::min_element(stems->npz);
  } else if (stems->jsonl.size() == 1) {
    stem = stems->jsonl.front();
  } else {
    context.warnings.push_back(fmt::format("speaker edge transcript unresolved for {}", anchor));
    return {};
  }
  std::set<std::int64_t> wanted;
  for (const LabelRecord& record : records) wanted.insert(record.sentence_id);
  // `pending` below is a view into `records`, so the sorting has to be finished before the view is
  // made.
  order_by_sentence(records);

  // Each sentence is matched as its line is read, so no sentence outlives its line. The index
  // is loaded at the first sentence asked for; its failure waits until the whole transcript
  // was read, so a transcript that cannot be read, or holds no sentence, counts first.
  std::optional<MentionPairs> pairs;
  std::optional<EdgeError> index_failure;
  std::span<const LabelRecord> pending(records);
  // Called during the read, in line order, which gives labels_of its ascending numbers. After an
  // index failure it does nothing more, while the reader goes on to the end of the file.
  const auto match = [&](std::int64_t number, std::string_view text) {
    if (index_failure) return;
    if (!pairs) {
      auto index = resolver.mention_index();
      if (!index) {
        index_failure = std::move(index.error());
        return;
      }
      // MentionPairs keeps a reference to the index, not a copy.
      pairs.emplace(index->get());
    }
    pairs->add_sentence(labels_of(pending, number), text);
  };
  auto transcript = read_transcript_sentences(segment_dir, stem, wanted, match);
  if (!transcript) return std::unexpected(transcript.error());
  if (!*transcript) {
    context.warnings.push_back(fmt::format("speaker edge transcript missing for {}", anchor));
    return {};
  }
  // Without a sentence the callback never ran, so the index was not loaded and cannot fail this
  // file.
  if (!(*transcript)->has_sentences) return {};
  if (index_failure) return std::unexpected(std::move(*index_failure));
  // The transcript has sentences, but none on a labelled line. The index is loaded all the same,
  // so its failure is reported here too; finish then has no pairs to write.
  if (!pairs) {
    auto index = resolver.mention_index();
    if (!index) return std::unexpected(index.error());
    pairs.emplace(index->get());
  }
  return pairs->finish(context, anchor, *segment_ms, rows);
}

}  // namespace tarnwick_core_indexer::edges::speaker
