// The process entry: identity hand-over, grammar, dispatch, exit code.
#pragma once

#include <string>
#include <vector>

namespace tarnwick_core {

// `args` are the raw arguments after the program's own path. Returns the exit code.
int main(std::vector<std::string> args);

}  // namespace tarnwick_core
