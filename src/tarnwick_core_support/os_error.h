// The one way an operating-system error becomes text.
#pragma once

#include <string>

namespace tarnwick_core_support {

// "No such file or directory (os error 2)": the description, then the number, so the
// message reads the same on every platform's error catalogue.
std::string os_error_message(int error_number);

}  // namespace tarnwick_core_support
