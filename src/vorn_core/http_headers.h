// Header fields as the link's HTTP code holds them, for the responses it parses and the local
// requests the bridge reads alike: name and value pairs in the order received.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn_core::http {

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

// The value of the first header whose name is exactly `name`; the parsers lower-case names, so
// `name` is given in lower case. None when no header has it.
const std::string* first_header(const Headers& headers, std::string_view name);

}  // namespace vorn_core::http
