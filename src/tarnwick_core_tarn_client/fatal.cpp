/*
 * Flushes stderr before aborting, because abort need not flush streams and the text could be lost.
 */
#include "tarnwick_core_tarn_client/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace tarnwick_core_tarn_client {

void fatal(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tarnwick_core_tarn_client
