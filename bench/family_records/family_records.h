// Seeded file contents for every structured index family, in the shapes the renderers read:
// the same bytes for the same seed and calls. Journal generators write these at the family's
// paths; the renderer benchmark feeds them straight to content production.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace family_records {

class FamilyRecordWriter {
 public:
  explicit FamilyRecordWriter(std::uint64_t seed) : random_(seed) {}

  // The whole content of one file of index family `family` (1-14; 0 gives markdown) with
  // about `records` records (documents of families 11-14 scale their lists by it).
  std::string file(std::uint8_t family, int records);

 private:
  std::string events(int records);
  std::string activities(int records);
  std::string action_logs(int records);
  std::string imported_entries(int records);
  std::string transcript(int records);
  std::string chat(int records);
  std::string browser(int records);
  std::string talent_records(int records);
  std::string entities(int records);
  std::string observations(int records);
  std::string documents(int items);
  std::string screen(int items);
  std::string sense(int items);
  std::string morning_briefing(int items);
  std::string markdown(int sections);

  std::uint64_t pick(std::uint64_t n) { return random_() % n; }
  std::string_view word();
  std::string_view person();
  std::string sentence(int words);
  std::string segment_key();

  std::mt19937_64 random_;
};

}  // namespace family_records
