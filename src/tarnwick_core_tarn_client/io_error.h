// An operating-system error reported by a seam, or one of the few errors a seam names itself.
#pragma once

#include <string>

namespace tarnwick_core_tarn_client {

struct IoError {
  int error_number = 0;
  // Set only for errors that have no error number (a file that ended early); wins over it.
  std::string text{};
  // The file opened, then reading its bytes failed (as opposed to a file that cannot be opened).
  bool while_reading = false;

  // "No such file or directory (os error 2)", or the text when there is one.
  std::string describe() const;
  // A file that ended before the size it had when it was opened.
  static IoError unexpected_end_of_file() { return IoError{0, "unexpected end of file"}; }

  bool operator==(const IoError&) const = default;
};

}  // namespace tarnwick_core_tarn_client
