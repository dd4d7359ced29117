/*
 * Joins certificates so that no END line runs into the next BEGIN line; an empty list gives empty
 * text.
 */
#include "tarnwick_core_tarn_client/pem_chain.h"

namespace tarnwick_core_tarn_client {

std::string join_pem_chain(const std::vector<std::string>& certificates) {
  std::string chain;
  for (const auto& certificate : certificates) {
    chain += certificate;
    if (!certificate.ends_with('\n')) chain += '\n';
  }
  return chain;
}

}  // namespace tarnwick_core_tarn_client
