// Constants of the link that its peers must agree on, kept in one place.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn_core::settings {

}  // namespace vorn_core::settings
