// Cost of one name match against a facet's candidates, as the edge resolver pays it
// (tables built once per facet) and as a caller without a cache would (tables per call).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tarnwick_core_indexer/entity_name_matcher.h"

namespace {

using tarnwick_core_indexer::entity_name_matcher::EntityNameCandidate;
using tarnwick_core_indexer::entity_name_matcher::find_matching_entity;
using tarnwick_core_indexer::entity_name_matcher::MatchTables;

// 24 first names and 26 last names give 624 pairs. The last names start with 26 different letters,
// which keeps the "first name plus initial" aliases distinct within one round of pairs.
constexpr const char* kFirst[] = {"Alice", "Bruno", "Chiara", "Dmitri", "Elena", "Farid", "Greta", "Hiro",
                                  "Ines",  "Jonas", "Kofi",   "Lena",   "Mateo", "Nadia", "Oskar", "Priya",
                                  "Quinn", "Rosa",  "Sven",   "Tariq",  "Uma",   "Viktor", "Wen",  "Yara"};
constexpr const char* kLast[] = {"Andersen", "Bianchi", "Castillo", "Dubois", "Eriksson", "Fischer", "Garcia",
                                 "Hansen",   "Ivanova", "Jensen",   "Kowalski", "Larsen", "Moreau",  "Nakamura",
                                 "Okafor",   "Petrov",  "Quispe",   "Rossi",  "Schmidt", "Tanaka",  "Urban",
                                 "Varga",    "Weber",   "Xu",       "Yilmaz", "Zimmermann"};

// Distinct, realistic-looking candidates: first, optional middle initial, last name.
std::vector<EntityNameCandidate> make_candidates(std::size_t count) {
  std::vector<EntityNameCandidate> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string first = kFirst[i % std::size(kFirst)];
    const std::string last = kLast[(i / std::size(kFirst)) % std::size(kLast)];
    // Counts how often the 624 pairs have been used up. Number 6 is "Greta Andersen"; number 630
    // is the same pair in round 1 and becomes "Greta A. Andersen". The letters last for 26 rounds,
    // so names would repeat from number 16848 on, far above the largest size registered below.
    const std::size_t round = i / (std::size(kFirst) * std::size(kLast));
    std::string name = first + " ";
    if (round > 0) name += std::string(1, static_cast<char>('A' + (round - 1) % 26)) + ". ";
    name += last;
    EntityNameCandidate c;
    c.id = "entity_" + std::to_string(i);
    // The alias leaves out the middle initial, so numbers 6 and 630 both carry "Greta A." and
    // larger sets contain shared aliases.
    c.aka = {first + " " + last.substr(0, 1) + "."};
    c.emails = {"person" + std::to_string(i) + "@example.org"};
    c.name = std::move(name);
    out.push_back(std::move(c));
  }
  return out;
}

// Queries that stop at different tiers: an exact name, a misspelling that only the fuzzy
// tier finds, and a stranger who goes through every tier and finds nothing.
const char* query_for(int kind) {
  switch (kind) {
    // This is candidate number 6, so it exists at each size registered below.
    case 0: return "Greta Andersen";
    case 1: return "Gretta Andersn";
    default: return "Someone Nobody Knows";
  }
}
// The kinds must stay in step with query_for, or results would be reported under the wrong label.
const char* label_for(int kind) {
  switch (kind) {
    case 0: return "exact";
    case 1: return "fuzzy";
    default: return "miss";
  }
}

void BM_MatchWithCachedTables(benchmark::State& state) {
  const auto candidates = make_candidates(static_cast<std::size_t>(state.range(0)));
  // Built before the timed loop, so the measured time is the lookup alone.
  const MatchTables tables(candidates);
  const char* query = query_for(static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(find_matching_entity(query, tables, 90.0));
  state.SetLabel(label_for(static_cast<int>(state.range(1))));
}

void BM_MatchBuildingTablesPerCall(benchmark::State& state) {
  const auto candidates = make_candidates(static_cast<std::size_t>(state.range(0)));
  const char* query = query_for(static_cast<int>(state.range(1)));
  // Passes the candidates themselves instead of prepared tables. Query and last argument match the
  // cached benchmark, so the difference between the two is the cost of having no tables at hand.
  for (auto _ : state) benchmark::DoNotOptimize(find_matching_entity(query, candidates, 90.0));
  state.SetLabel(label_for(static_cast<int>(state.range(1))));
}

void BM_BuildTables(benchmark::State& state) {
  const auto candidates = make_candidates(static_cast<std::size_t>(state.range(0)));
  // The temporary dies at the end of the statement, so the time includes destroying the tables as
  // well as building them.
  for (auto _ : state) benchmark::DoNotOptimize(MatchTables(candidates));
}

}  // namespace

// The first argument is the number of candidates and the second the query kind, which makes nine
// runs. Keep both lists equal to those of the next benchmark so that the rows can be compared pair
// by pair.
BENCHMARK(BM_MatchWithCachedTables)->ArgsProduct({{100, 1000, 5000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchBuildingTablesPerCall)->ArgsProduct({{100, 1000, 5000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildTables)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
