// The home's CA chain as one PEM text, the form of a credential bundle's chain.pem.
#pragma once

#include <string>
#include <vector>

namespace tarnwick_core_tarn_client {

// Each certificate's text in order, followed by a line feed unless it already ends with one.
std::string join_pem_chain(const std::vector<std::string>& certificates);

}  // namespace tarnwick_core_tarn_client
