// Reads large JSON texts of the shapes that once cost quadratic time or many times their size
// through the reader `tarn` uses for standard input and answers, each in a child process of its
// own, and prints the read's time (wall and CPU) and the child's peak resident memory (the
// kernel's accounting, the text itself included). Each shape is also read at 0.5 and 2 MiB: a
// linear reader takes about four times as long for the larger. 64 MiB of numbers holds more
// values than the reader takes: its line shows how soon and in how little memory that is refused.
// One object of member names that share one hash of the standard library's (see colliding_names.h)
// is read beside an object of ordinary names of the same count and length, at 4, 16 and 64 MiB:
// the reader's name index must take the one as fast as the other.
//
//   json_reader_bench [--quick] [--time-limit SECONDS]
//     → one line per text; --quick leaves out the 64 MiB ones; a read still running at the time
//       limit is stopped and reported as such
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "support/colliding_names.h"
#include "tarnwick_core_support/json_reader.h"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// `open`, then `element` repeated (comma separated) up to `count` elements and `bytes` of text in
// all, then `close`.
std::string repeated(std::string_view open, std::string_view close, std::size_t count, std::size_t bytes,
                     const auto& element) {
  std::string text(open);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t before = text.size();
    if (i > 0) text += ',';
    element(text, i);
    if (text.size() + close.size() > bytes) {
      text.resize(before);
      break;
    }
  }
  return text.append(close);
}

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

std::string empty_objects(std::size_t count, std::size_t bytes) {
  return repeated("[", "]", count, bytes, [](std::string& text, std::size_t) { text += "{}"; });
}

std::string members(std::size_t count, std::size_t bytes) {
  return repeated("{", "}", count, bytes, [](std::string& text, std::size_t i) {
    fmt::format_to(std::back_inserter(text), "\"m{}\":0", i);
  });
}

std::string zeros(std::size_t bytes) {
  return repeated("[", "]", kAny, bytes, [](std::string& text, std::size_t) { text += '0'; });
}

// The fewest pairs of blocks whose names fill `bytes` of members `"name":0`.
unsigned pairs_for(std::size_t bytes) {
  unsigned pairs = 1;
  while ((std::size_t{1} << pairs) * (16 * pairs + 5) < bytes) ++pairs;
  return pairs;
}

// One object of as many of `names` as fit in `bytes`, each member `"name":0`.
std::string object_of(const std::vector<std::string>& names, std::size_t bytes) {
  return repeated("{", "}", names.size(), bytes, [&](std::string& text, std::size_t i) {
    text.append("\"").append(names[i]).append("\":0");
  });
}

std::string colliding(std::size_t, std::size_t bytes) {
  return object_of(tarnwick_test::colliding_names(pairs_for(bytes)), bytes);
}

// Names of the same count and length as colliding(): numbers padded with zeros.
std::string ordinary_names(std::size_t, std::size_t bytes) {
  const unsigned pairs = pairs_for(bytes);
  std::vector<std::string> names(std::size_t{1} << pairs);
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = fmt::format("{:0>{}}", i, 16 * pairs);
  return object_of(names, bytes);
}

struct Case {
  std::string name;
  std::string (*make)(std::size_t count, std::size_t bytes);
  std::size_t count;
  std::size_t bytes;
};

// The process's CPU time: on a shared machine a steadier figure than the wall clock.
double cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Builds and reads one text in a child (stopped after `time_limit` seconds unless 0); the parent
// prints the line.
void run(const Case& c, unsigned time_limit) {
  int report[2];
  if (::pipe(report) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    ::alarm(time_limit);
    const std::string text = c.make(c.count, c.bytes);
    const double cpu_start = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    const auto value = tarnwick_core_support::json_reader::parse_json_value(text);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string line = fmt::format("{:>10} bytes {:>8.3f} s ({:.3f} s CPU)  {}", text.size(), seconds,
                                         cpu_seconds() - cpu_start,
                                         value ? fmt::format("{} values", value->size()) : "refused: " + value.error());
    if (::write(report[1], line.data(), line.size()) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string line;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) line = fmt::format("stopped after {} s", time_limit);
  fmt::print("{:<26} {}  peak {:>7.1f} MiB{}\n", c.name, line, static_cast<double>(usage.ru_maxrss) / 1024,
             WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  (did not finish)");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  unsigned time_limit = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    if (std::strcmp(argv[i], "--time-limit") == 0 && i + 1 < argc) {
      time_limit = static_cast<unsigned>(std::atoi(argv[++i]));
    }
  }
  std::vector<Case> cases = {
      {"empty objects, 0.5 MiB", empty_objects, kAny, kMiB / 2},
      {"empty objects, 2 MiB", empty_objects, kAny, 2 * kMiB},
      {"1,000,000 empty objects", empty_objects, 1'000'000, kAny},
      {"members, 0.5 MiB", members, kAny, kMiB / 2},
      {"members, 2 MiB", members, kAny, 2 * kMiB},
      {"200,000 members", members, 200'000, kAny},
      {"[0,0,...], 0.5 MiB", [](std::size_t, std::size_t bytes) { return zeros(bytes); }, kAny, kMiB / 2},
      {"[0,0,...], 2 MiB", [](std::size_t, std::size_t bytes) { return zeros(bytes); }, kAny, 2 * kMiB},
  };
  cases.push_back({"[0,0,...], 8 MiB", [](std::size_t, std::size_t bytes) { return zeros(bytes); }, kAny, 8 * kMiB});
  if (!quick) {
    cases.push_back({"[0,0,...], 64 MiB", [](std::size_t, std::size_t bytes) { return zeros(bytes); }, kAny, 64 * kMiB});
  }
  for (const std::size_t mib : {4, 16, 64}) {
    if (quick && mib == 64) continue;
    cases.push_back({fmt::format("ordinary names, {} MiB", mib), ordinary_names, kAny, mib * kMiB});
    cases.push_back({fmt::format("colliding names, {} MiB", mib), colliding, kAny, mib * kMiB});
  }
  const auto names = tarnwick_test::colliding_names(pairs_for(4 * kMiB));
  const auto first = std::hash<std::string_view>{}(names.front());
  const bool alike = std::ranges::all_of(names, [&](const std::string& n) { return std::hash<std::string_view>{}(n) == first; });
  fmt::print("colliding names share one std::hash value: {}\n", alike ? "yes" : "NO");
  for (const Case& c : cases) run(c, time_limit);
}
