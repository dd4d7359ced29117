// Speaker edges: who spoke with whom, transcripts found by their stems, and mentions of
// journal entities in the sentences each speaker said.
#include "tarnwick_core_indexer/edges/speaker_labels.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <tuple>

#include "support/kept_edge_rows.h"
#include "support/temp_dir.h"

namespace tarnwick_core_indexer::edges::speaker {
namespace {

// The tests climb through three layers: finding entity names in one sentence, turning labels and
// sentences into bounded `mentioned` rows, and running the whole step on a journal with entities
// and transcripts on disk. A label ties a speaker to a sentence number, the number picks a
// transcript text, and the names found there become edges from the speaker. Rows go into a
// collecting sink, while warnings pile up in the file context that is passed along. Limits and
// missing transcripts are reported as warnings, whereas a path of the wrong shape is an error.
constexpr const char* kRel = "20240101/default/120000_300/talents/speaker_labels.json";
constexpr const char* kSegmentDir = "chronicle/20240101/default/120000_300";

// Takes each entity as its id and the JSON text of its record, so a test can state its whole index
// inline.
CandidateIndex index_of(std::initializer_list<std::pair<const char*, const char*>> entities) {
  std::vector<std::pair<std::string, Json>> records;
  for (const auto& [id, record] : entities) records.emplace_back(id, Json::parse(record));
  return build_candidate_index(records);
}

// The finder returns pointers to candidates, so the ids are copied into strings that can be
// compared with a plain list.
std::vector<std::string> mentioned_ids(std::string_view sentence, const CandidateIndex& index) {
  std::vector<std::string> ids;
  for (const MentionCandidate* c : find_mentions(sentence, index)) ids.push_back(c->entity_id);
  return ids;
}

TEST(FindMentions, WordBoundariesLongestFirstAndFolding) {
  const CandidateIndex index = index_of({{"ana", R"({"name": "Ana Lee"})"},
                                         {"mary_ann", R"({"name": "Mary Ann"})"},
                                         {"mary", R"({"name": "Mary"})"},
                                         {"kim", R"({"name": "Kim"})"}});
  using V = std::vector<std::string>;
  // Case is ignored, and the entity is reported once.
  EXPECT_EQ(mentioned_ids("I met ana lee, Ana.", index), V{"ana"});
  // The name must end at a word boundary, so "Ana Lee" is not found inside "Ana Leeds", and the
  // first name alone is not enough either.
  EXPECT_EQ(mentioned_ids("Ana Leeds", index), V{});
  // The longer name wins where both could start. Trying "Mary" first would claim the opening words
  // for the wrong entity and lose mary_ann.
  EXPECT_EQ(mentioned_ids("Mary Ann called Mary", index), (V{"mary_ann", "mary"}));
  // U+212A folds to a plain k, so the sentence matches although its bytes differ from the name's.
  EXPECT_EQ(mentioned_ids("\xe2\x84\xaaim", index), V{"kim"});     // KELVIN SIGN
  EXPECT_EQ(mentioned_ids("K\xc4\xb0m", index), V{});             // U+0130 consumes, finds no key
  EXPECT_EQ(mentioned_ids("xKim", index), V{});
}

// Speakers and the entities their sentences name multiply: the pairs stop at the bound, the
// mentions of the pairs left out are counted in one warning, and a pair's weight counts its
// distinct sentences however many labels name each.
TEST(MentionedRows, StopAtTheBoundWithOneWarning) {
  // Two entities against up to four speakers are enough to make more pairs than the small bound
  // used below.
  const CandidateIndex index = index_of({{"ann", R"({"name": "Ann Lee"})"}, {"bob", R"({"name": "Bob Stone"})"}});
  const TranscriptSentences sentences{{1, "Ann Lee met Bob Stone and ann lee."}, {2, "Bob Stone again."}};
  // In sentence order: s3, s1, s2, s1 on sentence 1; s1 and bob on sentence 2.
  const std::vector<LabelRecord> labels{{"s3", 1}, {"s1", 2}, {"s1", 1}, {"s2", 1}, {"s1", 1}, {"bob", 2}};
  using Row = std::tuple<std::string, std::string, std::string, std::int64_t>;
  // Reduces rows to the columns under test. `std::get` throws if the name is not text, so a null
  // name cannot slip through as an empty one.
  const auto summary = [](const std::vector<EdgeRow>& rows) {
    std::vector<Row> out;
    for (const EdgeRow& row : rows) {
      EXPECT_EQ(row.kind, "mentioned");
      out.emplace_back(row.src, row.dst, std::get<std::string>(row.dst_name.value), row.weight);
    }
    return out;
  };
  // The context belongs to the caller, so warnings of successive calls gather in it, while each
  // call gets a fresh sink.
  const auto rows_of = [&](EdgeFileContext& ctx, std::size_t max_rows) {
    tarnwick_test::KeptRows kept;
    EXPECT_TRUE(mentioned_rows(labels, sentences, index, ctx, "a", 0, kept, max_rows).has_value());
    return kept.rows;
  };
  EdgeFileContext ctx{kRel, "20240101", "", {}};
  // s1 to bob weighs 2, for sentences 1 and 2, although s1 has two labels on sentence 1. Ann is
  // named twice in sentence 1 and still counts once.
  EXPECT_EQ(summary(rows_of(ctx, kMaxPairRowsPerList)),
            (std::vector<Row>{{"s1", "ann", "Ann Lee", 1},
                              {"s1", "bob", "Bob Stone", 2},
                              {"s2", "ann", "Ann Lee", 1},
                              {"s2", "bob", "Bob Stone", 1},
                              {"s3", "ann", "Ann Lee", 1},
                              {"s3", "bob", "Bob Stone", 1}}));
  // Must hold before the next call reuses this context, or the single warning expected there could
  // come from here.
  EXPECT_TRUE(ctx.warnings.empty());

  // The first three pairs met are kept: s3–ann, s3–bob, s1–ann. Left out: s1–bob (twice on
  // sentence 1, once on sentence 2) and s2–ann, s2–bob.
  EXPECT_EQ(summary(rows_of(ctx, 3)),
            (std::vector<Row>{{"s1", "ann", "Ann Lee", 1}, {"s3", "ann", "Ann Lee", 1}, {"s3", "bob", "Bob Stone", 1}}));
  // s1–bob gives 3, s2–ann 1 and s2–bob 1, hence 5. Repeated labels count in this figure, though
  // they do not count in a row's weight.
  EXPECT_EQ(ctx.warnings, std::vector<std::string>{
                              "mentioned edges of 20240101/default/120000_300/talents/speaker_labels.json stop at 3 "
                              "rows for its speakers and the entities they named: 5 mentions of further pairs were "
                              "left out"});
}

// Long entity names make the bytes of the mentioned rows come first: the rows stop before the
// one that would pass them, those before it unchanged and in (speaker, entity) order, with one
// warning naming the file.
TEST(MentionedRows, StopAtTheBytesTheyStore) {
  const CandidateIndex index = index_of({{"ann", R"({"name": "Ann Lee"})"}, {"bob", R"({"name": "Bob Stone"})"}});
  const TranscriptSentences sentences{{1, "Ann Lee met Bob Stone."}};
  const std::vector<LabelRecord> labels{{"s1", 1}, {"s2", 1}};
  const auto rows_of = [&](EdgeFileContext& ctx, const PairBound& bound) {
    tarnwick_test::KeptRows kept;
    EXPECT_TRUE(mentioned_rows(labels, sentences, index, ctx, "a", 0, kept, bound).has_value());
    return kept.rows;
  };
  EdgeFileContext unbounded{kRel, "20240101", "", {}};
  // The default bound lets all four rows through. They serve both as the expected rows and as the
  // source of the byte figures.
  const std::vector<EdgeRow> all = rows_of(unbounded, {});
  ASSERT_EQ(all.size(), 4u);  // s1–ann, s1–bob, s2–ann, s2–bob
  const std::uint64_t three = stored_bytes(all[0]) + stored_bytes(all[1]) + stored_bytes(all[2]);
  // Both ends of the range in which exactly three rows fit: just enough for three, and one byte
  // short of four.
  for (const std::uint64_t bytes : {three, three + stored_bytes(all[3]) - 1}) {
    EdgeFileContext ctx{kRel, "20240101", "", {}};
    EXPECT_EQ(rows_of(ctx, PairBound(kMaxPairRowsPerList, bytes)), std::vector<EdgeRow>(all.begin(), all.begin() + 3));
    // The byte bound's warning counts pairs left out, here the one pair s2–bob, where the row
    // bound's warning counts mentions.
    EXPECT_EQ(ctx.warnings, std::vector<std::string>{fmt::format(
                                "mentioned edges of 20240101/default/120000_300/talents/speaker_labels.json stop at 3 "
                                "rows for its speakers and the entities they named, their text at the bound of {} "
                                "bytes: 1 further pairs were left out",
                                bytes)});
  }
}

class SpeakerLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    journal_.write("entities/ann/entity.json", R"({"name": "Ann Lee"})");
    journal_.write("entities/bob/entity.json", R"({"name": "Bob Stone"})");
  }
  // Runs the whole step on a JSON payload with a new context and resolver each time, so no
  // warnings carry over between calls. On success `out`, if given, receives the context with its
  // warnings.
  std::vector<EdgeRow> rows(const char* payload, EdgeFileContext* out = nullptr) {
    EdgeFileContext ctx{kRel, "20240101", "", {}};
    candidates::EdgeResolver resolver(journal_.path());
    const Json parsed = Json::parse(payload);
    tarnwick_test::KeptRows kept;
    auto result = speaker_label_rows(parsed, ctx, journal_.path(), resolver, kept);
    if (!result) {
      // The fatal assertions return without a value and cannot be used in a function that returns
      // rows, so the failure is recorded and an empty list returned.
      ADD_FAILURE() << describe(result.error());
      return {};
    }
    if (out != nullptr) *out = ctx;
    return kept.rows;
  }
  tarnwick_test::TempDir journal_;
};

TEST_F(SpeakerLabels, SpeakersWithoutTranscript) {
  // An empty speaker and a missing one both leave the label without a speaker, so there is nobody
  // to pair.
  EXPECT_TRUE(rows(R"({"labels": [{"speaker": ""}, {"sentence_id": 1}]})").empty());
  EdgeFileContext ctx;
  // The repeated b counts as one speaker, leaving a single pair. Its ends are in sorted order, a
  // before b, although b is labelled first.
  const auto spoke = rows(R"({"labels": [{"speaker": "b"}, {"speaker": "a", "sentence_id": 1}, {"speaker": "b"}]})", &ctx);
  ASSERT_EQ(spoke.size(), 1u);
  EXPECT_EQ(spoke[0].src, "a");
  EXPECT_EQ(spoke[0].dst, "b");
  // 2024-01-01 12:00:00 UTC in milliseconds, from the day and the 120000 in the path.
  EXPECT_EQ(spoke[0].ts, EdgeValue::integer(1704110400000));
  EXPECT_EQ(ctx.warnings, std::vector<std::string>{"speaker edge transcript unresolved for 20240101/default/120000_300"});

  // The audio file now supplies a stem, but no mic_audio.jsonl stands beside it, so the warning
  // changes from unresolved to missing.
  journal_.write(std::string(kSegmentDir) + "/mic_audio.npz", "");
  rows(R"({"labels": [{"speaker": "a", "sentence_id": 1}]})", &ctx);
  EXPECT_EQ(ctx.warnings, std::vector<std::string>{"speaker edge transcript missing for 20240101/default/120000_300"});
}

TEST_F(SpeakerLabels, MentionsFromTheTranscript) {
  journal_.write(std::string(kSegmentDir) + "/audio.npz", "");
  // Two stems are present and only `audio` has a transcript, which is the one the mentions below
  // come from.
  journal_.write(std::string(kSegmentDir) + "/mic_audio.npz", "");
  journal_.write(std::string(kSegmentDir) + "/audio.jsonl",
                 "{\"header\": 1}\n\n{\"text\": \"ask bob stone\"}\nnot json\n{\"text\": \"Bob Stone again\"}\n"
                 "{\"text\": \"I am Ann Lee\"}\n");
  // Covers a repeated label, a sentence number written as 2.0, and number 0, which is the header
  // and holds no sentence. Bob's label names only himself and adds no mention.
  const auto found = rows(R"({"labels": [{"speaker": "ann", "sentence_id": 4}, {"speaker": "ann", "sentence_id": 2},
                                         {"speaker": "ann", "sentence_id": 2}, {"speaker": "ann", "sentence_id": 5},
                                         {"speaker": "bob", "sentence_id": 2.0}, {"speaker": "zed", "sentence_id": 0}]})");
  ASSERT_EQ(found.size(), 4u);  // ann–bob, ann–zed, bob–zed, then one mention
  const EdgeRow& mention = found[3];
  EXPECT_EQ(mention.kind, "mentioned");
  EXPECT_EQ(mention.src, "ann");
  EXPECT_EQ(mention.dst, "bob");
  EXPECT_EQ(mention.dst_name, EdgeValue::text("Bob Stone"));
  // Both name columns hold the entity's recorded name, not the lower-case spelling of sentence 2.
  EXPECT_EQ(mention.label, EdgeValue::text("Bob Stone"));
  EXPECT_EQ(mention.weight, 2);  // sentences 2 and 4; sentence 5 is ann naming herself
}

TEST_F(SpeakerLabels, PathMustNameASegmentsLabels) {
  // The segment component is absent between the stream and talents. The payload is a valid object,
  // so the error can only come from the path.
  EdgeFileContext ctx{"20240101/default/talents/speaker_labels.json", "20240101", "", {}};
  candidates::EdgeResolver resolver(journal_.path());
  tarnwick_test::KeptRows kept;
  const auto result = speaker_label_rows(Json::parse("{}"), ctx, journal_.path(), resolver, kept);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(describe(result.error()), "speaker labels payload must be a JSON object, got invalid path");
}

}  // namespace
}  // namespace tarnwick_core_indexer::edges::speaker
