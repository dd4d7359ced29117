/*
 * Words an error for display, letting its own text win over the system's message.
 */
#include "tarnwick_core_tarn_client/io_error.h"

#include "tarnwick_core_support/os_error.h"

namespace tarnwick_core_tarn_client {

std::string IoError::describe() const {
  if (!text.empty()) return text;
  return tarnwick_core_support::os_error_message(error_number);
}

}  // namespace tarnwick_core_tarn_client
