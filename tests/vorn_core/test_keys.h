// Encoders for building test inputs. Keys and certificates come from support/test_certificates.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/pair_links.h"
#include "support/test_tokens.h"

namespace vorn_core_test {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text);
Bytes from_hex(std::string_view hex);

using tarnwick_test::pair_links::crockford_encode;

using tarnwick_test::tokens::base64url_encode;

}  // namespace vorn_core_test
