/*
 * Reads the thread's OpenSSL queue oldest first until it is empty, so the newest code is the one
 * left to format.
 */
#include "vorn_transport/openssl_error.h"

#include <openssl/err.h>

namespace vorn_transport::openssl_error {

std::string take_message(std::string_view fallback) {
  unsigned long last = 0;
  while (const unsigned long e = ERR_get_error()) last = e;
  if (last == 0) return std::string(fallback);
  char text[256];
  ERR_error_string_n(last, text, sizeof text);
  return text;
}

}  // namespace vorn_transport::openssl_error
