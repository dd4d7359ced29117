// Writes a synthetic journal, the same bytes for the same size and seed, holding files of
// every family the indexer reads, laid out as the journal's own programs lay them out: the
// structured families in the shapes their renderers read, the markdown families (every
// segment's talent outputs among them) in the shapes of the journal's own notes.
//
//   journal_generator S|M|L SEED OUTPUT_DIR
//
// S is 7 days, M 90 days, L 365 days; every day has 2 streams of 150 segments.
#include <fmt/core.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "family_records.h"
#include "markdown_generator.h"

namespace {

// Builds a directory tree of made-up journal files and prints how many files and bytes it wrote.
// main turns the size letter into a day count, then one Generator writes the files that belong to
// no single day, and after them each day in ascending order. Its random state is seeded once and
// shared by all those calls, so a draw added, removed or moved changes the ones after it. Content
// goes through write, which creates missing directories, keeps the totals and ends the process on
// the first failure.
constexpr int kStreams = 2;
constexpr int kSegmentsPerStream = 150;
constexpr std::array<std::string_view, 3> kFacets = {"work", "home", "health"};
constexpr std::array<std::string_view, 6> kPeople = {"Alice Moreau", "Ben Okafor", "Chen Wei",
                                                     "Dana Ruiz",    "Eli Novak",  "Farah Haddad"};

// Family codes of the index, for the record writer.
enum Family : std::uint8_t {
  // These values go to FamilyRecordWriter::file as bare numbers, which an unscoped enum allows
  // without a cast, so a renumbered entry puts another family's records under the same path.
  kEvents = 1,
  kActivities = 2,
  kActionLogs = 3,
  kImportedNotes = 4,
  kTranscripts = 5,
  kChat = 6,
  kBrowser = 7,
  kTalentRecords = 8,
  kEntities = 9,
  kObservations = 10,
  kDocuments = 11,
  kScreen = 12,
  kSense = 13,
  kMorningBriefing = 14,
};

class Generator {
 public:
  // One seed drives two generators; the XOR gives the record writer a different seed from the one
  // that random_ starts with.
  Generator(std::uint64_t seed, std::string root)
      : random_(seed), records_(seed ^ 0x9e3779b97f4a7c15u), root_(std::move(root)) {}

  void day(int index) {
    const std::string day = day_key(index);
    const std::string base = "chronicle/" + day;
    write(base + "/talents/flow.md", markdown(4000));
    write(base + "/talents/decisions.jsonl", records_.file(kTalentRecords, 12));
    write(base + "/talents/followups.jsonl", records_.file(kTalentRecords, 8));
    write(base + "/talents/morning_briefing.json", records_.file(kMorningBriefing, 4));
    write(base + fmt::format("/chat/c{}/chat.jsonl", index), records_.file(kChat, 6));
    // Days 0, 7, 14 and so on get the imports, and days 6, 13, 20 the weekly reflection below, so
    // even the 7 days of size S hold one set of each.
    if (index % 7 == 0) {
      write(base + fmt::format("/import.chatgpt/conv{}/conversation_transcript.jsonl", index),
            records_.file(kTranscripts, 10));
      write(base + "/import.notes/imported.jsonl", records_.file(kImportedNotes, 4));
      write(base + fmt::format("/import.notes/n{}/imported.md", index), markdown(2000));
    }
    for (int stream = 0; stream < kStreams; ++stream) {
      const std::string stream_name = stream == 0 ? "default" : "phone";
      for (int segment = 0; segment < kSegmentsPerStream; ++segment) {
        // 150 segments of 576 s make exactly 86400 s, so in stream 0 segment 10 starts at 5760 s,
        // directory 013600_300, and the last at 85824 s, 235024_300. Stream 1 halves the step to
        // 288 s and ends at 115512_300. Start times never repeat within a stream, so no segment
        // overwrites another.
        const int seconds = segment * 576 / (stream + 1);  // spread over the day
        const std::string dir = fmt::format("{}/{}/{:02}{:02}{:02}_300", base, stream_name, seconds / 3600 % 24,
                                            seconds / 60 % 60, seconds % 60);
        segment_files(dir, stream_name, segment);
      }
    }
    for (const std::string_view facet : kFacets) {
      const std::string f = "facets/" + std::string(facet);
      write(f + "/events/" + day + ".jsonl", records_.file(kEvents, 3));
      write(f + "/activities/" + day + ".jsonl", records_.file(kActivities, 4));
      write(f + "/logs/" + day + ".jsonl", records_.file(kActionLogs, 2));
      if (index % 3 == 0) write(f + "/news/" + day + ".md", markdown(1500));
      write(f + "/activities/" + day + "/writing/notes.md", markdown(800));
    }
    write("config/actions/" + day + ".jsonl", records_.file(kActionLogs, 3));
    if (index % 7 == 6) write("reflections/weekly/" + day + ".md", markdown(6000));
  }

  void journal_level() {
    for (const std::string_view facet : kFacets) {
      const std::string f = "facets/" + std::string(facet);
      for (const std::string_view person : kPeople) {
        write(f + "/entities/" + slug_of(person) + "/observations.jsonl", records_.file(kObservations, 3));
      }
      write(f + "/entities/people.jsonl", records_.file(kEntities, 6));
    }
    write("imports/notes_2024/summary.md", markdown(2000));
    write("apps/calendar/talents/daily.md", markdown(1200));
    write("config/journal.json", R"({"identity": {"name": "Bench Person", "timezone": "UTC"}})");
  }

  std::uint64_t files() const { return files_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  // Every segment has talent markdown: one output directly under "talents", and on some
  // segments a second one, directly or one directory deeper.
  void segment_files(const std::string& dir, const std::string& stream, int segment) {
    // Doubled braces are fmt's escape for literal ones; the file reads {"stream": "default"}.
    write(dir + "/stream.json", fmt::format(R"({{"stream": "{}"}})", stream));
    write(dir + "/talents/screen.json", records_.file(kScreen, 3));
    write(dir + "/talents/activity.md", markdown(800 + pick(1600)));
    // Each branch adds one file to the three above, so every segment has four. With 150 segments,
    // each branch runs 25 times per stream and day.
    switch (segment % 6) {
      case 0:
        write(dir + "/talents/sense.json", records_.file(kSense, 3));
        break;
      case 1:
        write(dir + "/talents/documents.json", records_.file(kDocuments, 2));
        break;
      case 2:
        write(dir + "/talents/summary.md", markdown(1200));
        break;
      case 3:
        write(dir + "/browser_chrome.jsonl", records_.file(kBrowser, 6));
        break;
      case 4:
        // An edge source of no index family.
        write(dir + "/screen.jsonl", fmt::format(R"({{"app": "Docs", "people": ["{}"]}})", person()) + "\n");
        break;
      default:
        write(dir + "/talents/topics/notes.md", markdown(1000));
        break;
    }
  }

  static std::string day_key(int index) {
    // Consecutive calendar days from 2024-01-01 (a leap year: 366 days).
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Whole months are subtracted until the rest fits in the current one: index 59 loses January's
    // 31, and 28 is below February's 29, giving 20240229; index 60 gives 20240301. Indexes 0 to
    // 365 cover 2024, and size L stops at 364, which is 20241230.
    int month = 0;
    int day = index;
    while (day >= kMonthDays[month % 12]) day -= kMonthDays[month++ % 12];
    return fmt::format("{:04}{:02}{:02}", 2024 + month / 12, month % 12 + 1, day + 1);
  }

  // A plain remainder instead of std::uniform_int_distribution, whose algorithm the standard
  // leaves to each library and which could change the output between them. n must not be zero.
  std::uint64_t pick(std::uint64_t n) { return random_() % n; }
  std::string_view person() { return kPeople[pick(kPeople.size())]; }

  static std::string slug_of(std::string_view name) {
    std::string slug;
    // Setting bit 0x20 lowercases an ASCII letter and leaves a lowercase one alone, so "Alice
    // Moreau" becomes "alice_moreau". This holds for names made of ASCII letters and spaces.
    for (const char c : name) slug.push_back(c == ' ' ? '_' : static_cast<char>(c | 0x20));
    return slug;
  }

  // Journal-shaped markdown of about `bytes` bytes.
  std::string markdown(std::uint64_t bytes) {
    // Takes one draw per document whatever its length, so changing a size argument does not shift
    // the seeds of later documents.
    return chunker_bench::generate_markdown(bytes, static_cast<std::uint32_t>(random_()));
  }

  void write(const std::string& rel, const std::string& content) {
    const std::string path = root_ + "/" + rel;
    // Must come before fopen, which creates the file but not its directories.
    make_parents(path);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    std::fclose(file);
    files_ += 1;
    bytes_ += content.size();
  }

  void make_parents(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = path.substr(0, slash);
    // Consecutive files often share a directory, and this skips the mkdir calls for them.
    // last_dir_ is set only after every prefix exists.
    if (dir == last_dir_) return;
    // Creates each prefix in turn, "out", "out/facets", "out/facets/work", accepting those already
    // there. Starting at 1 keeps the leading slash of an absolute path from yielding an empty
    // prefix.
    for (std::size_t at = 1; at <= dir.size(); ++at) {
      if (at == dir.size() || dir[at] == '/') {
        const std::string prefix = dir.substr(0, at);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
          std::fprintf(stderr, "cannot create %s\n", prefix.c_str());
          std::exit(1);
        }
      }
    }
    last_dir_ = dir;
  }

  std::mt19937_64 random_;  // its output sequence is fixed by the standard
  family_records::FamilyRecordWriter records_;
  std::string root_;
  std::string last_dir_;
  std::uint64_t files_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: journal_generator S|M|L SEED OUTPUT_DIR\n");
    return 64;
  }
  const std::string_view size = argv[1];
  // Zero stands for an unknown size, which is refused before anything is written.
  const int days = size == "S" ? 7 : size == "M" ? 90 : size == "L" ? 365 : 0;
  if (days == 0) {
    std::fprintf(stderr, "size must be S, M or L\n");
    return 64;
  }
  Generator generator(std::stoull(argv[2]), argv[3]);
  generator.journal_level();
  for (int day = 0; day < days; ++day) generator.day(day);
  fmt::print("{} files, {} bytes\n", generator.files(), generator.bytes());
  return 0;
}
