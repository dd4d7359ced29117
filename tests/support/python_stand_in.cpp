// Stands in for the Python interpreter that `tarn` hands `check`, `doctor` and `call journal`
// over to. It reports on stdout what it was started with, so a test sees that the standard
// streams came through too: every argument (bytes outside printable ASCII as \xNN), the
// recursion guard, its signal dispositions and mask from /proc, its open descriptors and its
// standard input. It says "stand-in stderr" on stderr and exits 7.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string escaped(const char* text) {
  std::string out;
  for (const unsigned char byte : std::string(text)) {
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      out += static_cast<char>(byte);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    }
  }
  return out;
}

void print_status_lines() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigIgn:") || line.starts_with("SigBlk:")) std::cout << line << "\n";
  }
}

// The open descriptors, without the one that lists them.
void print_descriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  std::string list;
  if (dir != nullptr) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || std::atoi(name.c_str()) == ::dirfd(dir)) continue;
      list += (list.empty() ? "" : " ") + name;
    }
    ::closedir(dir);
  }
  std::cout << "fds: " << list << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  print_descriptors();  // first, before the streams below open anything
  for (int i = 0; i < argc; ++i) std::cout << "arg: " << escaped(argv[i]) << "\n";
  const char* guard = std::getenv("TARNWICK_NATIVE_COMPAT_ACTIVE");
  std::cout << "guard: " << (guard != nullptr ? escaped(guard) : "(unset)") << "\n";
  print_status_lines();
  const std::string input(std::istreambuf_iterator<char>(std::cin), {});
  std::cout << "stdin: " << escaped(input.c_str()) << "\n";
  std::cerr << "stand-in stderr\n";
  return 7;
}
