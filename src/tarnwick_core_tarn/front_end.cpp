#include "tarnwick_core_tarn/front_end.h"

#include <cstdio>

namespace tarnwick_core_tarn {

// No native `tarn` command is built into this executable yet.
int run(std::string_view /*name*/, std::vector<std::string> /*args*/) {
  std::fputs("Unsupported native tarn command.\n", stderr);
  return 64;
}

}  // namespace tarnwick_core_tarn
