// OpenSSL's words for a failure, as the transport's errors quote them.
#pragma once

#include <string>
#include <string_view>

namespace vorn_transport::openssl_error {

// The most recent error on this thread's OpenSSL queue, which is then cleared; `fallback` when
// the queue is empty.
std::string take_message(std::string_view fallback);

}  // namespace vorn_transport::openssl_error
