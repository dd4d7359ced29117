// Writes a synthetic journal, the same bytes for the same size and seed, holding files of
// every family the indexer reads, laid out as the journal's own programs lay them out.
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

namespace {

constexpr int kStreams = 2;
constexpr int kSegmentsPerStream = 150;
constexpr std::array<std::string_view, 3> kFacets = {"work", "home", "health"};
constexpr std::array<std::string_view, 12> kWords = {"review", "design", "copy",    "timeline", "budget", "garden",
                                                     "run",    "doctor", "meeting", "draft",    "plan",   "coffee"};
constexpr std::array<std::string_view, 6> kPeople = {"Alice Moreau", "Ben Okafor", "Chen Wei",
                                                     "Dana Ruiz",    "Eli Novak",  "Farah Haddad"};

class Generator {
 public:
  Generator(std::uint64_t seed, std::string root) : random_(seed), root_(std::move(root)) {}

  void day(int index) {
    const std::string day = day_key(index);
    const std::string base = "chronicle/" + day;
    write(base + "/talents/flow.md", markdown("Flow", 6));
    write(base + "/talents/decisions.jsonl", jsonl_records(12));
    write(base + "/talents/followups.jsonl", jsonl_records(8));
    write(base + "/talents/morning_briefing.json",
          fmt::format(R"({{"date": "{}", "headline": "{}", "items": [{{"title": "{}", "priority": "high"}}]}})", day,
                      sentence(6), sentence(3)));
    write(base + fmt::format("/chat/c{}/chat.jsonl", index), chat(6));
    if (index % 7 == 0) {
      write(base + fmt::format("/import.chatgpt/conv{}/conversation_transcript.jsonl", index), chat(10));
      write(base + "/import.notes/imported.jsonl", jsonl_records(4));
      write(base + fmt::format("/import.notes/n{}/imported.md", index), markdown("Imported", 4));
    }
    for (int stream = 0; stream < kStreams; ++stream) {
      const std::string stream_name = stream == 0 ? "default" : "phone";
      for (int segment = 0; segment < kSegmentsPerStream; ++segment) {
        const int seconds = segment * 576 / (stream + 1);  // spread over the day
        const std::string dir = fmt::format("{}/{}/{:02}{:02}{:02}_300", base, stream_name, seconds / 3600 % 24,
                                            seconds / 60 % 60, seconds % 60);
        segment_files(dir, stream_name, segment);
      }
    }
    for (const std::string_view facet : kFacets) {
      const std::string f = "facets/" + std::string(facet);
      write(f + "/events/" + day + ".jsonl", events(3));
      write(f + "/activities/" + day + ".jsonl", jsonl_records(4));
      write(f + "/logs/" + day + ".jsonl", jsonl_records(2));
      if (index % 3 == 0) write(f + "/news/" + day + ".md", markdown("News", 3));
      write(f + "/activities/" + day + "/writing/notes.md", markdown("Activity", 2));
    }
    write("config/actions/" + day + ".jsonl", jsonl_records(3));
    if (index % 7 == 6) write("reflections/weekly/" + day + ".md", markdown("Week", 8));
  }

  void journal_level() {
    for (const std::string_view facet : kFacets) {
      const std::string f = "facets/" + std::string(facet);
      std::string people;
      for (const std::string_view person : kPeople) {
        people += fmt::format(R"({{"name": "{}", "type": "person", "role": "{}"}})", person, sentence(2)) + "\n";
        const std::string slug = slug_of(person);
        write(f + "/entities/" + slug + "/observations.jsonl", jsonl_records(3));
      }
      write(f + "/entities/people.jsonl", people);
    }
    write("imports/notes_2024/summary.md", markdown("Import summary", 4));
    write("apps/calendar/talents/daily.md", markdown("Calendar", 3));
    write("config/journal.json", R"({"identity": {"name": "Bench Person", "timezone": "UTC"}})");
  }

  std::uint64_t files() const { return files_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  void segment_files(const std::string& dir, const std::string& stream, int segment) {
    write(dir + "/stream.json", fmt::format(R"({{"stream": "{}"}})", stream));
    write(dir + "/talents/screen.json",
          fmt::format(R"({{"summary": "{}", "apps": ["Docs", "Browser"], "people": ["{}"]}})", sentence(10),
                      person()));
    switch (segment % 6) {
      case 0:
        write(dir + "/talents/sense.json", fmt::format(R"({{"activity": "{}", "confidence": {}.{}}})", sentence(2),
                                                       pick(2), pick(100)));
        break;
      case 1:
        write(dir + "/talents/documents.json",
              fmt::format(R"({{"documents": [{{"title": "{}", "people": ["{}"]}}]}})", sentence(4), person()));
        break;
      case 2:
        write(dir + "/talents/summary.md", markdown("Segment", 2));
        break;
      case 3:
        write(dir + "/browser_chrome.jsonl",
              fmt::format(R"({{"url": "https://example.org/{}", "title": "{}"}})", word(), sentence(4)) + "\n");
        break;
      case 4:
        write(dir + "/screen.jsonl", fmt::format(R"({{"app": "Docs", "people": ["{}"]}})", person()) + "\n");
        break;
      default:
        write(dir + "/talents/topics/notes.md", markdown("Topic", 2));
        break;
    }
  }

  static std::string day_key(int index) {
    // Consecutive calendar days from 2024-01-01 (a leap year: 366 days).
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    int day = index;
    while (day >= kMonthDays[month % 12]) day -= kMonthDays[month++ % 12];
    return fmt::format("{:04}{:02}{:02}", 2024 + month / 12, month % 12 + 1, day + 1);
  }

  std::uint64_t pick(std::uint64_t n) { return random_() % n; }
  std::string_view word() { return kWords[pick(kWords.size())]; }
  std::string_view person() { return kPeople[pick(kPeople.size())]; }

  static std::string slug_of(std::string_view name) {
    std::string slug;
    for (const char c : name) slug.push_back(c == ' ' ? '_' : static_cast<char>(c | 0x20));
    return slug;
  }

  std::string sentence(int words) {
    std::string out;
    for (int i = 0; i < words; ++i) {
      if (i > 0) out.push_back(' ');
      out += word();
    }
    return out;
  }

  std::string markdown(std::string_view title, int sections) {
    std::string out = fmt::format("# {}\n", title);
    for (int i = 0; i < sections; ++i) out += fmt::format("\n## {}\n{}.\n", sentence(2), sentence(20));
    return out;
  }

  std::string jsonl_records(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      out += fmt::format(R"({{"title": "{}", "who": ["{}"], "score": {}.{}, "done": {}}})", sentence(5), person(),
                         pick(10), pick(10), pick(2) == 0 ? "false" : "true");
      out.push_back('\n');
    }
    return out;
  }

  std::string events(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      out += fmt::format(R"({{"title": "{}", "start": "{:02}:00", "attendees": ["{}", "{}"]}})", sentence(3),
                         8 + pick(10), person(), person());
      out.push_back('\n');
    }
    return out;
  }

  std::string chat(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      out += fmt::format(R"({{"role": "{}", "text": "{}"}})", i % 2 == 0 ? "user" : "assistant", sentence(12));
      out.push_back('\n');
    }
    return out;
  }

  void write(const std::string& rel, const std::string& content) {
    const std::string path = root_ + "/" + rel;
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
    if (dir == last_dir_) return;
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
