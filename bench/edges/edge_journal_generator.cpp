// Writes entities and edge-source files, the same bytes for the same arguments: N journal
// entities attached to two facets, and 30 days of every edge source naming them (with a
// fifth of the names unknown, so the fuzzy tiers of the matcher are exercised too).
//
//   edge_journal_generator ENTITIES SEED OUTPUT_DIR [entities-only]
//
// Days lie in the far future, so an incremental scan looks at every file.
#include <fmt/core.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr int kDays = 30;
constexpr int kSegmentsPerDay = 10;
// Names go into the JSON templates below without escaping, so entries here and in kLast must not
// contain quotes, backslashes or control characters.
constexpr std::array<std::string_view, 40> kFirst = {
    "Alice", "Ben",   "Chen",  "Dana",  "Eli",   "Farah", "Gus",   "Hana",  "Ivan",   "Jade",
    "Kofi",  "Lena",  "Mateo", "Nina",  "Omar",  "Pia",   "Quinn", "Rosa",  "Sami",   "Tara",
    "Uma",   "Vik",   "Wren",  "Xavi",  "Yara",  "Zane",  "Anya",  "Bruno", "Cleo",   "Dev",
    "Esme",  "Finn",  "Gia",   "Hugo",  "Iris",  "Jon",   "Kira",  "Luca",  "Maya",   "Noah"};
constexpr std::array<std::string_view, 25> kLast = {
    "Moreau", "Okafor", "Wei",   "Ruiz",   "Novak",  "Haddad", "Berg",  "Costa", "Dubois",
    "Evans",  "Fischer", "Garcia", "Horvat", "Ito",   "Jensen", "Kowal", "Lopez", "Mendes",
    "Nagy",   "Olsen",  "Park",  "Quist",  "Rossi",  "Silva",  "Tanaka"};

class Generator {
 public:
  Generator(int entities, std::uint64_t seed, std::string root)
      : entities_(entities), random_(seed), root_(std::move(root)) {}

  // "Alice Moreau", "Alice Moreau 2", … one distinct name per entity.
  std::string name(int i) const {
    const int combos = static_cast<int>(kFirst.size() * kLast.size());
    // The first name changes fastest and the last name moves on after each 40 entities: i = 41
    // gives "Ben Okafor". The 1000 pairs run out at i = 1000, which is "Alice Moreau" again and
    // gets the suffix 1000 / 1000 + 1 = 2.
    const std::string base = fmt::format("{} {}", kFirst[i % kFirst.size()], kLast[(i / kFirst.size()) % kLast.size()]);
    return i < combos ? base : fmt::format("{} {}", base, i / combos + 1);
  }

  void entities() {
    // Nothing here draws from random_, so these files depend on the entity count alone, not on the
    // seed. The alias is the bare first name, which entities 40 apart share, so with more than 40
    // entities an alias can be ambiguous.
    for (int i = 0; i < entities_; ++i) {
      const std::string id = fmt::format("e{:05}", i);
      write("entities/" + id + "/entity.json",
            fmt::format(R"({{"name": "{}", "type": "Person", "aka": ["{}"], "updated_at": 1705312800000}})", name(i),
                        kFirst[i % kFirst.size()]));
      // Even numbers belong to "work" and odd ones to "home"; edge_sources repeats this rule for
      // the observations. The content is passed on without fmt, so its braces are single, while
      // the format strings need them doubled.
      write(fmt::format("facets/{}/entities/{}/entity.json", i % 2 == 0 ? "work" : "home", id),
            R"({"description": "Colleague", "tags": ["bench"], "last_seen": "29900101"})");
    }
  }

  void edge_sources() {
    write("config/journal.json", R"({"identity": {"timezone": "Europe/Berlin"}})");
    for (int d = 0; d < kDays; ++d) {
      // Months are cut at 28 days so that no month length matters: d = 27 gives 29900128 and d =
      // 28 gives 29900201.
      const std::string day = fmt::format("2990{:02}{:02}", 1 + d / 28, 1 + d % 28);
      for (const char* facet : {"work", "home"}) {
        const std::string f = fmt::format("facets/{}", facet);
        std::string events;
        for (int e = 0; e < 20; ++e) {
          events += fmt::format(R"({{"title": "Meeting {}", "start": "{}:30", "participants": ["{}", "{}", "{}", "{}"]}})",
                                e, e % 24, person(), person(), person(), person()) + "\n";
        }
        write(f + "/events/" + day + ".jsonl", events);
        std::string activities;
        for (int a = 0; a < 10; ++a) {
          // Activities refer to entities by id, and id() draws from the known range, so unlike the
          // events these rows hold no strangers. The four draws are independent and may repeat an
          // entity.
          activities += fmt::format(
              R"({{"id": "act_{}_{}", "title": "Work item", "created_at": 1705312800000, "participation": [{{"entity_id": "{}", "role": "attendee"}}, {{"entity_id": "{}", "role": "attendee"}}], "commitments": [{{"owner_entity_id": "{}", "counterparty_entity_id": "{}", "action": "follow up"}}]}})",
              d, a, id(), id(), id(), id()) + "\n";
        }
        write(f + "/activities/" + day + ".jsonl", activities);
        std::string presence;
        for (int p = 0; p < 15; ++p) {
          presence += fmt::format(R"({{"name": "{}", "segments": ["{:02}0000_300", "{:02}0000_300"]}})", person(),
                                  pick(24), pick(24)) + "\n";
        }
        write(f + "/entities/" + day + ".jsonl", presence);
      }
      for (int s = 0; s < kSegmentsPerDay; ++s) {
        // Ten segments a day, starting on the hour: s = 0 gives 080000_300 and s = 9 gives
        // 170000_300.
        const std::string dir = fmt::format("chronicle/{}/default/{:02}0000_300", day, 8 + s);
        std::string messages;
        for (int m = 0; m < 8; ++m) {
          // The separator goes in front of each message but the first, which keeps the array valid
          // JSON without a trailing comma.
          messages += fmt::format(R"({}{{"timestamp": {}, "sender": "{}", "text": "note {}"}})", m == 0 ? "" : ", ",
                                  1700000000 + m, person(), m);
        }
        // The whole screen file is one JSON line that holds both a message thread and a calendar
        // event, so one record feeds two kinds of source.
        write(dir + "/screen.jsonl",
              fmt::format(R"({{"content": {{"messaging": {{"view": "conversation", "app": "Chat", "thread": "T{}", "messages": [{}]}}, "calendar": {{"app": "Cal", "events": [{{"title": "Sync", "start": "2990-01-02", "guests": ["{}", "{}", "{}"]}}]}}}}}})",
                          s, messages, person(), person(), person()) + "\n");
        write(dir + "/talents/documents.json",
              fmt::format(R"({{"parties": [{{"name": "{}"}}, {{"name": "{}"}}, {{"name": "{}"}}]}})", person(), person(),
                          person()));
        std::string labels;
        std::string transcript = "{\"header\": true}\n";
        // Labels and transcript lines grow in the same pass, so there are 20 of each and
        // sentence_id n goes with the nth text line after the header. The first name in each text
        // is a known entity; the second may be a stranger.
        for (int n = 1; n <= 20; ++n) {
          labels += fmt::format(R"({}{{"speaker": "{}", "sentence_id": {}}})", n == 1 ? "" : ", ", id(), n);
          transcript += fmt::format(R"({{"text": "I talked to {} about the plan with {}"}})", name(pick(entities_)),
                                    person()) + "\n";
        }
        write(dir + "/talents/speaker_labels.json", fmt::format(R"({{"labels": [{}]}})", labels));
        write(dir + "/audio.jsonl", transcript);
      }
    }
    // At most the first 100 entities get observations, however large the journal is. The facet
    // must follow the same even and odd rule as entities(), or the file would land away from its
    // entity.json.
    for (int i = 0; i < std::min(entities_, 100); ++i) {
      std::string observations;
      for (int o = 0; o < 5; ++o) {
        observations += fmt::format(
            R"({{"relation": {{"target_entity_id": "{}", "kind": "knows", "target_name": "x", "note": "seen"}}, "observed_at": 42, "source_day": "29900101"}})",
            id()) + "\n";
      }
      write(fmt::format("facets/{}/entities/e{:05}/observations.jsonl", i % 2 == 0 ? "work" : "home", i), observations);
    }
  }

 private:
  // n must be positive because it is the divisor. Through id() and person() this means that
  // edge_sources needs at least one entity.
  int pick(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  std::string id() { return fmt::format("e{:05}", pick(entities_)); }
  // A known entity's name four times in five, otherwise a name no entity has.
  std::string person() {
    // Both branches make one more draw, so a call takes two values from the engine whichever kind
    // of name it returns.
    if (pick(5) == 0) return fmt::format("Stranger {}", pick(1000));
    return name(pick(entities_));
  }

  void write(const std::string& rel, const std::string& content) {
    const std::string path = root_ + "/" + rel;
    // Creates each parent in turn, like mkdir -p, root included. The search starts at 1 to skip
    // the leading slash of an absolute path: "/tmp/out/config/journal.json" makes /tmp, /tmp/out
    // and /tmp/out/config, and the last part is left for fopen. A directory that already exists is
    // fine, as many files share their parents.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (::mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
      }
    }
    // Opening with "wb" replaces an earlier file of the same name, but files left by a run with
    // more entities stay in place, so use a fresh directory for an exact set.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size()) {
      std::perror(path.c_str());
      std::exit(1);
    }
    std::fclose(file);
    ++files_;
  }

  int entities_;
  std::mt19937_64 random_;
  std::string root_;

 public:
  int files_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: edge_journal_generator ENTITIES SEED OUTPUT_DIR [entities-only]\n", stderr);
    return 64;
  }
  Generator generator(std::atoi(argv[1]), std::strtoull(argv[2], nullptr, 10), argv[3]);
  generator.entities();
  if (argc < 5 || std::string_view(argv[4]) != "entities-only") generator.edge_sources();
  // With 1000 entities the full run writes 2000 entity files, 1 config file, 30 * (2 * 3 + 10 * 4)
  // = 1380 daily files and 100 observation files, 3481 in all.
  fmt::print("{} files\n", generator.files_);
  return 0;
}
