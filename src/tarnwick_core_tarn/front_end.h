// The `tarn` assistant, entered through the hidden identity argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_core_tarn {

// Runs `tarn` acting as `name` ("tarnwick" or "tarn") on the arguments after the identity
// argument; prints the answer (stdout first) and returns the process exit code, 0 to 255.
int run(std::string_view name, std::vector<std::string> args);

}  // namespace tarnwick_core_tarn
