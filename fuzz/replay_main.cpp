// A stand-in for libFuzzer's main, for compilers without -fsanitize=fuzzer.
//
//   TARGET PATH...                       run every file (directories: their files, sorted) once
//   TARGET --mutate SECONDS [--seed N] PATH...
//                                        then keep mutating those inputs at random until SECONDS
//                                        have passed; run it under the sanitizer build
//
// A crash or sanitizer report ends the process; otherwise it exits 0 after printing a count.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

Input read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void run(const Input& input) {
  // A copy of exactly the input's size, so the sanitizer sees any read past its end.
  std::vector<std::uint8_t> copy(input);
  LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

Input mutate(Input input, const std::vector<Input>& corpus, std::mt19937_64& rng) {
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static constexpr const char* kTokens[] = {"\r\n", "\r\n\r\n", ":", ";", "=", "#", "/", "?", "&", "-",
                                           "content-length", "transfer-encoding", "expect", "cookie", "host",
                                           "127.0.0.1:", "__tarnwick_link_cap", "/_bridge/bootstrap?cap="};
  const std::size_t rounds = 1 + pick(4);
  for (std::size_t r = 0; r < rounds; ++r) {
    switch (pick(7)) {
      case 0:
        if (!input.empty()) input[pick(input.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
        break;
      case 1:
        if (!input.empty()) input[pick(input.size())] = static_cast<std::uint8_t>(rng());
        break;
      case 2:
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(pick(input.size() + 1)),
                     static_cast<std::uint8_t>(rng()));
        break;
      case 3:
        if (!input.empty()) {
          const std::size_t at = pick(input.size());
          const std::size_t n = 1 + pick(std::min<std::size_t>(16, input.size() - at));
          input.erase(input.begin() + static_cast<std::ptrdiff_t>(at), input.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        break;
      case 4: {
        const std::string token = kTokens[pick(std::size(kTokens))];
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(pick(input.size() + 1)), token.begin(), token.end());
        break;
      }
      case 5: {
        const Input& other = corpus[pick(corpus.size())];
        if (other.empty()) break;
        const std::size_t from = pick(other.size());
        const std::size_t n = 1 + pick(other.size() - from);
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(pick(input.size() + 1)),
                     other.begin() + static_cast<std::ptrdiff_t>(from),
                     other.begin() + static_cast<std::ptrdiff_t>(from + n));
        break;
      }
      case 6:
        if (!input.empty()) input.resize(pick(input.size()));
        break;
    }
  }
  if (input.size() > 70'000) input.resize(70'000);
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0;
  std::uint64_t seed = std::random_device{}();
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mutate" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else {
      paths.emplace_back(arg);
    }
  }
  std::vector<Input> corpus;
  for (const auto& path : paths) {
    if (std::filesystem::is_directory(path)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::ranges::sort(files);
      for (const auto& f : files) corpus.push_back(read_file(f));
    } else if (std::filesystem::is_regular_file(path)) {
      corpus.push_back(read_file(path));
    } else {
      std::fprintf(stderr, "no such input: %s\n", path.c_str());
      return 2;
    }
  }
  if (corpus.empty()) {
    std::fprintf(stderr, "no inputs given\n");
    return 2;
  }
  for (const Input& input : corpus) run(input);
  std::size_t executions = corpus.size();
  if (seconds > 0) {
    std::fprintf(stderr, "mutating with seed %llu\n", static_cast<unsigned long long>(seed));
    std::mt19937_64 rng(seed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<Input> pool = corpus;
    while (std::chrono::steady_clock::now() < deadline) {
      for (int batch = 0; batch < 256; ++batch) {
        Input next = mutate(pool[rng() % pool.size()], corpus, rng);
        run(next);
        ++executions;
        // Keep some mutants as parents so mutations can stack.
        if (rng() % 64 == 0) {
          if (pool.size() < 4096) {
            pool.push_back(std::move(next));
          } else {
            pool[rng() % pool.size()] = std::move(next);
          }
        }
      }
    }
  }
  std::printf("%zu inputs run\n", executions);
  return 0;
}
